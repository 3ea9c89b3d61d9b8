#pragma once

#include <QImage>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kelvo {

// What one movie file holds: an H.264 video stream of `width` x `height`
// pixels and, with `audio`, one AAC stream of mono sound at
// `audioSampleRate`.
struct MovieWriterSettings {
  QString path;
  int width = 0;
  int height = 0;
  int frameRate = 30;
  bool audio = false;
  int audioSampleRate = 16000;
};

// Writes an MPEG-4 movie: frames and sound samples are queued by any thread
// and encoded on the writer's own thread, which never waits on the caller.
// Video frames wait in a ring of `ringCapacity` slots; a full ring means the
// encoder has fallen behind (isReadyForMoreMediaData() is false).
//
// The movie is fragmented: every second of it reaches the file as a fragment
// with its own index, so whatever was written before the program was
// killed or the disk ran full plays without the final index.
//
// The video runs at the constant `frameRate`: a frame takes the tick of its
// time, a second frame within one tick is left out and a tick without a
// frame repeats the one before.
//
// Times are microseconds of one clock; the session starts at a time of it,
// which becomes the movie's zero. Each stream's times must increase: a
// sample at or before the last one queued for its stream is refused.
class MovieWriter {
 public:
  static constexpr int ringCapacity = 6;

  // Opens the file and writes the movie's header. Null with `error` set
  // when the file, the encoders or the header cannot be made; nothing is
  // left at `path` then.
  static std::unique_ptr<MovieWriter> create(const MovieWriterSettings& settings, QString* error);
  // The H.264 encoder's settings of a movie at `frameRate`, as names and
  // values of libx264's and libavcodec's options (those of the ffmpeg
  // program's command line too: "-preset fast").
  static QList<QPair<QByteArray, QByteArray>> videoEncoderOptions(int frameRate);
  // Without finish(), the file is closed without its final index and the
  // last second at most: it plays up to there.
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  const MovieWriterSettings& settings() const { return settings_; }

  // Sets the movie's zero; before it every sample is refused.
  void startSession(qint64 timeMicros);
  bool sessionStarted() const { return sessionStarted_.load(); }

  bool isReadyForMoreMediaData() const;
  // Queues a frame (any format and size; it is scaled to the movie's).
  // False when the ring is full, the time does not increase, the session
  // has not started, or the writer has failed or finished.
  bool appendVideo(const QImage& frame, qint64 timeMicros);
  // Queues mono samples at the audio sample rate starting at `timeMicros`.
  // False without an audio stream and in the cases of appendVideo().
  bool appendAudio(std::vector<float> samples, qint64 timeMicros);

  // Encodes what is queued and writes the movie's final index. Blocks until
  // done. Only the first call finishes; later ones return its
  // result. Empty on success, else why it failed: no frame was written, a
  // frame could not be encoded or written, or the index was not written.
  // After a failure the file keeps what reached it.
  QString finish();
  bool isFinished() const { return finished_.load(); }

  // The first error of the encoder thread; empty while all is well.
  QString error() const;
  // Called once, on the encoder thread, with the first error while writing.
  void setErrorHandler(std::function<void(const QString&)> handler);

  int framesWritten() const { return framesWritten_.load(); }

 private:
  struct Impl;
  explicit MovieWriter(const MovieWriterSettings& settings);

  MovieWriterSettings settings_;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> sessionStarted_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> framesWritten_{0};
};

}  // namespace kelvo
