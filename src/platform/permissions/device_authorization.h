#pragma once

#include <QString>

#include <functional>

namespace kelvo {

// The two kinds of capture device whose use needs the user's consent.
enum class CaptureMediaType { video, audio };

// The consent for one kind of capture device.
enum class DeviceAuthorizationStatus { notDetermined, restricted, denied, authorized };

// Reads and asks for the consent to use the camera or the microphone.
class DeviceAuthorization {
 public:
  using Answer = std::function<void(bool granted)>;

  virtual ~DeviceAuthorization() = default;

  virtual DeviceAuthorizationStatus authorizationStatus(CaptureMediaType mediaType) const = 0;
  // Asks for access; `answer` is called once, on any thread.
  virtual void requestAccess(CaptureMediaType mediaType, Answer answer) = 0;
};

// The consent a Linux session gives, from what it really allows:
//   camera      a video node this user may open: authorized; nodes that
//               exist but none that may be opened: denied; no node:
//               restricted;
//   microphone  an audio input the session offers (its sound server's
//               inputs, or a capture node this user may open): authorized;
//               none: restricted.
// Nobody is ever asked, so "not determined" never occurs; a request answers
// with a fresh look, at once, on the caller's thread.
//
// The folders default to /dev and /dev/snd, or KELVO_VIDEO_DEVICE_FOLDER
// and KELVO_SOUND_DEVICE_FOLDER when set (a desktop without devices can
// then be given some).
class SystemDeviceAuthorization final : public DeviceAuthorization {
 public:
  // Whether the session's sound server offers an audio input.
  using SessionAudioInputs = std::function<bool()>;

  SystemDeviceAuthorization();
  SystemDeviceAuthorization(QString videoDeviceFolder, QString soundDeviceFolder,
                            SessionAudioInputs sessionAudioInputs = [] { return false; });

  DeviceAuthorizationStatus authorizationStatus(CaptureMediaType mediaType) const override;
  void requestAccess(CaptureMediaType mediaType, Answer answer) override;

 private:
  const QString videoDeviceFolder_;
  const QString soundDeviceFolder_;
  const SessionAudioInputs sessionAudioInputs_;
};

}  // namespace kelvo
