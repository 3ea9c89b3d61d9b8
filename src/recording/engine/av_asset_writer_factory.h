#pragma once

#include "core/input_settings.h"
#include "platform/media/movie_writer.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kelvo {

// The writer's two streams: H.264 video at the output size, AAC sound.
class AVAssetWriterFactory {
 public:
  AVAssetWriterFactory() = delete;

  // The movie's pixel size for a selection of `width` x `height` points at
  // `scale` pixels per point: a half (medium) or a quarter (low) of the
  // pixels, then fitted into 4096 x 2304 keeping the aspect ratio,
  // truncated.
  static QSize outputVideoSize(int scale, VideoQuality quality, double width, double height);
  // The video stream's settings; none with `error` set when the output size
  // is not positive.
  static std::optional<MovieWriterSettings> makeVideoInput(const QSizeF& size, int scale, VideoQuality quality,
                                                           QString* error);
  // Adds the sound stream: AAC, one channel, 16000 Hz.
  static void makeAudioInput(MovieWriterSettings& settings);
};

}  // namespace kelvo
