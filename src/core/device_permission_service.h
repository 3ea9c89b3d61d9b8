#pragma once

#include "core/input_settings.h"

#include <functional>

namespace kelvo {

class DevicePermissionServiceDelegate {
 public:
  virtual ~DevicePermissionServiceDelegate() = default;
  // A system prompt for the device is about to appear.
  virtual void devicePermissionRequestWillStart() = 0;
  virtual void handleDevicePermissionResult(CaptureDeviceType type, bool granted) = 0;
};

// Access to cameras and microphones. Container key `devicePermissionService`.
class DevicePermissionService {
 public:
  virtual ~DevicePermissionService() = default;

  // Not owned; its owner clears it before it goes away.
  virtual void setDelegate(DevicePermissionServiceDelegate* delegate) = 0;
  // Tells the delegate the answer on the main queue; false when access is
  // denied.
  virtual bool requestAccess(CaptureDeviceType type) = 0;

  // The same request for callers that are not the delegate. `willRequest`
  // (optional) runs at once, on the caller's thread, and only when the user
  // has to be asked; `completion` runs once, later, on the main thread.
  using WillRequest = std::function<void(DevicePermissionService& service)>;
  using Completion = std::function<void(DevicePermissionService& service, CaptureDeviceType type, bool granted)>;
  virtual void requestAccessWithHandlers(CaptureDeviceType type, WillRequest willRequest, Completion completion) = 0;
};

}  // namespace kelvo
