#pragma once

#include "core/input_settings.h"
#include "platform/media/media_input_devices.h"
#include "platform/screen/screen.h"

#include <QRectF>
#include <QUrl>

#include <optional>

namespace kelvo {

// The recorded rectangle in points, relative to its screen, in the two
// conventions the recording uses.
struct RecordingRect {
  // Origin at the screen's bottom left, y growing upwards.
  QRectF bottomLeftOrigin;
  // Origin at the screen's top left, y growing downwards: y is the screen's
  // height less the rectangle's top edge. The recorder captures this one.
  QRectF topLeftOrigin;

  // Both from a bottom-left rectangle of a screen `screenHeight` points
  // high.
  static RecordingRect fromBottomLeft(const QRectF& rect, double screenHeight) {
    return {rect, QRectF(rect.x(), screenHeight - (rect.y() + rect.height()), rect.width(), rect.height())};
  }

  friend bool operator==(const RecordingRect&, const RecordingRect&) = default;
};

// Everything one recording needs.
struct RecordingOptions {
  // The movie file to write.
  QUrl destinationURL;
  Screen screen;
  RecordingRect selectionRectangle;
  // The microphone; none for a movie without sound.
  std::optional<MediaInputDevice> audioDevice;
  VideoQuality quality = VideoQuality::high;
  // Whether mouse clicks are highlighted on screen during the recording.
  bool highlightMouseClicks = false;
};

}  // namespace kelvo
