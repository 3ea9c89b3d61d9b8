/*
 * Takes one editor from waiting for its movie to a single reported outcome. A repeating timer asks
 * the view whether trimming can begin; trim exports the range to a new file in the app folder, and
 * exportDidFinish applies the options to that copy. Errors, cancels and finished copies go through
 * report, which lets only the first one out. Callbacks that may run late check a shared flag
 * before touching the object.
 */
#include "recording/trimming/video_editor_view_model.h"

#include "core/directories_manager.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo {

VideoEditorViewModel::VideoEditorViewModel(QUrl videoFileURL, VideoEditorOptions options, Container& container,
                                           std::unique_ptr<VideoExporter> exporter)
    : videoFileURL_(std::move(videoFileURL)),
      options_(options),
      directoriesService_(container.resolve<DirectoriesService>(service_keys::directoriesService)),
      trimmingManager_(std::move(exporter)) {}

// Cleared before the members are destroyed, so a callback running during their destruction already
// sees false.
VideoEditorViewModel::~VideoEditorViewModel() { *alive_ = false; }

void VideoEditorViewModel::scheduleBeginTrimming() {
  beginTrimmingTimer_.reset();
  beginTrimmingTimer_ = std::make_unique<QTimer>();
  beginTrimmingTimer_->setInterval(beginTrimmingInterval);
  QObject::connect(beginTrimmingTimer_.get(), &QTimer::timeout, [this, alive = std::weak_ptr<bool>(alive_)] {
    const auto living = alive.lock();
    // Without a view the timer keeps ticking, so one set later is still noticed.
    if (!living || !*living || !view_) return;
    if (!view_->canBeginTrimming()) return;
    // Stop first: beginning may ask for a new schedule.
    std::unique_ptr<QTimer> timer = std::move(beginTrimmingTimer_);
    // This runs inside the timer's own signal, so deleting the timer here would pull it from under
    // its caller. It has left the member, where a new schedule would destroy it, and goes later.
    timer->stop();
    timer.release()->deleteLater();
    view_->beginTrimming();
  });
  beginTrimmingTimer_->start();
}

bool VideoEditorViewModel::isWaitingToBeginTrimming() const {
  return beginTrimmingTimer_ && beginTrimmingTimer_->isActive();
}

void VideoEditorViewModel::trim(const VideoTimeRange& range) {
  if (!videoHasBeenTrimmed) {
    report(VideoEditorOutput{VideoEditorResultType::savedWithoutTrimming, videoFileURL_});
    return;
  }
  if (reported_ || trimmingManager_.isExporting()) return;
  const DirectoryResult folder = directoriesService_->appDirectory();
  if (!folder) {
    report(makeError<TextError>(folder.error() ? folder.error()->message : QString()));
    return;
  }
  QDir().mkpath(folder.path());
  // A fresh UUID keeps copies in this shared folder from overwriting each other.
  const QUrl trimmedURL = QUrl::fromLocalFile(QDir(folder.path()).filePath(
      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("_trimmed.mp4")));
  const std::weak_ptr<bool> alive = alive_;
  trimmingManager_.exportTrimmedVideo(
      videoFileURL_, range, trimmedURL,
      [this, alive](double fraction) {
        MainQueue::async([this, alive, fraction] {
          // Tested on the main queue, not when queuing, since the view model can go in between.
          const auto living = alive.lock();
          if (living && *living && view_) view_->showExportProgress(fraction);
        });
      },
      [this, alive, trimmedURL](const VideoExportResult& result) {
        const auto living = alive.lock();
        if (living && *living) exportDidFinish(result, trimmedURL);
      });
}

void VideoEditorViewModel::exportDidFinish(const VideoExportResult& result, const QUrl& trimmedURL) {
  // Stopped before the box is hidden, because each progress report shows it again.
  trimmingManager_.stopProgressEvents();
  if (result.status == VideoExportResult::Status::cancelled) {
    // Cancel has reported already.
    if (view_) view_->hideExportingView();
    return;
  }
  if (result.status == VideoExportResult::Status::failed) {
    if (view_) view_->hideExportingView();
    report(result.error ? result.error : makeError<VideoEditorError>(VideoEditorError::Kind::exportStatusUnknownError));
    return;
  }
  const QUrl resultURL = applyOptions(trimmedURL);
  if (view_) view_->hideExportingView();
  report(VideoEditorOutput{VideoEditorResultType::trimmed, resultURL});
}

QUrl VideoEditorViewModel::applyOptions(const QUrl& trimmedURL) {
  const QString initial = videoFileURL_.toLocalFile();
  // Renaming takes precedence: with both options set, the delete branch below is not reached, and
  // this one removes the initial movie itself.
  if (options_.renameTrimmedFileToInitialFileName) {
    const QString trimmed = trimmedURL.toLocalFile();
    // With /rec/a.mp4 as the initial movie, /app/X_trimmed.mp4 becomes /app/a.mp4, and /rec/a.mp4
    // is then removed.
    const QString renamed = QFileInfo(trimmed).absoluteDir().filePath(QFileInfo(initial).fileName());
    // The trimmed copy takes the name first, in one step that replaces any
    // file of that name; only then does the initial movie go. Whatever
    // fails, one of the two movies is still there and is the outcome.
    if (std::rename(QFile::encodeName(trimmed).constData(), QFile::encodeName(renamed).constData()) != 0) {
      const QString reason = QString::fromLocal8Bit(std::strerror(errno));
      const VideoEditorError error(VideoEditorError::Kind::errorRenamingTrimmedItem, reason);
      Log::error(QStringLiteral("Can't rename %1 to %2: \"%3\"").arg(trimmed, renamed, reason));
      if (view_) view_->showErrorMessage(error.localizedDescription());
      return trimmedURL;
    }
    // If the paths are equal, the rename has already replaced the initial movie, and removing it
    // would delete the trimmed copy.
    if (QFileInfo(initial).absoluteFilePath() != QFileInfo(renamed).absoluteFilePath()) {
      QFile file(initial);
      if (file.exists() && !file.remove()) {
        const VideoEditorError error(VideoEditorError::Kind::errorRenamingTrimmedItem, file.errorString());
        Log::error(QStringLiteral("Can't remove %1: \"%2\"").arg(initial, file.errorString()));
        if (view_) view_->showErrorMessage(error.localizedDescription());
      }
    }
    return QUrl::fromLocalFile(renamed);
  }
  if (options_.deleteInitialFileAfterTrimming) {
    QFile file(initial);
    // A file already gone counts as a failure here, unlike above, but the trimmed copy is still
    // the outcome.
    if (!file.remove()) {
      Log::error(QStringLiteral("Can't remove %1: \"%2\"").arg(initial, file.errorString()));
      if (view_) view_->showErrorMessage(file.errorString());
    }
  }
  return trimmedURL;
}

void VideoEditorViewModel::cancel() {
  // The run stopped here may still finish as cancelled; exportDidFinish then only hides the box.
  trimmingManager_.cancel();
  report(VideoEditorOutput{VideoEditorResultType::cancelled, videoFileURL_});
}

void VideoEditorViewModel::report(const VideoEditorResult& result) {
  // One outcome per editor: a later cancel or close reports nothing.
  if (reported_) return;
  // Set before the callback runs, so a cancel made from inside it is dropped.
  reported_ = true;
  beginTrimmingTimer_.reset();
  if (resultCallback) {
    // The callback may close and free the editor: keep it alive until it
    // returns.
    const auto callback = resultCallback;
    // No member is used after this call, as the object may be gone.
    callback(result);
  }
}

}  // namespace kelvo
