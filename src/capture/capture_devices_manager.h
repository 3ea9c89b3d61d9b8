#pragma once

#include "core/capture_devices_service.h"
#include "platform/dispatch/dispatch_queue.h"

#include <memory>

namespace kelvo {

// The capture-device lists. What the media system loads first is loaded on
// a private serial queue as the manager is made, the rest of it there at the
// first request (or whenDevicesListed()); every request reads the media
// system's devices at that moment on the queue (a request made before the
// media system has listed them waits for that) and answers on the main
// queue; requests are served in the order they were made. A completion whose
// manager is gone by the time its request is served is not called.
class CaptureDevicesManager final : public CaptureDevicesService {
 public:
  explicit CaptureDevicesManager(std::shared_ptr<MediaInputDevices> mediaDevices = MediaInputDevices::system());
  ~CaptureDevicesManager() override;

  void fetchDevices(const QString& mediaType, DevicesCompletion completion) override;
  void fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) override;
  void whenDevicesListed(std::function<void()> listed) override;

  // The queue the requests run on.
  DispatchQueue& queue() { return *queue_; }

 private:
  struct Core;

  // Runs `answer` on the queue, or on the main thread once the media system
  // has listed its devices.
  void serve(std::function<void(Core&)> answer);

  // What the queued requests reach; they hold it weakly, so a request served
  // after the manager is gone finds nothing and calls nothing.
  std::shared_ptr<Core> core_;
  std::unique_ptr<DispatchQueue> queue_;
};

}  // namespace kelvo
