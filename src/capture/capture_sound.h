#pragma once

#include <QUrl>

#include <functional>

namespace kelvo {

// Plays the shutter sound after a capture.
using CaptureSoundPlayer = std::function<void()>;

// The program's shutter sound: "camera_shutter.wav" from the resources,
// played once through Qt Multimedia's default audio output. Without an
// output device or the resource nothing is played. Main thread.
class CaptureSound {
 public:
  CaptureSound() = delete;

  static void play();
  static QUrl resource() { return QUrl(QStringLiteral("qrc:/sounds/camera_shutter.wav")); }
  // play() as a CaptureSoundPlayer.
  static CaptureSoundPlayer player() { return &CaptureSound::play; }
};

}  // namespace kelvo
