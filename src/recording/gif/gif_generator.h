#pragma once

#include "core/localized_error.h"
#include "platform/ffmpeg/ffmpeg_kit.h"
#include "platform/ffmpeg/movie_asset.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

// The input of one GIF attempt.
struct GIFGeneratorOptions {
  QUrl inputMP4URL;
  // Overwritten when present.
  QUrl outputGIFResultURL;
  // Width and height are divided by it; 1 is full size.
  int scale = 1;
  int fps = 16;
};

class GIFGeneratorError final : public LocalizedError {
 public:
  enum class Kind { ffmpegError, videoFileIsAbsent, cantLoadVideoFileTracks, cantLoadTrackDuration, cancelled };

  static GIFGeneratorError ffmpegError(std::optional<QString> text) { return {Kind::ffmpegError, std::move(text)}; }
  static GIFGeneratorError videoFileIsAbsent() { return {Kind::videoFileIsAbsent, {}}; }
  static GIFGeneratorError cantLoadVideoFileTracks() { return {Kind::cantLoadVideoFileTracks, {}}; }
  static GIFGeneratorError cantLoadTrackDuration() { return {Kind::cantLoadTrackDuration, {}}; }
  static GIFGeneratorError cancelled() { return {Kind::cancelled, {}}; }

  Kind kind() const { return kind_; }
  const std::optional<QString>& descriptionText() const { return descriptionText_; }
  QString localizedDescription() const override;

 private:
  GIFGeneratorError(Kind kind, std::optional<QString> text) : kind_(kind), descriptionText_(std::move(text)) {}
  Kind kind_;
  std::optional<QString> descriptionText_;
};

// Told, on the main thread, how one generator's conversion goes.
class GIFGeneratorDelegate {
 public:
  virtual ~GIFGeneratorDelegate() = default;
  virtual void gifGeneratorDidFinish(const QUrl& /*outputURL*/) {}
  virtual void gifGeneratorDidFail(const GIFGeneratorError& /*error*/) {}
  // `duration` is 0 when the movie's length cannot be read.
  virtual void gifGeneratorDidUpdateProgress(double /*currentTime*/, double /*duration*/) {}
};

// Turns one movie into one animated GIF with ffmpeg, in two passes that
// each read the movie once: the first makes the palette of every frame
// (fps=<fps>[, scale=W:H:flags=lanczos],palettegen) into a file beside the
// GIF, the second applies it (paletteuse). One pass that does both holds
// every decoded frame until the palette is known; two keep memory flat
// whatever the length, for the same GIF. The movie is always read as an
// MPEG-4 file from the disk only. Reports exactly one end (finished, failed or cancelled) to its weak
// delegate, with progress from ffmpeg's status lines before it. Used once.
// Nothing here removes a partial file.
class GIFGenerator final : public std::enable_shared_from_this<GIFGenerator> {
 public:
  // ffmpeg runs as a session of `sessions`, which outlives its runs.
  GIFGenerator(const GIFGeneratorOptions& options, FFmpegSessions& sessions);

  void setDelegate(std::weak_ptr<GIFGeneratorDelegate> delegate) { delegate_ = std::move(delegate); }

  // Reads the movie's picture size when scaling, builds the arguments and
  // starts ffmpeg. Blocking while it reads the movie: call it off the main
  // thread. Every failure is reported to the delegate.
  void makeArguments();
  // Starts ffmpeg unless cancelled already (the palette pass; the GIF pass
  // follows it).
  void run(const QStringList& arguments);
  // Any moment, any thread; a running ffmpeg is stopped.
  void cancel();

  const QUrl& gifOutputURL() const { return gifOutputURL_; }
  int scale() const { return scale_; }
  int fps() const { return fps_; }

  // The frames' filters for a frame rate and divisor ("fps=10, scale=960:540:
  // flags=lanczos"); `size` is the movie's picture size, needed only when
  // `scale` is above 1. Both are taken as at least 1.
  static QString filterGraph(int fps, int scale, std::optional<QSize> size);
  // Where the palette of a GIF is kept while it is made: beside it.
  static QUrl paletteURL(const QUrl& output);
  // The first pass: the movie's frames through the graph into the palette.
  static QStringList paletteArgumentList(const QUrl& input, const QString& graph, const QUrl& palette);
  // The second pass: the frames through the graph and the palette into the
  // GIF. Paths are made absolute and canonical (a missing file keeps its
  // absolute path), each one argument.
  static QStringList makeArgumentList(const QUrl& input, const QString& graph, const QUrl& palette, const QUrl& output);
  // The seconds of an ffmpeg status line ("frame= ... time=01:02:03.50 ...");
  // none for any other line or a time of N/A.
  static std::optional<double> parseProgressTime(const QString& message);

 private:
  void report(const GIFGeneratorError& error);
  void reportFinished();
  void complete(const FFmpegSessionPtr& session);
  void progress(double time, int pass);
  void removePalette();

  std::weak_ptr<GIFGeneratorDelegate> delegate_;
  FFmpegSessions& sessions_;
  MovieAsset asset_;
  const QUrl gifOutputURL_;
  const int scale_;
  const int fps_;
  std::mutex stateLock_;
  FFmpegSessionPtr ffmpegSession_;
  bool isCancelled_ = false;
  // The GIF pass, waiting for the palette; the palette file; the pass that
  // runs (1 or 2).
  QStringList gifArguments_;
  QString palettePath_;
  int pass_ = 0;
  // The movie's length, read once on the first status line.
  std::once_flag durationOnce_;
  double duration_ = 0;
};

}  // namespace kelvo
