/*
 * Runs one recording at a time and passes on what happens to it. start() has a manager assembled,
 * becomes its events handler and starts it; the manager's events come back through the screencast
 * methods and go on to the handlers. A recording ends by failing, finishing or being interrupted,
 * and each of these ends releases the hold on the movie file and drops the manager, which lets the
 * next start() through. The output hears of ends only, after the handlers.
 */
#include "recording/session/screencast_scene_manager.h"

#include "core/copy_restored_files_service.h"
#include "core/directories_manager.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "recording/engine/screen_recording_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvo {

ScreencastSceneManager::ScreencastSceneManager(std::shared_ptr<ScreenRecordingManagerAssembler> assembler,
                                               Container& container)
    : assembler_(std::move(assembler)), container_(container) {}

ScreencastSceneManager::~ScreencastSceneManager() = default;

// None means that no manager is held, so nothing is being recorded.
std::optional<ScreenRecorderState> ScreencastSceneManager::recorderState() const {
  if (!recordingManager_) return std::nullopt;
  return recordingManager_->screenRecorder().state();
}

// Makes the folder but not the movie file, and returns the path the recorder is to write to.
// `error` may be null; the reason is then dropped and only the empty result tells of the failure.
std::optional<QUrl> ScreencastSceneManager::outputURLForScreencast(QString* error) const {
  const QString name = container_.resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)
                           ->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4"));
  const DirectoryResult internal =
      container_.resolve<DirectoriesService>(service_keys::directoriesService)->appDirectory();
  if (!internal) {
    if (error) *error = internal.error()->localizedDescription();
    return std::nullopt;
  }
  const QString videos = QDir(internal.path()).filePath(QStringLiteral("videos"));
  // The execute bit is needed as well: without it the owner could not reach the files inside the
  // folder.
  constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  if (!QDir().mkpath(videos)) {
    if (error) *error = QStringLiteral("Can't create the folder %1").arg(videos);
    return std::nullopt;
  }
  // Set on each call and not just when mkpath() has made something, since mkpath() also succeeds
  // for folders that exist already, whatever their permissions.
  QFile::setPermissions(internal.path(), ownerOnly);
  QFile::setPermissions(videos, ownerOnly);
  return QUrl::fromLocalFile(QDir(videos).filePath(name));
}

void ScreencastSceneManager::start(const Screen& screen, const QRectF& rect) {
  QString error;
  const std::optional<QUrl> destination = outputURLForScreencast(&error);
  if (!destination) {
    recordingFailed(error);
    return;
  }
  RecordingOptions options;
  options.destinationURL = *destination;
  options.screen = screen;
  options.selectionRectangle = RecordingRect::fromBottomLeft(rect, screen.frame.height());
  // No handlers are given, so a recording started this way is heard of through the output alone.
  start(options, {});
}

void ScreencastSceneManager::start(const RecordingOptions& options,
                                   const std::vector<std::weak_ptr<ScreencastEventsHandler>>& handlers,
                                   MouseHighligtherView* mouseHighlighterView) {
  screencastEventHandlers_ = MulticastDelegate<ScreencastEventsHandler>();
  for (const auto& handler : handlers) screencastEventHandlers_.add(handler.lock());
  // A held manager is the sign of a recording under way, so any path that ends a recording has to
  // clear recordingManager_ or later starts are turned away here.
  if (recordingManager_) {
    Log::error(QStringLiteral("A recording is under way already; the new one is not started"));
    return;
  }
  // Taken before anything makes the file, so no restore pass takes it for
  // a left-over while it is written.
  openMovie_ = OpenRecordings::shared().hold(options.destinationURL.toLocalFile());
  QString error;
  std::shared_ptr<ScreenRecordingManager> manager =
      assembler_ ? assembler_->assemble(options, mouseHighlighterView, &error) : nullptr;
  // A missing assembler and a failed assembly both end here. recordingFailed() also gives up the
  // hold on the movie file taken above.
  if (!manager) {
    recordingFailed(error.isEmpty() ? QStringLiteral("This system can't record the screen") : error);
    return;
  }
  // Passed weakly, as the scene owns the manager and a strong pointer back could keep both alive
  // for good. It needs the scene itself to be held by a shared_ptr.
  manager->setEventsHandler(weak_from_this());
  // Stored before start(), so that an event raised from within that call already finds the manager
  // and the destination. The local pointer keeps the manager alive even if such an event clears
  // the member.
  recordingManager_ = manager;
  destination_ = options.destinationURL;
  manager->start();
}

