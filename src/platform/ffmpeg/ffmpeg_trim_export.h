#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace kelvo {

class DispatchQueue;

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
// frame of a positive duration is a failure. Runs on the thread that owns it (the main
// thread), without blocking it; one export at a time.
class FFmpegTrimExport final : public QObject {
  Q_OBJECT

 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::function<void(const FFmpegTrimExportResult& result)>;

  explicit FFmpegTrimExport(QObject* parent = nullptr);
  // A running export is stopped (and waited for briefly), and so is the
  // reading back of its copy.
  ~FFmpegTrimExport() override;

  // The arguments after the program name for a range from `start` to `end`
  // seconds of `input` into `output`.
  static QStringList arguments(const QString& input, const QString& output, double start, double end);

  // Starts the export; `progress` gets fractions 0...1 as ffmpeg reports
  // them, then `completion` runs once. An export already running is
  // cancelled first (its completion reports cancelled).
  void start(const QString& input, const QString& output, double start, double end, Progress progress,
             Completion completion);
  // Terminates a running export; its completion reports cancelled. Nothing
  // when none runs.
  void cancel();
  bool isRunning() const { return process_ != nullptr || checking_; }

 private:
  void readProgress();
  void checkOutput();
  void finish(const FFmpegTrimExportResult& result);

  QProcess* process_ = nullptr;
  Progress progress_;
  Completion completion_;
  double length_ = 0;
  bool cancelled_ = false;
  // ffmpeg has ended well and its output is being read back.
  bool checking_ = false;
  QString input_;
  QString output_;
  // Cleared when this object goes, so a check ending later reports nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QByteArray pendingOutput_;
  QStringList lastLogLines_;
  // Where the copy is read back, off the main thread; made at the first
  // check and ended (the check under way waited for) with this object.
  std::unique_ptr<DispatchQueue> checks_;
};

}  // namespace kelvo
