/*
 * Gets a video's first picture as an upright RGB image by opening a VideoFrameReader, decoding one
 * frame and turning it. The QString overload turns the path into the file system's bytes and
 * passes it on. The reader must still be alive when the picture is turned, because the display
 * matrix belongs to its stream.
 */
#include "platform/thumbnails/first_video_frame.h"

#include "platform/thumbnails/video_codec_library.h"
#include "platform/thumbnails/video_frame_reader.h"

#include <QFile>
#include <QTransform>

#include <cmath>

namespace kelvo {

namespace {

VideoFrameResult failure(QString text) { return {QImage(), std::move(text)}; }

// The stream's display matrix applied: a recording marked as turned by 90°
// comes out upright, as players show it.
QImage oriented(const QImage& image, const AVStream& stream) {
  const uint8_t* matrix = nullptr;
  size_t size = 0;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
  if (const AVPacketSideData* data = videoCodecs().av_packet_side_data_get(
          stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX)) {
    matrix = data->data;
    size = data->size;
  }
#else
  matrix = videoCodecs().av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
#endif
  // av_display_rotation_get reads nine 32-bit numbers, 36 bytes, so a shorter block counts as no
  // matrix.
  if (size < 9 * sizeof(int32_t)) matrix = nullptr;
  if (matrix == nullptr) return image;
  const double rotation = videoCodecs().av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(rotation)) return image;
  // av_display_rotation_get gives the counter-clockwise angle that the
  // matrix applies; QTransform::rotate turns clockwise on screen.
  const double clockwise = std::fmod(std::round(-rotation) + 360.0, 360.0);
  // The sum before fmod is positive for angles from -180 to 180: -90 gives 450 and so 90, 90 gives
  // 270, and 0 gives 360 and so 0, which needs no turning.
  if (clockwise == 0.0) return image;
  return image.transformed(QTransform().rotate(clockwise));
}

}  // namespace

VideoFrameResult firstVideoFrame(const QString& path) { return firstVideoFrame(QFile::encodeName(path)); }

VideoFrameResult firstVideoFrame(const QByteArray& nativePath) {
  QString error;
  const auto reader = VideoFrameReader::open(nativePath, &error);
  if (!reader) return failure(error);
  const DecodedFrame frame = reader->nextFrame();
  // The end is tested first because it comes with an empty error text.
  if (frame.atEnd) return failure(QStringLiteral("\"%1\" holds no video frame").arg(QFile::decodeName(nativePath)));
  if (!frame.ok()) return failure(frame.error);
  return {oriented(frame.image.convertToFormat(QImage::Format_RGB888), reader->stream()), {}};
}

}  // namespace kelvo
