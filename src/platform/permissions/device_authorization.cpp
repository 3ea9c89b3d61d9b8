#include "platform/permissions/device_authorization.h"

#include "platform/media/camera_session.h"
#include "platform/permissions/capture_access.h"

namespace kelvo {

SystemDeviceAuthorization::SystemDeviceAuthorization(QString videoDeviceFolder, QString soundDeviceFolder)
    : videoDeviceFolder_(std::move(videoDeviceFolder)), soundDeviceFolder_(std::move(soundDeviceFolder)) {}

bool SystemDeviceAuthorization::isAllowed(CaptureMediaType mediaType) const {
  // The test-pattern camera is always there to be opened.
  if (mediaType == CaptureMediaType::video && test_pattern_camera::isListed()) return true;
  return mediaType == CaptureMediaType::video ? CaptureAccess::cameraAllowed(videoDeviceFolder_)
                                              : CaptureAccess::microphoneAllowed(soundDeviceFolder_);
}

DeviceAuthorizationStatus SystemDeviceAuthorization::authorizationStatus(CaptureMediaType mediaType) const {
  return isAllowed(mediaType) ? DeviceAuthorizationStatus::authorized : DeviceAuthorizationStatus::denied;
}

void SystemDeviceAuthorization::requestAccess(CaptureMediaType mediaType, Answer answer) {
  const bool granted = isAllowed(mediaType);
  if (answer) answer(granted);
}

}  // namespace kelvo
