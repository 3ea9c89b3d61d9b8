#pragma once

#include "core/multicast_delegate.h"
#include "core/open_recordings.h"
#include "core/screencast_events_handler.h"
#include "core/screencast_scene.h"
#include "platform/container/container.h"

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class CopyRestoredFilesService;
class DirectoriesService;
class ScreenCaptureHelperService;
class ScreenRecordingManager;
class ScreenRecordingManagerAssembler;

// The hub of the capture session's recordings: owns the running
// recording's manager, relays its events to a weak set of handlers, turns
// stop, pause and resume into main-thread calls on the manager, moves an
// interrupted movie into the capture library and hands the finished movie,
// or the error, to its output; what a failed recording kept goes into the
// capture library, and the error says where. Main thread, except stop/pause/resume.
class ScreencastSceneManager final : public ScreencastScene,
                                     public ScreencastEventsHandler,
                                     public std::enable_shared_from_this<ScreencastSceneManager> {
 public:
  // Takes `copyRestoredFilesService`, `directoriesService` and
  // `screenCaptureHelperService` from `container` when first needed.
  explicit ScreencastSceneManager(std::shared_ptr<ScreenRecordingManagerAssembler> assembler,
                                  Container& container = Container::shared());
  ~ScreencastSceneManager() override;

  // ScreencastScene
  void start(const Screen& screen, const QRectF& rect) override;
  void start(const RecordingOptions& options, const std::vector<std::weak_ptr<ScreencastEventsHandler>>& handlers,
             MouseHighligtherView* mouseHighlighterView = nullptr) override;
  void stop() override;
  void pause() override;
  void resume() override;
  void setOutput(const std::weak_ptr<ScreencastSceneOutput>& output) override { output_ = output; }
  std::optional<ScreenRecorderState> recorderState() const override;

  // ScreencastEventsHandler, as the manager's handler.
  void screencastWillStart(const QRectF& rect) override;
  void screencastDidFail(const QString& error) override;
  void screencastDidStart() override;
  void screencastWillStop() override;
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override;
  void screencastDidPause() override;
  void screencastDidResume() override;
  void screencastWasInterrupted(const std::optional<QString>& error) override;

  bool hasRecordingManager() const { return recordingManager_ != nullptr; }

  // A new movie's file in the internal "videos" folder (made 0700 with the
  // internal folder): "Screen Cast", the date and ".mp4". None with `error`
  // set when the folder cannot be made.
  std::optional<QUrl> outputURLForScreencast(QString* error) const;

 private:
  void recordingFailed(const QString& error);
  void finishRecording(const Screen& screen, const ScreencastResult& result);
  void finishInterruptedRecording(const std::optional<QString>& error);
  // After a failed finish: a movie left at the destination (what was
  // recorded until the failure) is moved into the capture library. The
  // error with where that movie is now, or with the words that nothing
  // was kept.
  QString fileKeptMovie(const QString& error);
  // Runs `work` later on the main thread while the scene lives.
  void later(std::function<void(ScreencastSceneManager&)> work);

  std::shared_ptr<ScreenRecordingManagerAssembler> assembler_;
  Container& container_;
  // The movie file is open while the recording runs; given up after the
  // manager (declared later, so released first).
  OpenRecordings::Hold openMovie_;
  std::shared_ptr<ScreenRecordingManager> recordingManager_;
  MulticastDelegate<ScreencastEventsHandler> screencastEventHandlers_;
  std::weak_ptr<ScreencastSceneOutput> output_;
  // The movie file of the recording under way.
  QUrl destination_;
  // Set while an interrupted movie is being finished.
  bool finishingInterruption_ = false;
};

}  // namespace kelvo
