#include "platform/media/media_input_devices.h"

#include <QCoreApplication>

#include <mutex>

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/media/camera_session.h"
#include "platform/media/multimedia_backend.h"

namespace kelvo {
namespace {

MediaInputDevice inputDevice(const MultimediaDevice& device) { return {device.id, device.description}; }

// Qt Multimedia's lists, read on the main thread whenever the media system
// reports a change and kept for readers on any thread. Without Qt
// Multimedia only the test pattern camera is listed.
class QtMediaInputDevices final : public MediaInputDevices {
 public:
  QtMediaInputDevices() = default;

  // Main thread.
  void start() {
    QString error;
    backend_ = multimediaBackend(&error);
    if (!backend_) Log::error(QStringLiteral("No camera or microphone can be listed: %1").arg(error));
    if (backend_) watch_ = backend_->watchDevices([this] { refresh(); });
    refresh();
  }

  QList<MediaInputDevice> devices(const QString& mediaType) const override {
    std::lock_guard lock(mutex_);
    if (mediaType == media_type::video) return video_;
    if (mediaType == media_type::audio) return audio_;
    return {};
  }

  std::optional<MediaInputDevice> defaultDevice(const QString& mediaType) const override {
    std::lock_guard lock(mutex_);
    if (mediaType == media_type::video) return defaultVideo_;
    if (mediaType == media_type::audio) return defaultAudio_;
    return std::nullopt;
  }

 private:
  void refresh() {
    const MultimediaDeviceLists lists = backend_ ? backend_->deviceLists() : MultimediaDeviceLists{};
    QList<MediaInputDevice> video;
    for (const MultimediaDevice& device : lists.video) video.append(inputDevice(device));
    if (test_pattern_camera::isListed()) video.append({test_pattern_camera::id, test_pattern_camera::name});
    QList<MediaInputDevice> audio;
    for (const MultimediaDevice& device : lists.audio) audio.append(inputDevice(device));
    std::optional<MediaInputDevice> defaultVideo;
    if (lists.defaultVideo) defaultVideo = inputDevice(*lists.defaultVideo);
    std::optional<MediaInputDevice> defaultAudio;
    if (lists.defaultAudio) defaultAudio = inputDevice(*lists.defaultAudio);
    std::lock_guard lock(mutex_);
    video_ = std::move(video);
    audio_ = std::move(audio);
    defaultVideo_ = std::move(defaultVideo);
    defaultAudio_ = std::move(defaultAudio);
  }

  MultimediaBackend* backend_ = nullptr;
  std::shared_ptr<void> watch_;
  mutable std::mutex mutex_;
  QList<MediaInputDevice> video_;
  QList<MediaInputDevice> audio_;
  std::optional<MediaInputDevice> defaultVideo_;
  std::optional<MediaInputDevice> defaultAudio_;
};

}  // namespace

std::shared_ptr<MediaInputDevices> MediaInputDevices::system() {
  // Kept to the end of the process: its Qt object must not outlive the
  // application by being destroyed among the statics.
  static const auto* instance = [] {
    auto* devices = new std::shared_ptr<QtMediaInputDevices>(new QtMediaInputDevices, [](QtMediaInputDevices*) {});
    MainQueue::sync([devices] { (*devices)->start(); });
    return devices;
  }();
  return *instance;
}

}  // namespace kelvo
