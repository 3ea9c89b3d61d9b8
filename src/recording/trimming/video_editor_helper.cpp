/*
 * Gives the trimming editor its starting size in two independent steps. One reads the pixel size
 * of the first video track and yields an error value on failure; the other is plain arithmetic on
 * that size and a screen.
 */
#include "recording/trimming/video_editor_helper.h"

#include "platform/ffmpeg/movie_asset.h"

namespace kelvo {

QString VideoEditorHelper::description(Error error) {
  switch (error) {
    case Error::cantGetCurrentScreen:
      return QStringLiteral("Can't get current screen to calculate video editor size");
    case Error::cantGetVideoAsset:
      return QStringLiteral("Can't obtain video asset to calculate video editor size");
    case Error::cantGetNaturalSize:
      return QStringLiteral("Can't get video size");
  }
  return {};
}

QSizeF VideoEditorHelper::fittedSize(QSizeF size, const Screen& screen) {
  // A scale of zero or less counts as 1, so the division cannot fail.
  const double scale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0;
  size /= scale;
  const double maxWidth = 0.7 * screen.frame.width();
  // On a 1440 x 900 screen of scale 2, a 3840 x 2160 movie is 1920 x 1080 points. The width limit
  // 1008 makes it 1008 x 567, already below the height limit 720.
  if (size.width() > maxWidth && maxWidth > 0) size /= size.width() / maxWidth;
  const double maxHeight = 0.8 * screen.frame.height();
  if (size.height() > maxHeight && maxHeight > 0) size /= size.height() / maxHeight;
  return size;
}

std::variant<QSizeF, VideoEditorHelper::Error> VideoEditorHelper::naturalSize(const QString& moviePath) {
  const auto tracks = MovieAsset(moviePath).loadTracks();
  // A file that cannot be read counts as one without tracks.
  if (const auto* list = std::get_if<std::vector<MovieTrack>>(&tracks)) {
    for (const MovieTrack& track : *list) {
      if (track.mediaType != MovieTrack::MediaType::video) continue;
      if (track.naturalSize.isEmpty()) return Error::cantGetNaturalSize;
      return track.naturalSize;
    }
  }
  return Error::cantGetVideoAsset;
}

}  // namespace kelvo
