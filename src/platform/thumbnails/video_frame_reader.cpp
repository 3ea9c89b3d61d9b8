/*
 * Opens a movie through the FFmpeg libraries loaded at run time and gives its video frames as RGBA
 * images, in sequence or by time. open() builds the State in steps, from file descriptor to
 * demuxer to decoder, and returns a reader only when each step succeeded. nextFrame(), frameAt()
 * and countFrames() share one demuxer position, so a call to one affects what the others find.
 * Nothing here locks, so a reader serves one thread at a time.
 */
#include "platform/thumbnails/video_frame_reader.h"

#include "platform/files/regular_file.h"
#include "platform/thumbnails/video_codec_library.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace kelvo {

namespace {

QString avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  videoCodecs().av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

struct FormatContextCloser {
  // The library's function takes the address of a pointer to set it to null; here that is the
  // parameter, a copy of the one unique_ptr held.
  void operator()(AVFormatContext* context) const { videoCodecs().avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { videoCodecs().avcodec_free_context(&context); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { videoCodecs().av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { videoCodecs().av_frame_free(&frame); }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

Frame makeFrame() { return Frame(videoCodecs().av_frame_alloc()); }

// A frame's time in ticks of the stream's time base. The decoder's best estimate comes first, as
// it also covers frames that carry no time of their own; with neither known the time is 0.
qint64 framePts(const AVFrame& frame) {
  if (frame.best_effort_timestamp != AV_NOPTS_VALUE) return frame.best_effort_timestamp;
  return frame.pts == AV_NOPTS_VALUE ? 0 : frame.pts;
}

}  // namespace

// Everything one open movie holds. Members are destroyed in reverse order, so the decoder goes
// before the demuxer and the demuxer before the file it reads; keep that order when adding
// members.
struct VideoFrameReader::State {
  // The file the demuxer reads, open as long as it is.
  RegularFile::Descriptor file;
  QString quoted;
  FormatContext format;
  CodecContext codec;
  const AVCodec* decoder = nullptr;
  int streamIndex = -1;
  // Calls into the libraries already during construction, so a State may be made only after
  // VideoCodecLibrary::load() succeeded.
  Packet packet{videoCodecs().av_packet_alloc()};
  bool draining = false;
  bool finished = false;
  // frameAt(): the frame last shown, and one decoded past the asked time.
  Frame current;
  Frame lookahead;
  SwsContext* scaler = nullptr;

  ~State() { videoCodecs().sws_freeContext(scaler); }

  // Returns an empty string on success. The stream's parameters must be copied into the context
  // before it is opened, because the decoder is set up from them.
  QString openDecoder() {
    codec.reset(videoCodecs().avcodec_alloc_context3(decoder));
    if (!codec) return QStringLiteral("Can't allocate a decoder");
    int status = videoCodecs().avcodec_parameters_to_context(codec.get(), format->streams[streamIndex]->codecpar);
    if (status >= 0) status = videoCodecs().avcodec_open2(codec.get(), decoder, nullptr);
    if (status < 0) return QStringLiteral("Can't open the decoder of %1: %2").arg(quoted, avErrorText(status));
    return {};
  }

  // One decoded frame, or none at the end (with `error` empty) or on error.
  Frame decode(QString* error) {
    Frame frame = makeFrame();
    if (!frame || !packet) {
      *error = QStringLiteral("Can't allocate decoding buffers");
      return nullptr;
    }
    while (!finished) {
      // The decoder is asked before it is fed, since one packet may yield several frames or none.
      // EAGAIN means that it needs another packet.
      int status = videoCodecs().avcodec_receive_frame(codec.get(), frame.get());
      if (status == 0) return frame;
      if (status == AVERROR_EOF) break;
      if (status != AVERROR(EAGAIN)) {
        *error = QStringLiteral("Can't decode %1: %2").arg(quoted, avErrorText(status));
        return nullptr;
      }
      if (draining) break;
      status = videoCodecs().av_read_frame(format.get(), packet.get());
      if (status == AVERROR_EOF) {
        draining = true;
        // The null packet tells the decoder that no more input comes. It then gives out the frames
        // it still held back, and after them AVERROR_EOF.
        videoCodecs().avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (status < 0) {
        *error = QStringLiteral("Can't read %1: %2").arg(quoted, avErrorText(status));
        return nullptr;
      }
      if (packet->stream_index == streamIndex) {
        status = videoCodecs().avcodec_send_packet(codec.get(), packet.get());
        // A damaged packet is passed over and decoding goes on with the next one.
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_INVALIDDATA) {
          videoCodecs().av_packet_unref(packet.get());
          *error = QStringLiteral("Can't decode %1: %2").arg(quoted, avErrorText(status));
          return nullptr;
        }
      }
      // Packets of other streams, such as sound, are released here too; the packet has to be empty
      // again before the next read.
      videoCodecs().av_packet_unref(packet.get());
    }
    // Remembered, so that later calls report the end at once until rewind() clears it.
    finished = true;
    return nullptr;
  }

  DecodedFrame toImage(const AVFrame& frame) {
    // Width and height stay the same; only the pixel format changes. The context is reused while
    // the frames keep their size and format; otherwise the call frees it and makes a new one, so
    // its result must replace `scaler`.
    scaler = videoCodecs().sws_getCachedContext(scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                  frame.width, frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return {QImage(), QStringLiteral("Can't convert the video frame's pixel format"), false};
    QImage image(frame.width, frame.height, QImage::Format_RGBA8888);
    if (image.isNull()) {
      return {QImage(), QStringLiteral("Can't allocate a %1×%2 image").arg(frame.width).arg(frame.height), false};
    }
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    // The image's own line length is passed on, as rows may be longer than their pixels.
    const int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    videoCodecs().sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, destination, destinationStride);
    return {image, {}, false};
  }

  void rewind(qint64 timestamp) {
    // Seeks to a key frame at or before the timestamp, from which the decoder can work its way
    // forward to it.
    videoCodecs().av_seek_frame(format.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    // Drops frames from the old position, and lets a decoder that was drained at the end accept
    // packets again.
    videoCodecs().avcodec_flush_buffers(codec.get());
    draining = false;
    finished = false;
    current.reset();
    lookahead.reset();
  }
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const QString& path, QString* error) {
  return open(QFile::encodeName(path), error);
}

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const QByteArray& nativePath, QString* error) {
  if (!VideoCodecLibrary::load(error)) return nullptr;
  auto state = std::make_unique<State>();
  state->quoted = QStringLiteral("\"%1\"").arg(QFile::decodeName(nativePath));
  const auto fail = [&](QString text) {
    if (error) *error = std::move(text);
    return nullptr;
  };
  struct stat info {};
  // Checked apart only to give a missing file its own message; other failures of stat are left to
  // the opening below.
  if (::stat(nativePath.constData(), &info) != 0 && errno == ENOENT) {
    return fail(QStringLiteral("The file %1 doesn't exist").arg(state->quoted));
  }
  // Only a regular file: a FIFO named like a movie would block the open.
  auto opened = RegularFile::openDescriptor(nativePath);
  if (const auto* reason = std::get_if<QString>(&opened)) {
    return fail(QStringLiteral("Can't open the video %1: %2").arg(state->quoted, *reason));
  }
  state->file = std::move(std::get<RegularFile::Descriptor>(opened));
  AVFormatContext* rawFormat = nullptr;
  int status = openLibraryFile(&rawFormat, state->file.path().constData());
  if (status < 0) return fail(QStringLiteral("Can't open the video %1: %2").arg(state->quoted, avErrorText(status)));
  // Taken over only after success: a failed avformat_open_input has already freed the context.
  state->format.reset(rawFormat);
  status = videoCodecs().avformat_find_stream_info(state->format.get(), nullptr);
  if (status < 0) {
    return fail(QStringLiteral("Can't read the streams of %1: %2").arg(state->quoted, avErrorText(status)));
  }
  // Also picks the decoder that openDecoder() uses.
  state->streamIndex = videoCodecs().av_find_best_stream(state->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &state->decoder, 0);
  if (state->streamIndex < 0 || state->decoder == nullptr) {
    return fail(QStringLiteral("%1 has no video stream that can be decoded").arg(state->quoted));
  }
  if (const QString failure = state->openDecoder(); !failure.isEmpty()) return fail(failure);
  return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(state)));
}

// The reference is valid as long as the reader lives; open() has made sure that the index names a
// stream.
const AVStream& VideoFrameReader::stream() const { return *state_->format->streams[state_->streamIndex]; }

// The video stream's own length is preferred: 300 ticks of 1001/30000 s become 300300 at timescale
// 30000, or 10.01 s. Otherwise the container's length in microseconds is used, and nullopt when
// neither is known.
std::optional<MediaTime> VideoFrameReader::duration() const {
  const AVStream& videoStream = stream();
  if (videoStream.duration != AV_NOPTS_VALUE && videoStream.duration > 0 && videoStream.time_base.num > 0) {
    // Expressed in ticks of 1/timescale: a time base of n/d is d/n ticks a second.
    const qint64 value = videoStream.duration * videoStream.time_base.num;
    return MediaTime{value, videoStream.time_base.den};
  }
  if (state_->format->duration != AV_NOPTS_VALUE && state_->format->duration > 0) {
    return MediaTime{state_->format->duration, AV_TIME_BASE};
  }
  return std::nullopt;
}

DecodedFrame VideoFrameReader::nextFrame() {
  QString error;
  const Frame frame = state_->decode(&error);
  // No frame and no error text means the end of the stream.
  if (!frame) return {QImage(), error, error.isEmpty()};
  return state_->toImage(*frame);
}

// Gives the frame on show at `time`, the last one that starts at or before it. With frames at 0,
// 100 and 200 and a target of 150, the first two become `current` in turn, 200 is kept as
// `lookahead`, and 100 is returned. A following call for 210 starts from the kept 200 instead of
// losing it.
DecodedFrame VideoFrameReader::frameAt(const MediaTime& time) {
  const AVRational timeBase = stream().time_base;
  const qint64 target = videoCodecs().av_rescale_q(time.value, AVRational{1, static_cast<int>(time.timescale)}, timeBase);
  // Within a few seconds ahead, decoding on is cheaper than seeking.
  const qint64 seekDistance = videoCodecs().av_rescale_q(3, AVRational{1, 1}, timeBase);
  const qint64 position = state_->current ? framePts(*state_->current) : 0;
  // Decoding can't go back, so an earlier target needs a seek. With a time base of 1/90000, so
  // does one more than 270000 ticks ahead.
  if ((state_->current && target < position) || target - position > seekDistance) state_->rewind(target);

  while (true) {
    Frame frame = std::move(state_->lookahead);
    QString error;
    if (!frame) frame = state_->decode(&error);
    if (!frame) {
      // Past the end the last frame stays on show.
      if (state_->current) return state_->toImage(*state_->current);
      return {QImage(), error.isEmpty() ? QStringLiteral("%1 holds no video frame").arg(state_->quoted) : error, false};
    }
    // The first frame is taken even if it starts after the target, so a time before the start
    // still gives a picture.
    if (framePts(*frame) <= target || !state_->current) {
      const bool past = framePts(*frame) > target;
      state_->current = std::move(frame);
      if (past) return state_->toImage(*state_->current);
      continue;
    }
    state_->lookahead = std::move(frame);
    return state_->toImage(*state_->current);
  }
}

// Counts the video stream's packets from the present position onwards, without decoding them.
int VideoFrameReader::countFrames() {
  int count = 0;
  AVPacket* packet = state_->packet.get();
  while (videoCodecs().av_read_frame(state_->format.get(), packet) >= 0) {
    if (packet->stream_index == state_->streamIndex) ++count;
    videoCodecs().av_packet_unref(packet);
  }
  // The demuxer now stands at the end, so decode() gives nothing more until a rewind().
  state_->finished = true;
  return count;
}

}  // namespace kelvo
