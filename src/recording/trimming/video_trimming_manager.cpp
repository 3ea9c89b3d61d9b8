/*
 * Runs one trimming export at a time through a VideoExporter and tidies up after it.
 * exportTrimmedVideo checks the request, marks the manager busy and hands the exporter two
 * callbacks. Progress goes through a weak pointer to a callback that progress_ owns, so dropping
 * progress_ silences it; the completion clears the busy mark, deletes an incomplete output and
 * only then tells the caller. FFmpegVideoExporter adapts FFmpegTrimExport to that interface by
 * translating its results.
 */
#include "recording/trimming/video_trimming_manager.h"

#include "core/video_editor_service.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ffmpeg/ffmpeg_trim_export.h"
#include "platform/logging/log.h"

#include <QFile>
#include <QFileInfo>

namespace kelvo {

FFmpegVideoExporter::FFmpegVideoExporter(std::weak_ptr<FFmpegSessions> sessions)
    : export_(std::make_unique<FFmpegTrimExport>(std::move(sessions))) {}

FFmpegVideoExporter::~FFmpegVideoExporter() = default;

void FFmpegVideoExporter::exportRange(const QString& input, const QString& output, const VideoTimeRange& range,
                                      Progress progress, Completion completion) {
  // The export takes a start and an end rather than a duration: a range starting at 2 s and
  // lasting 3 s is passed as 2 and 5.
  export_->start(input, output, range.start, range.end(), std::move(progress),
                 [completion = std::move(completion)](const FFmpegTrimExportResult& result) {
                   VideoExportResult mapped;
                   switch (result.status) {
                     case FFmpegTrimExportResult::Status::completed:
                       mapped.status = VideoExportResult::Status::completed;
                       break;
                     case FFmpegTrimExportResult::Status::cancelled:
                       mapped.status = VideoExportResult::Status::cancelled;
                       break;
                     case FFmpegTrimExportResult::Status::failed:
                       mapped.status = VideoExportResult::Status::failed;
                       mapped.error = makeError<VideoEditorError>(VideoEditorError::Kind::exportFailed, result.message);
                       break;
                   }
                   if (completion) completion(mapped);
                 });
}

void FFmpegVideoExporter::cancel() { export_->cancel(); }

VideoTrimmingManager::VideoTrimmingManager(std::unique_ptr<VideoExporter> exporter) : exporter_(std::move(exporter)) {}

// The flag is cleared first, so a completion that arrives while the exporter is being cancelled or
// destroyed returns before it touches this manager. The caller's completion is then not run.
VideoTrimmingManager::~VideoTrimmingManager() {
  *alive_ = false;
  if (!exporting_) return;
  // The exporter stops its run as it goes, without waiting for it; what it
  // wrote so far goes too.
  exporter_->cancel();
  exporter_.reset();
  QFile::remove(output_);
}

void VideoTrimmingManager::exportTrimmedVideo(const QUrl& videoURL, const VideoTimeRange& timeRange,
                                              const QUrl& trimmedOutputURL, VideoExporter::Progress onExportProgress,
                                              VideoExporter::Completion completion) {
  const QString input = videoURL.toLocalFile();
  // A refusal returns before progress_ and output_ are changed, so asking for a second export
  // leaves the running one undisturbed. Whether the end lies beyond the movie is not checked here.
  if (exporting_ || !QFileInfo(input).isReadable() || !QFileInfo(input).isFile() || timeRange.duration <= 0 ||
      timeRange.start < 0 || trimmedOutputURL.toLocalFile().isEmpty()) {
    Log::error(QStringLiteral("Can't export %1 s to %2 s of %3 into %4: %5")
                   .arg(timeRange.start, 0, 'f', 3)
                   .arg(timeRange.end(), 0, 'f', 3)
                   .arg(input, trimmedOutputURL.toLocalFile(),
                        exporting_ ? QStringLiteral("an export is running") : QStringLiteral("no such range or file")));
    // Posted instead of called, so the caller is not answered from inside its own call. The lambda
    // holds only the completion and does not need this manager to be alive.
    MainQueue::async([completion = std::move(completion)] {
      if (completion)
        completion({VideoExportResult::Status::failed,
                    makeError<VideoEditorError>(VideoEditorError::Kind::cantInstantiateExportSession)});
    });
    return;
  }
  stopProgressEvents();
  progress_ = std::make_shared<VideoExporter::Progress>(std::move(onExportProgress));
  output_ = trimmedOutputURL.toLocalFile();
  // Set before exportRange, so that a completion arriving during that call would still be the one
  // to clear it.
  exporting_ = true;
  Log::notice(QStringLiteral("Exporting %1 s to %2 s of %3 into %4")
                  .arg(timeRange.start, 0, 'f', 3)
                  .arg(timeRange.end(), 0, 'f', 3)
                  .arg(input, output_));
  const std::weak_ptr<bool> alive = alive_;
  const std::weak_ptr<VideoExporter::Progress> progress = progress_;
  exporter_->exportRange(
      input, output_, timeRange,
      [progress](double fraction) {
        // The locked pointer keeps the callback alive while it runs, even if it calls
        // stopProgressEvents itself.
        if (auto report = progress.lock(); report && *report) (*report)(fraction);
      },
      [this, alive, completion = std::move(completion)](const VideoExportResult& result) {
        const auto living = alive.lock();
        // The pointer is expired once the manager is gone and holds false while its destructor
        // runs; both must be ruled out before a member is used.
        if (!living || !*living) return;
        exporting_ = false;
        switch (result.status) {
          case VideoExportResult::Status::completed:
            Log::notice(QStringLiteral("Exported the trimmed copy %1").arg(output_));
            break;
          case VideoExportResult::Status::cancelled:
            Log::notice(QStringLiteral("The export into %1 was cancelled").arg(output_));
            break;
          case VideoExportResult::Status::failed:
            Log::error(QStringLiteral("The export into %1 failed: %2")
                           .arg(output_, result.error ? result.error->localizedDescription() : QString()));
            break;
        }
        // Runs before the completion, so the caller finds the partial file already removed or the
        // failure to remove it logged.
        if (result.status != VideoExportResult::Status::completed && QFileInfo::exists(output_)) {
          // A partly written copy is of no use to anyone.
          if (!QFile::remove(output_)) Log::error(QStringLiteral("Can't remove the partial file %1").arg(output_));
        }
        if (completion) completion(result);
      });
}

void VideoTrimmingManager::stopProgressEvents() { progress_.reset(); }

void VideoTrimmingManager::cancel() {
  // Progress stops at once, but exporting_ stays true until the exporter's completion arrives, and
  // a new export is refused until then.
  stopProgressEvents();
  if (exporting_) exporter_->cancel();
}

}  // namespace kelvo
