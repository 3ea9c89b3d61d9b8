#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

struct AVStream;

namespace kelvo {

// A time of a media file: `value` ticks of 1/`timescale` second.
struct MediaTime {
  qint64 value = 0;
  qint64 timescale = 1;

  double seconds() const { return timescale == 0 ? 0.0 : static_cast<double>(value) / static_cast<double>(timescale); }
  bool operator==(const MediaTime&) const = default;
};

struct DecodedFrame {
  // RGBA pixels of the stream's size; null when there is none.
  QImage image;
  // Empty on success; at the end of the stream `atEnd` is set instead.
  QString error;
  bool atEnd = false;

  bool ok() const { return error.isEmpty() && !atEnd; }
};

// Decodes the best video stream of a file (videos, animated GIFs) with
// libavformat/libavcodec/libswscale: frames one after another, or the frame
// shown at a given time. Blocking; one reader per thread at a time, any
// number of readers at once.
class VideoFrameReader {
 public:
  // None, with `error` set (naming the file), when the file cannot be opened
  // or has no video stream that can be decoded.
  static std::unique_ptr<VideoFrameReader> open(const QString& path, QString* error);
  // The same for a path given as the file system's bytes.
  static std::unique_ptr<VideoFrameReader> open(const QByteArray& nativePath, QString* error);
  ~VideoFrameReader();

  VideoFrameReader(const VideoFrameReader&) = delete;
  VideoFrameReader& operator=(const VideoFrameReader&) = delete;

  // The stream's duration in its own time base (the file's, in
  // microseconds, when the stream gives none); none when unknown.
  std::optional<MediaTime> duration() const;
  const AVStream& stream() const;

  // The next frame in decoding order.
  DecodedFrame nextFrame();
  // The frame shown at `time`: the last frame that starts at or before it;
  // the first frame for earlier times and the last frame for times at or
  // past its start (so the duration itself gives the last frame).
  DecodedFrame frameAt(const MediaTime& time);
  // The number of frames (packets) of the stream, counted by reading the
  // whole file; the reader is then at its end (open another to decode).
  int countFrames();

 private:
  struct State;
  explicit VideoFrameReader(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace kelvo
