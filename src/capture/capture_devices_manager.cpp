/*
 * Answers requests for the cameras and microphones without blocking the caller. Each request goes
 * through serve() onto a serial queue, starts the media system there, and is answered at once if
 * that is ready or else when it reports so. Results are then posted to the main thread. The queued
 * work holds the shared core weakly, so destroying the manager silences the requests still
 * waiting, and their completions are never called.
 */
#include "capture/capture_devices_manager.h"

#include "controls/main_thread_check.h"
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {

// Kept apart from the manager so that queued requests can refer to it weakly and outlive the
// manager without touching it.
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
    // An unknown media type gives an empty list, as does having no media system.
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
    // Without a default named by the system, the first listed device stands in; the result is
    // empty only when none is listed.
    const QList<CaptureDevice> listed = devices(mediaType);
    if (listed.isEmpty()) return std::nullopt;
    return listed.first();
  }
};

CaptureDevicesManager::CaptureDevicesManager(std::shared_ptr<MediaInputDevices> mediaDevices)
    : core_(std::make_shared<Core>(Core{mediaDevices})),
      queue_(std::make_unique<DispatchQueue>(QString::fromLatin1(kCaptureDevicesManagerQueueLabel))) {
  // What the media system loads first comes first on the queue; the rest of
  // it is loaded at the first request.
  if (mediaDevices) queue_->async([mediaDevices] { mediaDevices->prepare(); });
}

CaptureDevicesManager::~CaptureDevicesManager() {
  // Requests still waiting find the core gone; a set-up not begun is
  // dropped, one under way is waited for.
  core_.reset();
  queue_->cancel();
  queue_.reset();
}

void CaptureDevicesManager::serve(std::function<void(Core&)> answer) {
  // Locked only when the request's turn comes, so waiting in the queue does not keep the core
  // alive.
  queue_->async([weakCore = std::weak_ptr<Core>(core_), answer = std::move(answer)] {
    const auto core = weakCore.lock();
    if (!core) return;
    if (core->mediaDevices) core->mediaDevices->start();
    if (!core->mediaDevices || core->mediaDevices->isReady()) {
      answer(*core);
      return;
    }
    // Listed on the main thread once the set-up is over; the requests that
    // wait for it are answered there in their order, before any made later.
    core->mediaDevices->whenReady([weakCore, answer] {
      if (const auto ready = weakCore.lock()) answer(*ready);
    });
  });
}

void CaptureDevicesManager::fetchDevices(const QString& mediaType, DevicesCompletion completion) {
  serve([mediaType, completion = std::move(completion)](Core& core) {
    QList<CaptureDevice> devices = core.devices(mediaType);
    // Once posted, the completion has its own copy of the result and runs even if the manager is
    // destroyed in between.
    MainQueue::async([completion, devices = std::move(devices)] {
      checkMainThread("CaptureDevicesManager::fetchDevices completion");
      if (completion) completion(devices);
    });
  });
}

void CaptureDevicesManager::fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) {
  serve([mediaType, completion = std::move(completion)](Core& core) {
    std::optional<CaptureDevice> device = core.defaultDevice(mediaType);
    MainQueue::async([completion, device = std::move(device)] {
      checkMainThread("CaptureDevicesManager::fetchDefaultDevice completion");
      if (completion) completion(device);
    });
  });
}

// With no media system there is nothing to wait for, and `listed` runs before this returns, on the
// caller's thread.
void CaptureDevicesManager::whenDevicesListed(std::function<void()> listed) {
  const std::shared_ptr<MediaInputDevices> media = core_->mediaDevices;
  if (!media) {
    listed();
    return;
  }
  // The task holds the media system itself, not the core, so a start already running keeps what it
  // needs.
  if (!media->isReady()) queue_->async([media] { media->start(); });
  media->whenReady(std::move(listed));
}

}  // namespace kelvo
