#include "platform/ffmpeg/ffmpeg_trim_export.h"

#include "platform/dispatch/main_queue.h"
#include "platform/ffmpeg/ffmpeg_kit.h"
#include "platform/ffmpeg/movie_asset.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <deque>

namespace kelvo {

namespace {

QString seconds(double value) { return QString::number(std::max(0.0, value), 'f', 6); }

// ffmpeg's "-progress" report shares its log: one "key=value" a line.
bool isProgressLine(const QString& line) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+=\\S*$"));
  return pattern.match(line).hasMatch();
}

}  // namespace

// One export, shared by the owner's thread and the session's thread.
struct FFmpegTrimExport::Run {
  QString input;
  QString output;
  double length = 0;
  // Set on the owner's thread when the export object goes: nobody takes
  // the copy any more.
  std::atomic<bool> abandoned{false};
  // The end of ffmpeg's log without its banner, on the session's thread
  // only.
  std::deque<QString> lastLines;
  bool inBanner = false;
};

FFmpegTrimExport::FFmpegTrimExport(std::weak_ptr<FFmpegSessions> sessions, QObject* parent)
    : QObject(parent), sessions_(std::move(sessions)) {}

FFmpegTrimExport::~FFmpegTrimExport() {
  if (!run_) return;
  run_->abandoned = true;
  if (!session_) return;
  FFmpegKit::cancel(session_->sessionId());
  // Once ffmpeg has been reaped its session completes on its own thread,
  // which may have looked at `abandoned` before it was set: the copy is
  // complete then, and goes here. Otherwise that thread removes it.
  if (session_->returnCode()) QFile::remove(run_->output);
}

QStringList FFmpegTrimExport::arguments(const QString& input, const QString& output, double start, double end) {
  // The movie is read as an MPEG-4 file from the disk only, whatever its
  // content claims (a playlist named .mp4 would make ffmpeg read others).
  return {QStringLiteral("-nostdin"), QStringLiteral("-y"),          QStringLiteral("-f"),
          QStringLiteral("mov"),      QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
          QStringLiteral("-ss"),
          seconds(start),             QStringLiteral("-to"),         seconds(end),
          QStringLiteral("-i"),       input,                         QStringLiteral("-map"),
          QStringLiteral("0:v:0"),    QStringLiteral("-map"),        QStringLiteral("0:a?"),
          QStringLiteral("-c:v"),     QStringLiteral("libx264"),     QStringLiteral("-preset"),
          QStringLiteral("veryfast"), QStringLiteral("-crf"),        QStringLiteral("18"),
          QStringLiteral("-c:a"),     QStringLiteral("aac"),         QStringLiteral("-movflags"),
          QStringLiteral("+faststart"), QStringLiteral("-progress"), QStringLiteral("pipe:2"),
          QStringLiteral("-nostats"), output};
}

void FFmpegTrimExport::start(const QString& input, const QString& output, double start, double end,
                             Progress progress, Completion completion) {
  const std::shared_ptr<FFmpegSessions> sessions = sessions_.lock();
  if (run_ || !sessions) {
    const QString reason = run_ ? QStringLiteral("another export is running")
                                : QStringLiteral("the program is ending");
    MainQueue::async([completion = std::move(completion), reason, output] {
      if (completion)
        completion({FFmpegTrimExportResult::Status::failed,
                    QStringLiteral("ffmpeg could not start the export into %1: %2").arg(output, reason)});
    });
    return;
  }
  auto run = std::make_shared<Run>();
  run->input = input;
  run->output = output;
  run->length = std::max(0.0, end - start);
  run_ = run;
  progress_ = std::move(progress);
  completion_ = std::move(completion);
  cancelled_ = false;

  // Both callbacks run on the session's thread; what reaches this object
  // goes through the main queue, and only while this run is its own.
  auto log = [this, run](const FFmpegLog& entry) {
    const QString& line = entry.message;
    if (!isProgressLine(line)) {
      // The banner (version, build options, library versions) says nothing
      // about this run.
      if (line.startsWith(QStringLiteral("ffmpeg version"))) run->inBanner = true;
      else if (run->inBanner && !line.startsWith(u' ')) run->inBanner = false;
      if (run->inBanner) return;
      run->lastLines.push_back(line);
      if (run->lastLines.size() > size_t(FFmpegKit::traceLineCount)) run->lastLines.pop_front();
      return;
    }
    if (!line.startsWith(QStringLiteral("out_time_us=")) || run->length <= 0) return;
    bool ok = false;
    const qint64 micros = line.mid(int(sizeof "out_time_us=") - 1).toLongLong(&ok);
    if (!ok || micros < 0) return;
    const double fraction = std::clamp(double(micros) / 1e6 / run->length, 0.0, 1.0);
    MainQueue::async([this, run, fraction] {
      if (run->abandoned || run_ != run || cancelled_ || !progress_) return;
      progress_(fraction);
    });
  };
  auto complete = [this, run](const FFmpegSessionPtr& session) {
    const std::optional<ReturnCode> code = session->returnCode();
    FFmpegTrimExportResult result;
    if (ReturnCode::isCancel(code) || run->abandoned) {
      result.status = FFmpegTrimExportResult::Status::cancelled;
    } else if (ReturnCode::isSuccess(code)) {
      // ffmpeg ends with status 0 also when the range holds no picture
      // (past the last video frame of a movie whose sound runs longer):
      // the copy must open and hold a frame that lasts before it counts.
      if (const std::optional<MovieAssetError> problem = MovieAsset(run->output).checkHoldsVideoFrame()) {
        result.message = QStringLiteral("The trimmed copy of %1 can't be used: %2. The movie is kept as it was.")
                             .arg(run->input, problem->message);
      } else {
        result.status = FFmpegTrimExportResult::Status::completed;
      }
    } else {
      QStringList lines(run->lastLines.begin(), run->lastLines.end());
      result.message = lines.join(u'\n');
      if (result.message.isEmpty()) result.message = session->failStackTrace().value_or(QString());
      if (result.message.isEmpty())
        result.message = QStringLiteral("ffmpeg ended with status %1").arg(code ? code->value() : -1);
    }
    // ffmpeg has been reaped: nothing writes the copy any more.
    if (result.status != FFmpegTrimExportResult::Status::completed || run->abandoned) QFile::remove(run->output);
    MainQueue::async([this, run, result] {
      if (!run->abandoned) deliver(run, result);
    });
  };
  session_ = sessions->executeWithArgumentsAsync(arguments(input, output, start, end), std::move(complete),
                                                 std::move(log));
}

void FFmpegTrimExport::cancel() {
  if (!run_ || cancelled_) return;
  cancelled_ = true;
  if (session_) FFmpegKit::cancel(session_->sessionId());
}

void FFmpegTrimExport::deliver(const std::shared_ptr<Run>& run, FFmpegTrimExportResult result) {
  if (run_ != run) return;
  run_.reset();
  session_.reset();
  if (cancelled_) {
    // Cancelled while the copy was read back: it is not wanted.
    if (result.status == FFmpegTrimExportResult::Status::completed) QFile::remove(run->output);
    result = {FFmpegTrimExportResult::Status::cancelled, {}};
  }
  if (result.status == FFmpegTrimExportResult::Status::completed && progress_) progress_(1.0);
  finish(result);
}

void FFmpegTrimExport::finish(const FFmpegTrimExportResult& result) {
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  progress_ = nullptr;
  if (completion) completion(result);
}

}  // namespace kelvo
