#pragma once

#include <QString>

namespace kelvo {

// What this desktop session really lets the program capture.
class CaptureAccess {
 public:
  CaptureAccess() = delete;

  // Whether the program may read the pixels of other programs' windows: on
  // X11, a grab of a small area of the root window gives an image. Other
  // window systems (Wayland) answer false. Main thread; needs a
  // QGuiApplication.
  static bool screenRecordingAllowed();

  // Whether a sound-capture device exists that this user may open
  // (a capture PCM node of ALSA under `soundDeviceFolder`).
  static bool microphoneAllowed(const QString& soundDeviceFolder = QStringLiteral("/dev/snd"));

  // Whether a video device exists that this user may open (a video4linux
  // node under `deviceFolder`).
  static bool cameraAllowed(const QString& deviceFolder = QStringLiteral("/dev"));
};

}  // namespace kelvo
