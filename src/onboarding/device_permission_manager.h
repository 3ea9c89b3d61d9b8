#pragma once

#include "core/device_permission_service.h"
#include "platform/permissions/device_authorization.h"

#include <functional>
#include <memory>

namespace kelvo {

// The device permission service over the session's device authorization:
// `video` asks about the camera, every other device type about the
// microphone. It keeps nothing but its delegate, which it does not own.
//
// Every outcome goes through the main queue, also when it is known at once.
// A block meant for a delegate calls it only if that delegate is still the
// one set when the block runs, so a delegate cleared (or replaced) in the
// meantime is never called. The blocks hold the manager strongly: own it by
// a shared_ptr (std::make_shared). Main thread.
class DevicePermissionManager final : public DevicePermissionService,
                                      public std::enable_shared_from_this<DevicePermissionManager> {
 public:
  explicit DevicePermissionManager(
      std::shared_ptr<DeviceAuthorization> authorization = std::make_shared<SystemDeviceAuthorization>());

  void setDelegate(DevicePermissionServiceDelegate* delegate) override { delegate_ = delegate; }
  DevicePermissionServiceDelegate* delegate() const { return delegate_; }

  // False only when access is denied. Denied or authorized: the delegate
  // gets the result. Otherwise the delegate is told that the user is about
  // to be asked, the authorization is asked, and its answer goes to the
  // delegate set when the answer arrives; true at once.
  bool requestAccess(CaptureDeviceType type) override;

  void requestAccessWithHandlers(CaptureDeviceType type, WillRequest willRequest, Completion completion) override;

  static CaptureMediaType mediaType(CaptureDeviceType type);

 private:
  // Posts the result for `delegate`, dropped unless it is still the delegate.
  void postResult(DevicePermissionServiceDelegate* delegate, CaptureDeviceType type, bool granted);

  const std::shared_ptr<DeviceAuthorization> authorization_;
  DevicePermissionServiceDelegate* delegate_ = nullptr;
};

}  // namespace kelvo
