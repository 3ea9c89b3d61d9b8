#include "platform/ffmpeg/ffmpeg_trim_export.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ffmpeg/ffmpeg_kit.h"
#include "platform/ffmpeg/movie_asset.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace kelvo {

namespace {

QString seconds(double value) { return QString::number(std::max(0.0, value), 'f', 6); }

}  // namespace

FFmpegTrimExport::FFmpegTrimExport(QObject* parent) : QObject(parent) {}

FFmpegTrimExport::~FFmpegTrimExport() {
  *alive_ = false;
  if (!process_) return;
  QProcess* process = process_;
  process_ = nullptr;
  process->disconnect(this);
  process->terminate();
  if (!process->waitForFinished(2000)) {
    process->kill();
    process->waitForFinished(1000);
  }
  delete process;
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
          QStringLiteral("+faststart"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
          QStringLiteral("-nostats"), output};
}

void FFmpegTrimExport::start(const QString& input, const QString& output, double start, double end,
                             Progress progress, Completion completion) {
  cancel();
  if (checking_) {
    // The check of the cancelled run reports nothing any more.
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    checking_ = false;
    finish({FFmpegTrimExportResult::Status::cancelled, {}});
  }
  if (process_) {
    // The cancelled run's completion has not come yet; end it here.
    QProcess* previous = process_;
    process_ = nullptr;
    previous->disconnect(this);
    previous->kill();
    previous->waitForFinished(1000);
    previous->deleteLater();
    finish({FFmpegTrimExportResult::Status::cancelled, {}});
  }
  progress_ = std::move(progress);
  completion_ = std::move(completion);
  length_ = std::max(0.0, end - start);
  cancelled_ = false;
  input_ = input;
  output_ = output;
  pendingOutput_.clear();
  lastLogLines_.clear();

  auto* process = new QProcess(this);
  process_ = process;
  process->setProgram(FFmpegKit::executable());
  process->setArguments(arguments(input, output, start, end));
  process->setStandardInputFile(QProcess::nullDevice());
  connect(process, &QProcess::readyReadStandardOutput, this, &FFmpegTrimExport::readProgress);
  connect(process, &QProcess::readyReadStandardError, this, [this, process] {
    const QStringList lines = QString::fromUtf8(process->readAllStandardError()).split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    lastLogLines_.append(lines);
    while (lastLogLines_.size() > FFmpegKit::traceLineCount) lastLogLines_.removeFirst();
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || process != process_) return;
    process_ = nullptr;
    process->deleteLater();
    finish({FFmpegTrimExportResult::Status::failed,
            QStringLiteral("ffmpeg could not start: %1 (%2)").arg(process->errorString(), process->program())});
  });
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
    if (process != process_) return;
    readProgress();
    process_ = nullptr;
    process->deleteLater();
    if (cancelled_) {
      finish({FFmpegTrimExportResult::Status::cancelled, {}});
    } else if (exitStatus == QProcess::NormalExit && exitCode == 0) {
      checkOutput();
    } else {
      QString message = lastLogLines_.join(u'\n');
      if (message.isEmpty()) message = QStringLiteral("ffmpeg ended with status %1").arg(exitCode);
      finish({FFmpegTrimExportResult::Status::failed, message});
    }
  });
  process->start();
}

// ffmpeg ends with status 0 also when the range holds no picture (past the
// last video frame of a movie whose sound runs longer): the copy must open
// and hold a frame that lasts before it counts as done. Read off the main
// thread.
void FFmpegTrimExport::checkOutput() {
  if (!checks_) checks_ = std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.FFmpegTrimExport.check"), QoS::userInitiated);
  checking_ = true;
  checks_->async([this, alive = std::weak_ptr<bool>(alive_), output = output_] {
    const std::optional<MovieAssetError> problem = MovieAsset(output).checkHoldsVideoFrame();
    MainQueue::async([this, alive, problem] {
      const auto living = alive.lock();
      if (!living || !*living) return;
      checking_ = false;
      if (cancelled_) {
        finish({FFmpegTrimExportResult::Status::cancelled, {}});
      } else if (problem) {
        finish({FFmpegTrimExportResult::Status::failed,
                QStringLiteral("The trimmed copy of %1 can't be used: %2. The movie is kept as it was.")
                    .arg(input_, problem->message)});
      } else {
        if (progress_) progress_(1.0);
        finish({FFmpegTrimExportResult::Status::completed, {}});
      }
    });
  });
}

void FFmpegTrimExport::cancel() {
  if (checking_) {
    cancelled_ = true;
    return;
  }
  if (!process_ || cancelled_) return;
  cancelled_ = true;
  process_->terminate();
  // ffmpeg ends on SIGTERM after flushing; should it hang, kill it.
  QPointer<QProcess> guard(process_);
  QTimer::singleShot(2000, this, [guard] {
    if (guard && guard->state() != QProcess::NotRunning) guard->kill();
  });
}

void FFmpegTrimExport::readProgress() {
  if (!process_) return;
  pendingOutput_.append(process_->readAllStandardOutput());
  qsizetype end = 0;
  while ((end = pendingOutput_.indexOf('\n')) >= 0) {
    const QByteArray line = pendingOutput_.left(end).trimmed();
    pendingOutput_.remove(0, end + 1);
    if (!line.startsWith("out_time_us=") || length_ <= 0) continue;
    bool ok = false;
    const qint64 micros = line.mid(int(sizeof "out_time_us=") - 1).toLongLong(&ok);
    if (!ok || micros < 0) continue;
    const double fraction = std::clamp(double(micros) / 1e6 / length_, 0.0, 1.0);
    if (progress_ && !cancelled_) progress_(fraction);
  }
}

void FFmpegTrimExport::finish(const FFmpegTrimExportResult& result) {
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  progress_ = nullptr;
  if (completion) completion(result);
}

}  // namespace kelvo
