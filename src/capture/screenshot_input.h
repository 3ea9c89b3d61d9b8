#pragma once

#include "core/input_settings.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_grabber.h"

#include <QRectF>
#include <QSizeF>

#include <cmath>

namespace kelvo {

// One capture of a selection, as the capture session describes it.
struct ScreenshotInput {
  // The selection in global coordinates (origin at the main screen's
  // bottom-left corner, y up).
  QRectF originalFrame;
  // The same rectangle in the display space (display_space.h).
  QRectF quartzConvertedFrame;
  DisplayID mainScreenID = 0;
  // The display that holds the selection.
  DisplayID screenId = 0;
  double screenScaleFactor = 1.0;
  // The downscale factor of the screenshot size (screenshotScale()).
  int scale = 1;
  // The screen's resolution for that scale, dots per inch.
  QSizeF dpi;
};

// The screenshot size rule: "large" keeps every device pixel (1); the
// regular size keeps one pixel per point, dividing by the screen's scale
// factor truncated to a whole number (1 on plain X11).
inline int screenshotScale(ScreenshotSize size, const Screen& screen) {
  if (size == ScreenshotSize::large) return 1;
  return std::max(1, static_cast<int>(std::trunc(screen.backingScaleFactor)));
}

}  // namespace kelvo
