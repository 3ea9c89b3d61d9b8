#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kelvo {

// The first picture of a video file, or why there is none.
struct VideoFrameResult {
  QImage image;
  // Empty on success.
  QString error;

  bool ok() const { return error.isEmpty(); }
};

// Decodes the first frame of the best video stream of the file at `path`
// with libavformat/libavcodec and returns it as an RGB image of the stream's
// size, turned by the stream's display matrix (the recording's preferred
// orientation). Blocking; call it off the main thread. Safe to call from
// several threads at once.
VideoFrameResult firstVideoFrame(const QString& path);
// The same for a path given as the file system's bytes.
VideoFrameResult firstVideoFrame(const QByteArray& nativePath);

}  // namespace kelvo
