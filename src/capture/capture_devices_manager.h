#pragma once

#include "core/capture_devices_service.h"
#include "platform/dispatch/dispatch_queue.h"

#include <memory>

namespace kelvo {

// The capture-device lists. Every request reads the media system's devices
// at that moment on a private serial queue and answers on the main queue;
// requests are served in the order they were made. A completion whose
// manager is gone by the time its request is served is not called.
class CaptureDevicesManager final : public CaptureDevicesService {
 public:
  explicit CaptureDevicesManager(std::shared_ptr<MediaInputDevices> mediaDevices = MediaInputDevices::system());
  ~CaptureDevicesManager() override;

  void fetchDevices(const QString& mediaType, DevicesCompletion completion) override;
  void fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) override;

  // The queue the requests run on.
  DispatchQueue& queue() { return *queue_; }

 private:
  struct Core;

  // What the queued requests reach; they hold it weakly, so a request served
  // after the manager is gone finds nothing and calls nothing.
  std::shared_ptr<Core> core_;
  std::unique_ptr<DispatchQueue> queue_;
};

}  // namespace kelvo
