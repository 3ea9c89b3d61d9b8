/*
 * Makes a GIF from a movie in two ffmpeg passes: the first computes a colour palette, the second
 * applies it while writing the GIF. makeArguments prepares both command lines, stores the second
 * and starts the first; complete then finds the stored one and runs it, and an empty store means
 * the work has ended. The lock covers the cancel flag, the session, the pass number, the stored
 * arguments and the palette path, which are used from ffmpeg's callbacks as well as by callers.
 * Progress and results go to a weakly held delegate on the main queue.
 */
#include "recording/gif/gif_generator.h"

#include "platform/dispatch/main_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {
namespace {

// canonicalFilePath is empty for a file that does not exist, hence the steps below. If /tmp/link
// points to /data, a new /tmp/link/out.gif becomes /data/out.gif; if the folder is missing too,
// the plain absolute path is used.
QString canonicalPath(const QUrl& url) {
  const QFileInfo file(url.toLocalFile());
  const QString canonical = file.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  // A file still to be written: its folder's canonical path and its name.
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return QDir(folder).filePath(file.fileName());
  return file.absoluteFilePath();
}

// Cuts the fraction, so 1919.9 becomes 1919. Values an int cannot hold become 0, since converting
// them directly would be undefined behaviour; makeArguments treats 0 as a failure.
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

GIFGenerator::GIFGenerator(const GIFGeneratorOptions& options, FFmpegSessions& sessions)
    : sessions_(sessions),
      asset_(options.inputMP4URL.toLocalFile()),
      gifOutputURL_(options.outputGIFResultURL),
      scale_(std::max(1, options.scale)),
      fps_(std::max(1, options.fps)) {}

// The sides use integer division: 1366 by 768 at scale 4 gives 341 by 192. At scale 1, or without
// a size, the graph holds just the frame rate and the picture keeps its dimensions.
QString GIFGenerator::filterGraph(int fps, int scale, std::optional<QSize> size) {
  fps = std::max(1, fps);
  scale = std::max(1, scale);
  QString graph = QStringLiteral("fps=%1").arg(fps);
  if (scale > 1 && size) {
    graph += QStringLiteral(", scale=%1:%2:flags=lanczos").arg(size->width() / scale).arg(size->height() / scale);
  }
  return graph;
}

// The palette lies beside the GIF, as out.gif.palette.png for out.gif, so conversions with
// different outputs do not overwrite each other's palette.
QUrl GIFGenerator::paletteURL(const QUrl& output) {
  return QUrl::fromLocalFile(canonicalPath(output) + QStringLiteral(".palette.png"));
}

namespace {

// The movie as the first input: read as an MPEG-4/QuickTime file from the
// disk only, whatever its name or content claims (a playlist named .mp4
// would otherwise make ffmpeg read the files it lists).
QStringList movieInput(const QUrl& input) {
  return {QStringLiteral("-f"), QStringLiteral("mov"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
          QStringLiteral("-i"), canonicalPath(input)};
}

}  // namespace

// The split feeds the same reduced frames to both outputs, so the palette is computed from the
// frames the second pass will draw. The update option makes ffmpeg write one plain image instead
// of a numbered series.
QStringList GIFGenerator::paletteArgumentList(const QUrl& input, const QString& graph, const QUrl& palette) {
  // The frames also go to a null output, so that ffmpeg's status lines tell
  // how far the pass has read (the palette itself is written at the end).
  return movieInput(input) + QStringList{QStringLiteral("-filter_complex"),
                                         QStringLiteral("[0:v]") + graph + QStringLiteral(",split[s0][s1];[s0]palettegen[p]"),
                                         QStringLiteral("-map"), QStringLiteral("[p]"), QStringLiteral("-update"),
                                         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
                                         QStringLiteral("-y"), canonicalPath(palette), QStringLiteral("-map"),
                                         QStringLiteral("[s1]"), QStringLiteral("-f"), QStringLiteral("null"),
                                         QStringLiteral("-")};
}

QStringList GIFGenerator::makeArgumentList(const QUrl& input, const QString& graph, const QUrl& palette,
                                           const QUrl& output) {
  // ffmpeg applies input options to the next input alone, so the format and the protocol limit are
  // given again for the palette. Overwriting must be allowed because the output file may already
  // exist.
  return movieInput(input) + QStringList{QStringLiteral("-f"), QStringLiteral("png_pipe"),
                                         QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
                                         QStringLiteral("-i"), canonicalPath(palette), QStringLiteral("-lavfi"),
                                         QStringLiteral("[0:v]") + graph + QStringLiteral("[s1];[s1][1:v]paletteuse"),
                                         QStringLiteral("-f"), QStringLiteral("gif"), QStringLiteral("-y"),
                                         canonicalPath(output)};
}

// Reads the position from a status line: time=00:01:02.50 gives 62.5 seconds. Other log lines, and
// times such as N/A that lack three parts, give none.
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
  // The movie's tracks are loaded just when the picture is scaled, as the graph needs no size
  // otherwise.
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
  const QUrl movie = QUrl::fromLocalFile(asset_.path());
  const QString graph = filterGraph(fps_, scale_, size);
  const QUrl palette = paletteURL(gifOutputURL_);
  {
    // Stored before the first pass starts, because complete may run on another thread as soon as
    // it does. The palette path is kept so the file can be removed however the passes end.
    std::lock_guard lock(stateLock_);
    gifArguments_ = makeArgumentList(movie, graph, palette, gifOutputURL_);
    palettePath_ = palette.toLocalFile();
  }
  run(paletteArgumentList(movie, graph, palette));
}

// Starts one pass and gives it a number for the progress sums. Cancellation is checked before the
// launch and again after it.
void GIFGenerator::run(const QStringList& arguments) {
  bool cancelled = false;
  int pass = 0;
  {
    std::lock_guard lock(stateLock_);
    cancelled = isCancelled_;
    pass = ++pass_;
  }
  // Before the second pass the palette already exists, so it is removed here as well.
  if (cancelled) {
    removePalette();
    report(GIFGeneratorError::cancelled());
    return;
  }
  std::weak_ptr<GIFGenerator> weakSelf = weak_from_this();
  // The completion callback holds the generator strongly, which keeps it alive until ffmpeg is
  // done; the log callback holds it weakly.
  auto session = sessions_.executeWithArgumentsAsync(
      arguments, [self = shared_from_this()](const FFmpegSessionPtr& finished) { self->complete(finished); },
      [weakSelf, pass](const FFmpegLog& log) {
        auto self = weakSelf.lock();
        if (!self || log.message.isEmpty()) return;
        if (const auto time = parseProgressTime(log.message)) self->progress(*time, pass);
      });
  bool cancelledMeanwhile = false;
  {
    std::lock_guard lock(stateLock_);
    ffmpegSession_ = session;
    cancelledMeanwhile = isCancelled_;
  }
  // A cancel that arrived during the launch could not find this session, so it is stopped here.
  if (cancelledMeanwhile && session) FFmpegKit::cancel(session->sessionId());
}

void GIFGenerator::cancel() {
  FFmpegSessionPtr session;
  {
    std::lock_guard lock(stateLock_);
    isCancelled_ = true;
    // Taken out under the lock but cancelled after it is released, since complete needs the same
    // lock. A second call finds no session and does nothing more than set the flag.
    session = std::move(ffmpegSession_);
  }
  if (session) FFmpegKit::cancel(session->sessionId());
}

void GIFGenerator::complete(const FFmpegSessionPtr& session) {
  const std::optional<ReturnCode> code = session ? session->returnCode() : std::nullopt;
  QStringList next;
  if (ReturnCode::isSuccess(code)) {
    std::lock_guard lock(stateLock_);
    next = std::move(gifArguments_);
    // A moved-from list has no guaranteed content. Clearing it ensures that the second pass finds
    // nothing to run and goes on to report the end.
    gifArguments_.clear();
  }
  if (!next.isEmpty()) {
    // The palette is made; the second pass applies it.
    run(next);
    return;
  }
  removePalette();
  if (!code) {
    report(GIFGeneratorError::videoFileIsAbsent());
  } else if (ReturnCode::isSuccess(code)) {
    reportFinished();
  } else if (ReturnCode::isCancel(code)) {
    report(GIFGeneratorError::cancelled());
  } else {
    // A run stopped by cancel may end with an ordinary error code, so the flag decides whether
    // this counts as a cancellation or a failure.
    bool cancelled = false;
    {
      std::lock_guard lock(stateLock_);
      cancelled = isCancelled_;
    }
    report(cancelled ? GIFGeneratorError::cancelled()
                     : GIFGeneratorError::ffmpegError(session->failStackTrace().value_or(QString())));
  }
}

// Taking the path out of the member makes a repeated call harmless, and the file is deleted
// without holding the lock.
void GIFGenerator::removePalette() {
  QString palette;
  {
    std::lock_guard lock(stateLock_);
    palette = std::move(palettePath_);
    palettePath_.clear();
  }
  if (!palette.isEmpty()) QFile::remove(palette);
}

void GIFGenerator::progress(double time, int pass) {
  // The length is read once, here on ffmpeg's thread, never on the main one.
  std::call_once(durationOnce_, [this] { duration_ = asset_.loadDuration().value_or(0); });
  // Both passes read the whole movie: each counts for half of the way.
  double currentTime = time;
  // For a 60 second movie, 30 seconds into the first pass reports 15 and the same point in the
  // second reports 45. With an unknown length the raw time is passed on, next to a duration of 0.
  if (duration_ > 0) currentTime = (pass > 1 ? duration_ : 0.0) / 2 + std::min(time, duration_) / 2;
  MainQueue::async([delegate = delegate_, currentTime, duration = duration_] {
    if (auto target = delegate.lock()) target->gifGeneratorDidUpdateProgress(currentTime, duration);
  });
}

// Callers may be on ffmpeg's thread, so the delegate is reached through the main queue. If it is
// gone by then, the report is dropped.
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
