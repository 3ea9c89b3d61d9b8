/*
 * Judges a movie by opening it and decoding one frame, so a file that opens but yields no picture
 * is turned down with a reason.
 */
#include "platform/media/movie_check.h"

#include "platform/thumbnails/video_frame_reader.h"

namespace kelvo {

bool isPlayableMovie(const QString& path, QString* why) {
  QString error;
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(path, &error);
  if (!reader) {
    if (why) *why = error;
    return false;
  }
  const DecodedFrame first = reader->nextFrame();
  if (first.ok()) return true;
  if (why) *why = first.atEnd ? QStringLiteral("%1 holds no video frame").arg(path) : first.error;
  return false;
}

}  // namespace kelvo
