#include "platform/thumbnails/first_video_frame.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace kelvo {

namespace {

QString avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

struct FormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScaleContextFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleContextFreer>;

VideoFrameResult failure(QString text) { return {QImage(), std::move(text)}; }

// The decoded frame as a QImage of its own (deep) pixels.
VideoFrameResult toImage(const AVFrame& frame) {
  ScaleContext scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                     frame.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return failure(QStringLiteral("Can't convert the video frame's pixel format"));
  QImage image(frame.width, frame.height, QImage::Format_RGB888);
  if (image.isNull()) return failure(QStringLiteral("Can't allocate a %1×%2 image").arg(frame.width).arg(frame.height));
  uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, destinationStride);
  return {image, {}};
}

// The stream's display matrix applied: a recording marked as turned by 90°
// comes out upright, as players show it.
QImage oriented(const QImage& image, const AVStream& stream) {
  const uint8_t* matrix = nullptr;
  size_t size = 0;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
  if (const AVPacketSideData* data = av_packet_side_data_get(
          stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX)) {
    matrix = data->data;
    size = data->size;
  }
#else
  matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
#endif
  if (size < 9 * sizeof(int32_t)) matrix = nullptr;
  if (matrix == nullptr) return image;
  const double rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(rotation)) return image;
  // av_display_rotation_get gives the counter-clockwise angle that the
  // matrix applies; QTransform::rotate turns clockwise on screen.
  const double clockwise = std::fmod(std::round(-rotation) + 360.0, 360.0);
  if (clockwise == 0.0) return image;
  return image.transformed(QTransform().rotate(clockwise));
}

}  // namespace

VideoFrameResult firstVideoFrame(const QString& path) {
  const QString quoted = QStringLiteral("\"%1\"").arg(path);
  if (!QFile::exists(path)) return failure(QStringLiteral("The file %1 doesn't exist").arg(quoted));

  const QByteArray encodedPath = QFile::encodeName(path);
  AVFormatContext* rawFormat = nullptr;
  int status = avformat_open_input(&rawFormat, encodedPath.constData(), nullptr, nullptr);
  if (status < 0) return failure(QStringLiteral("Can't open the video %1: %2").arg(quoted, avErrorText(status)));
  const FormatContext format(rawFormat);

  status = avformat_find_stream_info(format.get(), nullptr);
  if (status < 0) return failure(QStringLiteral("Can't read the streams of %1: %2").arg(quoted, avErrorText(status)));

  const AVCodec* decoder = nullptr;
  const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (streamIndex < 0 || decoder == nullptr) {
    return failure(QStringLiteral("%1 has no video stream that can be decoded").arg(quoted));
  }
  const AVStream& stream = *format->streams[streamIndex];

  CodecContext codec(avcodec_alloc_context3(decoder));
  if (!codec) return failure(QStringLiteral("Can't allocate a decoder"));
  status = avcodec_parameters_to_context(codec.get(), stream.codecpar);
  if (status >= 0) status = avcodec_open2(codec.get(), decoder, nullptr);
  if (status < 0) return failure(QStringLiteral("Can't open the decoder of %1: %2").arg(quoted, avErrorText(status)));

  const Packet packet(av_packet_alloc());
  const Frame frame(av_frame_alloc());
  if (!packet || !frame) return failure(QStringLiteral("Can't allocate decoding buffers"));

  // Feed the stream's packets until the decoder hands out its first picture;
  // at the end of the file, drain what the decoder still holds.
  bool draining = false;
  while (true) {
    status = avcodec_receive_frame(codec.get(), frame.get());
    if (status == 0) break;
    if (status != AVERROR(EAGAIN)) {
      return failure(status == AVERROR_EOF ? QStringLiteral("%1 holds no video frame").arg(quoted)
                                           : QStringLiteral("Can't decode %1: %2").arg(quoted, avErrorText(status)));
    }
    if (draining) return failure(QStringLiteral("%1 holds no video frame").arg(quoted));

    status = av_read_frame(format.get(), packet.get());
    if (status == AVERROR_EOF) {
      draining = true;
      avcodec_send_packet(codec.get(), nullptr);
      continue;
    }
    if (status < 0) return failure(QStringLiteral("Can't read %1: %2").arg(quoted, avErrorText(status)));
    if (packet->stream_index == streamIndex) {
      status = avcodec_send_packet(codec.get(), packet.get());
      if (status < 0 && status != AVERROR(EAGAIN)) {
        av_packet_unref(packet.get());
        return failure(QStringLiteral("Can't decode %1: %2").arg(quoted, avErrorText(status)));
      }
    }
    av_packet_unref(packet.get());
  }

  VideoFrameResult result = toImage(*frame);
  if (result.ok()) result.image = oriented(result.image, stream);
  return result;
}

}  // namespace kelvo
