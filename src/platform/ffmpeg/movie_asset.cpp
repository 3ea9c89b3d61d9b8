/*
 * Reads a movie's tracks, its length and whether it holds video frames, all through libavformat.
 * Each loading method calls open() for an Input of its own, so no demuxer state passes from one
 * call to the next. open() loads the codec library, opens the path as a checked regular file and
 * gives the demuxer the descriptor's path instead of the original name. Failures travel as a
 * MovieAssetError, except in loadDuration(), which turns them into an empty result.
 */
#include "platform/ffmpeg/movie_asset.h"

#include "platform/files/regular_file.h"
#include "platform/thumbnails/video_codec_library.h"

#include <QFile>

#include <memory>

namespace kelvo {
namespace {

struct InputCloser {
  void operator()(AVFormatContext* context) const { videoCodecs().avformat_close_input(&context); }
};
// The opened file with the demuxer that reads it; the descriptor outlives
// the demuxer.
struct Input {
  RegularFile::Descriptor descriptor;
  // Must stay below the descriptor: members are destroyed in reverse order, so the demuxer closes
  // while its file is still open.
  std::unique_ptr<AVFormatContext, InputCloser> context;
  AVFormatContext* operator->() const { return context.get(); }
  AVFormatContext* get() const { return context.get(); }
};

QString averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  videoCodecs().av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

std::variant<Input, MovieAssetError> open(const QString& path, bool findStreamInfo) {
  QString missing;
  // Loading comes first because averror(), InputCloser and the calls below go through
  // videoCodecs().
  if (!VideoCodecLibrary::load(&missing)) return MovieAssetError{missing};
  // Only a regular file: a FIFO named like a movie must not block the open.
  auto descriptor = RegularFile::openDescriptor(QFile::encodeName(path));
  if (auto* reason = std::get_if<QString>(&descriptor)) return MovieAssetError{*reason};
  Input input;
  input.descriptor = std::move(std::get<RegularFile::Descriptor>(descriptor));
  AVFormatContext* raw = nullptr;
  const QByteArray file = input.descriptor.path();
  const int opened = openLibraryFile(&raw, file.constData());
  if (opened < 0) return MovieAssetError{averror(opened)};
  // From here on every return, the failing one below included, closes the demuxer through
  // InputCloser.
  input.context.reset(raw);
  if (findStreamInfo) {
    const int found = videoCodecs().avformat_find_stream_info(input.get(), nullptr);
    if (found < 0) return MovieAssetError{averror(found)};
  }
  return input;
}

}  // namespace

std::variant<std::vector<MovieTrack>, MovieAssetError> MovieAsset::loadTracks() const {
  auto opened = open(path_, true);
  if (auto* error = std::get_if<MovieAssetError>(&opened)) return *error;
  const Input& input = std::get<Input>(opened);
  std::vector<MovieTrack> tracks;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* parameters = input->streams[i]->codecpar;
    MovieTrack track;
    switch (parameters->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        track.mediaType = MovieTrack::MediaType::video;
        track.naturalSize = QSizeF(parameters->width, parameters->height);
        break;
      case AVMEDIA_TYPE_AUDIO: track.mediaType = MovieTrack::MediaType::audio; break;
      default: break;
    }
    // Streams that are neither video nor audio are kept as `other`, so an index in the result is
    // also the stream's index in the file.
    tracks.push_back(track);
  }
  return tracks;
}

std::optional<double> MovieAsset::loadDuration() const {
  // The container's header tells the length; no frames need decoding. A
  // fragmented movie (a recording) has its header written before any
  // frame: its length is then read from its streams.
  for (const bool findStreamInfo : {false, true}) {
    auto opened = open(path_, findStreamInfo);
    if (!std::holds_alternative<Input>(opened)) return std::nullopt;
    const Input& input = std::get<Input>(opened);
    // The demuxer counts in units of 1/AV_TIME_BASE second: 2500000 becomes 2.5. A length of 0
    // counts as known and ends the search in the first pass.
    if (input->duration != AV_NOPTS_VALUE && input->duration >= 0) return double(input->duration) / AV_TIME_BASE;
  }
  return std::nullopt;
}

std::optional<MovieAssetError> MovieAsset::checkHoldsVideoFrame() const {
  auto opened = open(path_, true);
  if (auto* error = std::get_if<MovieAssetError>(&opened)) return *error;
  const Input& input = std::get<Input>(opened);
  const int stream = videoCodecs().av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return MovieAssetError{QStringLiteral("it has no video track")};
  AVPacket* packet = videoCodecs().av_packet_alloc();
  if (!packet) return MovieAssetError{QStringLiteral("out of memory")};
  // The answer starts as the worst case and improves with what is read: a video packet without a
  // duration changes the message, and the first one with a duration clears it and ends the loop. A
  // read error ends the loop just as the end of the file does, so the packets seen until then
  // decide.
  std::optional<MovieAssetError> result = MovieAssetError{QStringLiteral("its video track holds no frame")};
  // Packets come in file order; only the video track's count.
  while (videoCodecs().av_read_frame(input.get(), packet) >= 0) {
    // Both facts are taken before av_packet_unref(), which resets the packet's fields.
    const bool frame = packet->stream_index == stream && packet->size > 0;
    const bool lasts = packet->duration > 0;
    videoCodecs().av_packet_unref(packet);
    if (!frame) continue;
    if (lasts) {
      result.reset();
      break;
    }
    result = MovieAssetError{QStringLiteral("its video frames last no time")};
  }
  videoCodecs().av_packet_free(&packet);
  return result;
}

}  // namespace kelvo
