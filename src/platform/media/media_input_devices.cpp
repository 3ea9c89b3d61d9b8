#include "platform/media/media_input_devices.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/media/camera_session.h"
#include "platform/media/media_registry.h"
#include "platform/media/multimedia_backend.h"

namespace kelvo {
namespace {

MediaInputDevice inputDevice(const MultimediaDevice& device) { return {device.id, device.description}; }

// Qt's GStreamer back end, the one in use unless QT_MEDIA_BACKEND names
// another, begins with gst_init(), which loads the plugin registry and
// rebuilds it through gst-plugin-scanner when plugins changed since it was
// written. Once it has run in the process, Qt's own call returns at once.
// Only GStreamer's core is loaded for it, none of its plugins.
// The rebuild itself runs first in a child process, which the program's end
// can stop: inside this process it cannot be interrupted. False when the end
// came first.
bool loadGStreamerRegistry() {
  const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
  if (!chosen.isEmpty() && chosen != "gstreamer") return true;
  if (media_registry::updateInChildProcess() == media_registry::Outcome::stopped) return false;
  // Kept loaded: Qt's back end links the same library.
  void* gstreamer = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gstreamer) return true;
  using InitCheck = int (*)(int* argc, char*** argv, void** error);
  if (const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(gstreamer, "gst_init_check"))) {
    initCheck(nullptr, nullptr, nullptr);
  }
  return true;
}

// Qt Multimedia's lists, read on the main thread whenever the media system
// reports a change and kept for readers on any thread. Without Qt
// Multimedia only the test pattern camera is listed.
class QtMediaInputDevices final : public MediaInputDevices {
 public:
  QtMediaInputDevices() = default;

  void prepare() override {
    std::lock_guard lock(registryMutex_);
    if (registryLoaded_) return;
    registryLoaded_ = loadGStreamerRegistry();
  }

  void start() override {
    {
      std::lock_guard lock(mutex_);
      if (started_) return;
      started_ = true;
    }
    prepare();
    // The program's end stopped the registry's update: loading the media
    // system now would rebuild it here, where nothing can stop it.
    if (DispatchQueue::currentIsCancelled()) return;
    // Loading the module maps Qt Multimedia and what it links, which is no
    // work for the main thread either.
    QString error;
    MultimediaBackend* backend = multimediaBackend(&error);
    MainQueue::async([this, backend, error] { list(backend, error); });
  }

  bool isReady() const override {
    std::lock_guard lock(mutex_);
    return ready_;
  }

  void whenReady(std::function<void()> ready) override {
    {
      std::lock_guard lock(mutex_);
      if (!ready_) {
        waiting_.push_back(std::move(ready));
        return;
      }
    }
    ready();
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
  // Main thread.
  void list(MultimediaBackend* backend, const QString& error) {
    backend_ = backend;
    if (!backend_) Log::error(QStringLiteral("No camera or microphone can be listed: %1").arg(error));
    if (backend_) watch_ = backend_->watchDevices([this] { refresh(); });
    refresh();
    // Ready only once everything that waited has run, so that nothing asked
    // later comes before it.
    for (;;) {
      std::vector<std::function<void()>> waiting;
      {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
          ready_ = true;
          return;
        }
        waiting.swap(waiting_);
      }
      for (const std::function<void()>& ready : waiting) ready();
    }
  }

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
  bool started_ = false;
  bool ready_ = false;
  std::vector<std::function<void()>> waiting_;
  std::mutex registryMutex_;
  bool registryLoaded_ = false;
};

}  // namespace

std::shared_ptr<MediaInputDevices> MediaInputDevices::system() {
  // Kept to the end of the process: its Qt object must not outlive the
  // application by being destroyed among the statics.
  static const auto* instance =
      new std::shared_ptr<QtMediaInputDevices>(new QtMediaInputDevices, [](QtMediaInputDevices*) {});
  return *instance;
}

}  // namespace kelvo
