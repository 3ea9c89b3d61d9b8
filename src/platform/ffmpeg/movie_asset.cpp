#include "platform/ffmpeg/movie_asset.h"

#include "platform/thumbnails/video_codec_library.h"

#include <memory>

namespace kelvo {
namespace {

struct InputCloser {
  void operator()(AVFormatContext* context) const { videoCodecs().avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

QString averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  videoCodecs().av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

std::variant<Input, MovieAssetError> open(const QString& path, bool findStreamInfo) {
  QString missing;
  if (!VideoCodecLibrary::load(&missing)) return MovieAssetError{missing};
  AVFormatContext* raw = nullptr;
  const QByteArray file = path.toUtf8();
  const int opened = videoCodecs().avformat_open_input(&raw, file.constData(), nullptr, nullptr);
  if (opened < 0) return MovieAssetError{averror(opened)};
  Input input(raw);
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
    tracks.push_back(track);
  }
  return tracks;
}

std::optional<double> MovieAsset::loadDuration() const {
  // The container's header tells the length; no frames need decoding.
  auto opened = open(path_, false);
  if (!std::holds_alternative<Input>(opened)) return std::nullopt;
  const Input& input = std::get<Input>(opened);
  if (input->duration == AV_NOPTS_VALUE || input->duration < 0) return std::nullopt;
  return double(input->duration) / AV_TIME_BASE;
}

}  // namespace kelvo
