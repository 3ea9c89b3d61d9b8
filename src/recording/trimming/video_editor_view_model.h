#pragma once

#include "core/video_editor_service.h"
#include "platform/container/container.h"
#include "recording/trimming/video_trimming_manager.h"

#include <QUrl>

#include <functional>
#include <memory>

class QTimer;

namespace kelvo {

class DirectoriesService;

// The editor's view as its view model drives it.
class VideoEditorView {
 public:
  virtual ~VideoEditorView() = default;
  // Whether the player has the movie and can show its trimming controls.
  virtual bool canBeginTrimming() const = 0;
  // Shows the trimming controls, or asks the view model to wait again when
  // they cannot be shown yet.
  virtual void beginTrimming() = 0;
  // Shows the export overlay with a fraction 0...1.
  virtual void showExportProgress(double fraction) = 0;
  virtual void hideExportingView() = 0;
  // A modal alert with one text and an OK button.
  virtual void showErrorMessage(const QString& message) = 0;
};

// The logic of one trimming editor: waits until the player can show its
// trimming controls, turns the confirmed range into a trimmed copy, applies
// the file options and reports exactly one outcome. Main thread.
class VideoEditorViewModel {
 public:
  static constexpr int beginTrimmingInterval = 300;  // ms

  // `exporter` writes the trimmed copy.
  VideoEditorViewModel(QUrl videoFileURL, VideoEditorOptions options, Container& container,
                       std::unique_ptr<VideoExporter> exporter);
  ~VideoEditorViewModel();
  VideoEditorViewModel(const VideoEditorViewModel&) = delete;
  VideoEditorViewModel& operator=(const VideoEditorViewModel&) = delete;

  const QUrl& videoFileURL() const { return videoFileURL_; }
  const VideoEditorOptions& options() const { return options_; }

  // Where the one outcome goes; called on the main thread.
  VideoEditorWindowController::ResultCallback resultCallback;

  // Set by the view once it exists, cleared when it goes.
  void setView(VideoEditorView* view) { view_ = view; }
  VideoEditorView* view() const { return view_; }

  // Polls every 0.3 s until the view can begin trimming, then begins it.
  void scheduleBeginTrimming();
  bool isWaitingToBeginTrimming() const;
  // The confirmed range; without `videoHasBeenTrimmed` the movie is kept
  // as it is (`savedWithoutTrimming`).
  void trim(const VideoTimeRange& range);
  // The user's Cancel or the window's close button: stops an export and
  // reports `cancelled`.
  void cancel();

  bool videoHasBeenTrimmed = false;
  bool isExporting() const { return trimmingManager_.isExporting(); }
  bool hasReported() const { return reported_; }

 private:
  void report(const VideoEditorResult& result);
  void exportDidFinish(const VideoExportResult& result, const QUrl& trimmedURL);
  QUrl applyOptions(const QUrl& trimmedURL);

  const QUrl videoFileURL_;
  const VideoEditorOptions options_;
  std::shared_ptr<DirectoriesService> directoriesService_;
  VideoEditorView* view_ = nullptr;
  std::unique_ptr<QTimer> beginTrimmingTimer_;
  VideoTrimmingManager trimmingManager_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool reported_ = false;
};

}  // namespace kelvo
