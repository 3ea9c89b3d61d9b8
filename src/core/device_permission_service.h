#pragma once

#include "core/input_settings.h"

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
};

}  // namespace kelvo
