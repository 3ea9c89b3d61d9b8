#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kelvo {

class FFmpegSession;
class FFmpegSessions;

// How one export ended.
struct FFmpegTrimExportResult {
  enum class Status { completed, cancelled, failed };
  Status status = Status::failed;
  // For `failed`: why (the last lines of ffmpeg's log, or why it could not
  // start).
  QString message;
};

// Writes one time range of a movie into a new MPEG-4 file by running the
// ffmpeg program (an argument list, never a shell), re-encoding H.264 and
// AAC. Progress comes from ffmpeg's "-progress" report (its "out_time_us"
// against the range's length). A copy that does not open or holds no video
// frame of a positive duration is a failure. ffmpeg runs as a session of
// `sessions`, whose owner ends and joins it at its own end; the copy is
// read back on that session's thread. Calls and callbacks on the thread
// that owns this object (the main thread), which never waits for ffmpeg;
// one export at a time.
//
// An export that does not complete (cancelled, failed, or left running by
// the end of this object) leaves no copy behind: the copy is removed once
// ffmpeg has ended, wherever it wrote it up to its last moment.
class FFmpegTrimExport final : public QObject {
  Q_OBJECT

 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::function<void(const FFmpegTrimExportResult& result)>;

  explicit FFmpegTrimExport(std::weak_ptr<FFmpegSessions> sessions, QObject* parent = nullptr);
  // A running export is asked to stop and reports nothing more; this
  // returns at once, and its copy goes once ffmpeg has ended.
  ~FFmpegTrimExport() override;

  // The arguments after the program name for a range from `start` to `end`
  // seconds of `input` into `output`.
  static QStringList arguments(const QString& input, const QString& output, double start, double end);

  // Starts the export; `progress` gets fractions 0...1 as ffmpeg reports
  // them, then `completion` runs once, later. A start while an export runs,
  // or once the sessions' owner has ended, fails.
  void start(const QString& input, const QString& output, double start, double end, Progress progress,
             Completion completion);
  // Stops a running export (SIGTERM, SIGKILL after the sessions' grace
  // period); its completion reports cancelled. Nothing when none runs.
  void cancel();
  bool isRunning() const { return run_ != nullptr; }

 private:
  struct Run;
  void deliver(const std::shared_ptr<Run>& run, FFmpegTrimExportResult result);
  void finish(const FFmpegTrimExportResult& result);

  std::weak_ptr<FFmpegSessions> sessions_;
  std::shared_ptr<Run> run_;
  std::shared_ptr<FFmpegSession> session_;
  Progress progress_;
  Completion completion_;
  bool cancelled_ = false;
};

}  // namespace kelvo
