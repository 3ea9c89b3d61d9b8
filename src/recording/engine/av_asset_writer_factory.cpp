/*
 * Turns a selection in points, a display scale and a quality into the pixel size and stream
 * settings for the movie writer.
 */
#include "recording/engine/av_asset_writer_factory.h"

#include <algorithm>

namespace kelvo {

QSize AVAssetWriterFactory::outputVideoSize(int scale, VideoQuality quality, double width, double height) {
  double w = width * scale;
  double h = height * scale;
  switch (quality) {
    case VideoQuality::low:
      // Each side is divided, so low keeps a sixteenth of the pixel count and medium a quarter.
      w /= 4.0;
      h /= 4.0;
      break;
    case VideoQuality::medium:
      w /= 2.0;
      h /= 2.0;
      break;
    case VideoQuality::high:
      break;
  }
  // The tighter side decides: 3000 x 1000 points at scale 2 give 6000 x 2000, the ratio is about
  // 1.46, and the result is 4096 x 1365.
  const double ratio = std::max(w / 4096.0, h / 2304.0);
  if (ratio > 1) {
    w /= ratio;
    h /= ratio;
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

std::optional<MovieWriterSettings> AVAssetWriterFactory::makeVideoInput(const QSizeF& size, int scale,
                                                                        VideoQuality quality, QString* error) {
  const QSize output = outputVideoSize(scale, quality, size.width(), size.height());
  // Truncation can reach zero for a real selection: 3 points at scale 1 and low quality give 0.75,
  // hence 0.
  if (output.width() < 1 || output.height() < 1) {
    if (error) {
      *error = QStringLiteral("Invalid videoSize: width and height must be > 0. Got: (width: %1, height: %2)")
                   .arg(output.width())
                   .arg(output.height());
    }
    return std::nullopt;
  }
  MovieWriterSettings settings;
  settings.width = output.width();
  settings.height = output.height();
  // The recorder grabs frames at this rate too.
  settings.frameRate = 30;
  return settings;
}

void AVAssetWriterFactory::makeAudioInput(MovieWriterSettings& settings) {
  settings.audio = true;
  settings.audioSampleRate = 16000;
}

}  // namespace kelvo