// The block holds the scene weakly, so queued work does not prolong its life and is dropped once
// the scene is gone. While `work` runs, the locked pointer keeps the scene alive.
void ScreencastSceneManager::later(std::function<void(ScreencastSceneManager&)> work) {
  const std::weak_ptr<ScreencastSceneManager> weakSelf = weak_from_this();
  MainQueue::async([weakSelf, work = std::move(work)] {
    if (const auto scene = weakSelf.lock()) work(*scene);
  });
}

void ScreencastSceneManager::stop() {
  later([](ScreencastSceneManager& scene) {
    // Looked up when the block runs, not when stop() is called, because the recording may have
    // ended in between. The manager stays in place here; the event that reports the end clears it.
    if (scene.recordingManager_) scene.recordingManager_->stop();
  });
}

// Only passes the request on. The scene keeps no paused flag of its own, and the handlers hear of
// the pause when the manager reports it through screencastDidPause().
void ScreencastSceneManager::pause() {
  later([](ScreencastSceneManager& scene) {
    if (scene.recordingManager_) scene.recordingManager_->pause();
  });
}

void ScreencastSceneManager::resume() {
  later([](ScreencastSceneManager& scene) {
    if (scene.recordingManager_) scene.recordingManager_->resume();
  });
}

void ScreencastSceneManager::screencastWillStart(const QRectF& rect) {
  screencastEventHandlers_.invoke([&rect](ScreencastEventsHandler& handler) { handler.screencastWillStart(rect); });
}

void ScreencastSceneManager::screencastDidFail(const QString& error) { recordingFailed(error); }

void ScreencastSceneManager::screencastDidStart() {
  screencastEventHandlers_.invoke([](ScreencastEventsHandler& handler) { handler.screencastDidStart(); });
}

