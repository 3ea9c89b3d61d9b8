#include "capture/capture_devices_manager.h"

#include "controls/main_thread_check.h"
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {

struct CaptureDevicesManager::Core {
  std::shared_ptr<MediaInputDevices> mediaDevices;

  static CaptureDevice captureDevice(const MediaInputDevice& device, CaptureDeviceType type) {
    return CaptureDevice{device.id, device.name, type};
  }

  QList<CaptureDevice> devices(const QString& mediaType) const {
    std::optional<CaptureDeviceType> type;
    if (mediaType == media_type::video) {
      type = CaptureDeviceType::video;
    } else if (mediaType == media_type::audio) {
      type = CaptureDeviceType::audio;
    }
    if (!type || !mediaDevices) return {};
    QList<CaptureDevice> result;
    for (const MediaInputDevice& device : mediaDevices->devices(mediaType)) {
      result.append(captureDevice(device, *type));
    }
    return result;
  }

  std::optional<CaptureDevice> defaultDevice(const QString& mediaType) const {
    if (mediaDevices) {
      if (const auto device = mediaDevices->defaultDevice(mediaType)) {
        const CaptureDeviceType type =
            mediaType == media_type::audio ? CaptureDeviceType::audio : CaptureDeviceType::video;
        return captureDevice(*device, type);
      }
    }
    const QList<CaptureDevice> listed = devices(mediaType);
    if (listed.isEmpty()) return std::nullopt;
    return listed.first();
  }
};

CaptureDevicesManager::CaptureDevicesManager(std::shared_ptr<MediaInputDevices> mediaDevices)
    : core_(std::make_shared<Core>(Core{std::move(mediaDevices)})),
      queue_(std::make_unique<DispatchQueue>(QString::fromLatin1(kCaptureDevicesManagerQueueLabel))) {}

CaptureDevicesManager::~CaptureDevicesManager() {
  // Requests still waiting find the core gone; then the queue drains and stops.
  core_.reset();
  queue_.reset();
}

void CaptureDevicesManager::fetchDevices(const QString& mediaType, DevicesCompletion completion) {
  queue_->async([weakCore = std::weak_ptr<Core>(core_), mediaType, completion = std::move(completion)] {
    const auto core = weakCore.lock();
    if (!core) return;
    QList<CaptureDevice> devices = core->devices(mediaType);
    MainQueue::async([completion, devices = std::move(devices)] {
      checkMainThread("CaptureDevicesManager::fetchDevices completion");
      if (completion) completion(devices);
    });
  });
}

void CaptureDevicesManager::fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) {
  queue_->async([weakCore = std::weak_ptr<Core>(core_), mediaType, completion = std::move(completion)] {
    const auto core = weakCore.lock();
    if (!core) return;
    std::optional<CaptureDevice> device = core->defaultDevice(mediaType);
    MainQueue::async([completion, device = std::move(device)] {
      checkMainThread("CaptureDevicesManager::fetchDefaultDevice completion");
      if (completion) completion(device);
    });
  });
}

}  // namespace kelvo
