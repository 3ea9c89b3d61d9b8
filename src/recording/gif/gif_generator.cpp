#include "recording/gif/gif_generator.h"

#include "platform/dispatch/main_queue.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {
namespace {

QString canonicalPath(const QUrl& url) {
  const QFileInfo file(url.toLocalFile());
  const QString canonical = file.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  // A file still to be written: its folder's canonical path and its name.
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return QDir(folder).filePath(file.fileName());
  return file.absoluteFilePath();
}

int truncatedDimension(double value) {
  if (!std::isfinite(value) || value < 0 || value > double(std::numeric_limits<int>::max())) return 0;
  return int(value);
}

}  // namespace

QString GIFGeneratorError::localizedDescription() const {
  switch (kind_) {
    case Kind::ffmpegError: return QStringLiteral("GIF Generator Error\n") + descriptionText_.value_or(QString());
    case Kind::videoFileIsAbsent: return QStringLiteral("Video file is absent");
    case Kind::cantLoadVideoFileTracks: return QStringLiteral("Can't load video file tracks");
    case Kind::cantLoadTrackDuration: return QStringLiteral("Can't get track duration");
    case Kind::cancelled: return QStringLiteral("GIF conversion was cancelled");
  }
  return {};
}

GIFGenerator::GIFGenerator(const GIFGeneratorOptions& options)
    : asset_(options.inputMP4URL.toLocalFile()),
      gifOutputURL_(options.outputGIFResultURL),
      scale_(std::max(1, options.scale)),
      fps_(std::max(1, options.fps)) {}

QString GIFGenerator::filterGraph(int fps, int scale, std::optional<QSize> size) {
  fps = std::max(1, fps);
  scale = std::max(1, scale);
  QString scaling = QStringLiteral(",");
  if (scale > 1 && size) {
    scaling = QStringLiteral(", scale=%1:%2:flags=lanczos,").arg(size->width() / scale).arg(size->height() / scale);
  }
  return QStringLiteral("fps=%1").arg(fps) + scaling + QStringLiteral("split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse");
}

QStringList GIFGenerator::makeArgumentList(const QUrl& input, const QString& graph, const QUrl& output) {
  return {QStringLiteral("-i"), canonicalPath(input), QStringLiteral("-vf"), graph, QStringLiteral("-y"),
          canonicalPath(output)};
}

std::optional<double> GIFGenerator::parseProgressTime(const QString& message) {
  if (!message.startsWith(QStringLiteral("frame="))) return std::nullopt;
  const QStringList pieces = message.split(u' ');
  const auto timePiece =
      std::find_if(pieces.begin(), pieces.end(), [](const QString& piece) { return piece.startsWith(QStringLiteral("time=")); });
  if (timePiece == pieces.end()) return std::nullopt;
  const QStringList parts = timePiece->mid(5).split(u':');
  if (parts.size() != 3) return std::nullopt;
  double values[3];
  for (int i = 0; i < 3; ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part.front().isSpace() || part.front().category() == QChar::Other_Control) return std::nullopt;
    if (part.back().isSpace()) return std::nullopt;
    bool ok = false;
    values[i] = part.toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  return values[0] * 3600.0 + values[1] * 60.0 + values[2];
}

void GIFGenerator::makeArguments() {
  std::optional<QSize> size;
  if (scale_ != 1) {
    const auto loaded = asset_.loadTracks();
    if (std::holds_alternative<MovieAssetError>(loaded)) {
      report(GIFGeneratorError::cantLoadVideoFileTracks());
      return;
    }
    const auto& tracks = std::get<std::vector<MovieTrack>>(loaded);
    const auto video = std::find_if(tracks.begin(), tracks.end(),
                                    [](const MovieTrack& track) { return track.mediaType == MovieTrack::MediaType::video; });
    if (video == tracks.end()) {
      report(GIFGeneratorError::videoFileIsAbsent());
      return;
    }
    const int width = truncatedDimension(video->naturalSize.width());
    const int height = truncatedDimension(video->naturalSize.height());
    if (width == 0 || height == 0) {
      report(GIFGeneratorError::cantLoadTrackDuration());
      return;
    }
    size = QSize(width, height);
  }
  run(makeArgumentList(QUrl::fromLocalFile(asset_.path()), filterGraph(fps_, scale_, size), gifOutputURL_));
}

void GIFGenerator::run(const QStringList& arguments) {
  bool cancelled = false;
  {
    std::lock_guard lock(stateLock_);
    cancelled = isCancelled_;
  }
  if (cancelled) {
    report(GIFGeneratorError::cancelled());
    return;
  }
  std::weak_ptr<GIFGenerator> weakSelf = weak_from_this();
  auto session = FFmpegKit::executeWithArgumentsAsync(
      arguments, [self = shared_from_this()](const FFmpegSessionPtr& finished) { self->complete(finished); },
      [weakSelf](const FFmpegLog& log) {
        auto self = weakSelf.lock();
        if (!self || log.message.isEmpty()) return;
        if (const auto time = parseProgressTime(log.message)) self->progress(*time);
      });
  bool cancelledMeanwhile = false;
  {
    std::lock_guard lock(stateLock_);
    ffmpegSession_ = session;
    cancelledMeanwhile = isCancelled_;
  }
  if (cancelledMeanwhile && session) FFmpegKit::cancel(session->sessionId());
}

void GIFGenerator::cancel() {
  FFmpegSessionPtr session;
  {
    std::lock_guard lock(stateLock_);
    isCancelled_ = true;
    session = std::move(ffmpegSession_);
  }
  if (session) FFmpegKit::cancel(session->sessionId());
}

void GIFGenerator::complete(const FFmpegSessionPtr& session) {
  const std::optional<ReturnCode> code = session ? session->returnCode() : std::nullopt;
  if (!code) {
    report(GIFGeneratorError::videoFileIsAbsent());
  } else if (ReturnCode::isSuccess(code)) {
    reportFinished();
  } else if (ReturnCode::isCancel(code)) {
    report(GIFGeneratorError::cancelled());
  } else {
    bool cancelled = false;
    {
      std::lock_guard lock(stateLock_);
      cancelled = isCancelled_;
    }
    report(cancelled ? GIFGeneratorError::cancelled()
                     : GIFGeneratorError::ffmpegError(session->failStackTrace().value_or(QString())));
  }
}

void GIFGenerator::progress(double currentTime) {
  // The length is read once, here on ffmpeg's thread, never on the main one.
  std::call_once(durationOnce_, [this] { duration_ = asset_.loadDuration().value_or(0); });
  MainQueue::async([delegate = delegate_, currentTime, duration = duration_] {
    if (auto target = delegate.lock()) target->gifGeneratorDidUpdateProgress(currentTime, duration);
  });
}

void GIFGenerator::report(const GIFGeneratorError& error) {
  MainQueue::async([delegate = delegate_, error] {
    if (auto target = delegate.lock()) target->gifGeneratorDidFail(error);
  });
}

void GIFGenerator::reportFinished() {
  MainQueue::async([delegate = delegate_, url = gifOutputURL_] {
    if (auto target = delegate.lock()) target->gifGeneratorDidFinish(url);
  });
}

}  // namespace kelvo
