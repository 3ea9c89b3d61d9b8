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

// The consent a Linux session gives: a kind of device is authorized when a
// node of it exists that this user may open (CaptureAccess), denied
// otherwise. Nobody is ever asked, so no other status occurs; a request
// answers with a fresh look at the nodes, at once, on the caller's thread.
class SystemDeviceAuthorization final : public DeviceAuthorization {
 public:
  explicit SystemDeviceAuthorization(QString videoDeviceFolder = QStringLiteral("/dev"),
                                     QString soundDeviceFolder = QStringLiteral("/dev/snd"));

  DeviceAuthorizationStatus authorizationStatus(CaptureMediaType mediaType) const override;
  void requestAccess(CaptureMediaType mediaType, Answer answer) override;

 private:
  bool isAllowed(CaptureMediaType mediaType) const;

  const QString videoDeviceFolder_;
  const QString soundDeviceFolder_;
};

}  // namespace kelvo
