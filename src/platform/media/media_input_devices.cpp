#include "platform/media/media_input_devices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QObject>

#include <mutex>

#include "platform/dispatch/main_queue.h"
#include "platform/media/camera_session.h"

namespace kelvo {
namespace {

MediaInputDevice inputDevice(const QCameraDevice& device) {
  return {QString::fromUtf8(device.id()), device.description()};
}

MediaInputDevice inputDevice(const QAudioDevice& device) {
  return {QString::fromUtf8(device.id()), device.description()};
}

// Qt Multimedia's lists, read on the main thread whenever the media system
// reports a change and kept for readers on any thread.
class QtMediaInputDevices final : public MediaInputDevices {
 public:
  QtMediaInputDevices() = default;
  ~QtMediaInputDevices() override { delete mediaDevices_; }

  // Main thread.
  void start() {
    mediaDevices_ = new QMediaDevices;
    QObject::connect(mediaDevices_, &QMediaDevices::videoInputsChanged, mediaDevices_, [this] { refresh(); });
    QObject::connect(mediaDevices_, &QMediaDevices::audioInputsChanged, mediaDevices_, [this] { refresh(); });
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
    QList<MediaInputDevice> video;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) video.append(inputDevice(device));
    if (test_pattern_camera::isListed()) video.append({test_pattern_camera::id, test_pattern_camera::name});
    QList<MediaInputDevice> audio;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) audio.append(inputDevice(device));
    std::optional<MediaInputDevice> defaultVideo;
    if (const QCameraDevice device = QMediaDevices::defaultVideoInput(); !device.isNull()) {
      defaultVideo = inputDevice(device);
    }
    std::optional<MediaInputDevice> defaultAudio;
    if (const QAudioDevice device = QMediaDevices::defaultAudioInput(); !device.isNull()) {
      defaultAudio = inputDevice(device);
    }
    std::lock_guard lock(mutex_);
    video_ = std::move(video);
    audio_ = std::move(audio);
    defaultVideo_ = std::move(defaultVideo);
    defaultAudio_ = std::move(defaultAudio);
  }

  QMediaDevices* mediaDevices_ = nullptr;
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