void ScreencastSceneManager::screencastWillStop() {
  screencastEventHandlers_.invoke([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
}

void ScreencastSceneManager::screencastDidFinish(const Screen& screen, const ScreencastResult& result) {
  finishRecording(screen, result);
}

void ScreencastSceneManager::screencastDidPause() {
  screencastEventHandlers_.invoke([](ScreencastEventsHandler& handler) { handler.screencastDidPause(); });
}

void ScreencastSceneManager::screencastDidResume() {
  screencastEventHandlers_.invoke([](ScreencastEventsHandler& handler) { handler.screencastDidResume(); });
}

void ScreencastSceneManager::screencastWasInterrupted(const std::optional<QString>& error) {
  // Finishing calls back into the manager and then drops it, so it runs as a block of its own and
  // not inside the manager's event. The error is copied because the reference may not outlast this
  // call.
  later([error](ScreencastSceneManager& scene) { scene.finishInterruptedRecording(error); });
}

// The manager and the hold are gone before anyone is told, so a handler that asks for
// recorderState() gets none. The error is passed on as it came, without the note on a kept movie
// that fileKeptMovie() adds.
void ScreencastSceneManager::recordingFailed(const QString& error) {
  Log::error(QStringLiteral("The recording failed: %1").arg(error));
  recordingManager_.reset();
  openMovie_.release();
  screencastEventHandlers_.invoke([&error](ScreencastEventsHandler& handler) { handler.screencastDidFail(error); });
  if (const auto output = output_.lock()) output->recordingDidFail(error);
}

void ScreencastSceneManager::finishRecording(const Screen& screen, const ScreencastResult& result) {
  // Released once this event has been passed on: the manager is calling.
  const std::shared_ptr<ScreenRecordingManager> finished = std::move(recordingManager_);
  // The movie is complete and closed.
  openMovie_.release();
  screencastEventHandlers_.invoke(
      [&](ScreencastEventsHandler& handler) { handler.screencastDidFinish(screen, result); });
  const auto output = output_.lock();
  if (!output) return;
  // The result holds either the movie's URL or an error text. With an error, the file left behind
  // is filed first, so that the text given to the output can name its place.
  if (const QUrl* movie = std::get_if<QUrl>(&result)) {
    output->recordingDidFinish(*movie, screen);
  } else {
    output->recordingDidFail(fileKeptMovie(std::get<QString>(result)));
  }
}

QString ScreencastSceneManager::fileKeptMovie(const QString& error) {
  const QString path = destination_.toLocalFile();
  // The recorder removes a file without a playable frame.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    return error + QLatin1Char('\n') + qtTrId("recording_nothing_kept_after_error");
  }
  // Starts as the recorder's own path and changes only after a successful move, so the message
  // names the right place also when there is no store service or the move fails.
  QString location = path;
  if (container_.hasFactory(service_keys::screenCaptureStoreService)) {
    const StoreURLResult moved =
        container_.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService)->moveItemToStore(destination_);
    if (moved) {
      location = moved.value().toLocalFile();
    } else {
      Log::error(QStringLiteral("Can't save screencast: %1").arg(moved.error()->localizedDescription()));
    }
  }
  return error + QLatin1Char('\n') + qtTrId("recording_kept_after_error").arg(location);
}

void ScreencastSceneManager::finishInterruptedRecording(const std::optional<QString>& error) {
  // A second interruption while the first is being finished does nothing.
  if (finishingInterruption_) return;
  // Takes the scene as a parameter and captures only the error, so it can run at once or after the
  // manager's callback without holding the scene in the meantime.
  auto rest = [error](ScreencastSceneManager& scene) {
    // The recorder has closed the movie: it is filed, or restored below.
    scene.openMovie_.release();
    // What the failed recording wrote is filed first, so the error can say
    // where it is.
    const std::optional<QString> told = error ? std::optional<QString>(scene.fileKeptMovie(*error)) : std::nullopt;
    // Without an error nothing has been filed above, and the movie is still at its destination
    // when the restorer runs. The service is optional.
    if (const auto restorer = scene.container_.hasFactory(service_keys::copyRestoredFilesService)
                                  ? scene.container_.resolve<CopyRestoredFilesService>(
                                        service_keys::copyRestoredFilesService)
                                  : nullptr) {
      restorer->restoreFiles();
    }
    // The handlers get the bare error, while the output gets the text that also says where the
    // movie is.
    scene.screencastEventHandlers_.invoke(
        [&error](ScreencastEventsHandler& handler) { handler.screencastWasInterrupted(error); });
    // An interruption without an error is told to the handlers only.
    if (told) {
      if (const auto output = scene.output_.lock()) output->recordingDidFail(*told);
    }
    // Cleared last, unlike in recordingFailed(): while the handlers and the output are being told,
    // the manager still counts as present, and a start() made from there is refused.
    scene.recordingManager_.reset();
    scene.finishingInterruption_ = false;
  };
  // With no manager there is nothing to wait for, so the remaining steps run right away and the
  // flag is not needed.
  if (!recordingManager_) {
    rest(*this);
    return;
  }
  // Set before the call below, because its callback clears the flag; set afterwards, it would stay
  // on for good if the callback ran at once, and later interruptions would be ignored.
  finishingInterruption_ = true;
  const std::weak_ptr<ScreencastSceneManager> weakSelf = weak_from_this();
  recordingManager_->stopAfterInterruption([weakSelf, rest] {
    if (const auto scene = weakSelf.lock()) rest(*scene);
  });
}

}  // namespace kelvo
