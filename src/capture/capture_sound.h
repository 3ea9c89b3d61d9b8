#pragma once

#include "platform/media/multimedia_backend.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace kelvo {

// Plays the shutter sound after a capture.
using CaptureSoundPlayer = std::function<void()>;

// The program's shutter sound: "camera_shutter.wav" from the resources,
// played through Qt Multimedia's default audio output. The effect is made
// (Qt Multimedia loaded) and starts loading on first need; a play asked for while it still loads
// plays once loading has finished (an effect told to play before that stays
// silent). Without an output device, Qt Multimedia or the resource nothing
// is played.
// Main thread.
class CaptureSound {
 public:
  // Hands the loaded effect to the audio output; by default its play().
  using Output = std::function<void(MultimediaSoundEffect& effect)>;

  explicit CaptureSound(QUrl source = resource(), Output output = {});
  ~CaptureSound();
  CaptureSound(const CaptureSound&) = delete;
  CaptureSound& operator=(const CaptureSound&) = delete;

  // Makes the effect and starts loading it; later calls do nothing.
  void load();
  // Plays the sound: at once when it is loaded, else when loading ends. Asks
  // made while it loads play it once.
  void play();
  // The effect, once made.
  MultimediaSoundEffect* effect() const { return effect_.get(); }

  // The program's one sound, made on first use.
  static CaptureSound& shared();
  // Starts loading the program's sound ahead of the first capture.
  static void prepare() { shared().load(); }
  static QUrl resource() { return QUrl(QStringLiteral("qrc:/sounds/camera_shutter.wav")); }
  // The program's sound as a CaptureSoundPlayer.
  static CaptureSoundPlayer player() {
    return [] { shared().play(); };
  }

 private:
  void statusChanged();

  QUrl source_;
  Output output_;
  std::unique_ptr<MultimediaSoundEffect> effect_;
  bool playWhenLoaded_ = false;
  bool errorLogged_ = false;
};

}  // namespace kelvo
