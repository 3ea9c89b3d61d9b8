#pragma once

#include "core/localized_error.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kelvo {

class FFmpegSessions;
class FFmpegTrimExport;

// A stretch of a movie, in seconds from its start.
struct VideoTimeRange {
  double start = 0;
  double duration = 0;
  double end() const { return start + duration; }
  friend bool operator==(const VideoTimeRange&, const VideoTimeRange&) = default;
};

// How an export ended.
struct VideoExportResult {
  enum class Status { completed, cancelled, failed };
  Status status = Status::failed;
  // For `failed`.
  ErrorRef error;
};

// The machinery that writes one range of a movie into a new MPEG-4 file.
// Its calls and callbacks happen on the main thread.
class VideoExporter {
 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::function<void(const VideoExportResult& result)>;

  virtual ~VideoExporter() = default;
  // `completion` runs once, after any progress.
  virtual void exportRange(const QString& input, const QString& output, const VideoTimeRange& range,
                           Progress progress, Completion completion) = 0;
  // Ends a running export; it then completes as cancelled.
  virtual void cancel() = 0;
};

// The exporter of the running program: ffmpeg re-encoding H.264 and AAC,
// run as a session of `sessions`, whose owner ends and joins it.
class FFmpegVideoExporter final : public VideoExporter {
 public:
  explicit FFmpegVideoExporter(std::weak_ptr<FFmpegSessions> sessions);
  ~FFmpegVideoExporter() override;
  void exportRange(const QString& input, const QString& output, const VideoTimeRange& range, Progress progress,
                   Completion completion) override;
  void cancel() override;

 private:
  std::unique_ptr<FFmpegTrimExport> export_;
};

// Writes one time range of a movie into a new MPEG-4 file, reports the
// progress as a fraction 0...1 and can be cancelled. An export that does not
// complete (cancelled or failed) leaves no output file behind, and neither
// does a manager destroyed during its export, which never waits for it. One
// export at a time; main thread.
class VideoTrimmingManager {
 public:
  explicit VideoTrimmingManager(std::unique_ptr<VideoExporter> exporter);
  ~VideoTrimmingManager();
  VideoTrimmingManager(const VideoTrimmingManager&) = delete;
  VideoTrimmingManager& operator=(const VideoTrimmingManager&) = delete;

  // Starts the export of `timeRange` of the movie into `trimmedOutputURL`.
  // A movie that cannot be read or an empty range fails with
  // `cantInstantiateExportSession` before anything is written. The
  // completion runs once, later, on the main thread.
  void exportTrimmedVideo(const QUrl& videoURL, const VideoTimeRange& timeRange, const QUrl& trimmedOutputURL,
                          VideoExporter::Progress onExportProgress, VideoExporter::Completion completion);
  // No more progress reports of the current export.
  void stopProgressEvents();
  // Stops a running export; it completes as cancelled.
  void cancel();
  bool isExporting() const { return exporting_; }

 private:
  std::unique_ptr<VideoExporter> exporter_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<VideoExporter::Progress> progress_;
  QString output_;
  bool exporting_ = false;
};

}  // namespace kelvo
