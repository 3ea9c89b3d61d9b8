/*
 * Finds a screen's dots per inch, preferring the resolution in its description and otherwise
 * dividing the frame's points by the glass's size in inches.
 */
#include "core/screenshot_helper.h"

namespace kelvo {

namespace {
constexpr double kMillimetresPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
}  // namespace

QSizeF ScreenshotHelper::screenDPI(const Screen& screen) const {
  if (screen.resolution) return *screen.resolution;
  return physicalScreenDPI(screen);
}

QSizeF ScreenshotHelper::scaledScreenDPI(const Screen& screen, int scale) const {
  if (!screen.resolution) return physicalScreenDPI(screen);
  if (scale >= 2) return *screen.resolution / scale;
  return *screen.resolution;
}

QSizeF ScreenshotHelper::physicalScreenDPI(const Screen& screen) const {
  const QSizeF points = screen.frame.size();
  const QSizeF millimetres = screen.physicalSize;
  // The millimetres are divisors, so a zero in either one sends both axes to the fallback; 1920
  // points across 508 mm give 1920 × 25.4 / 508 = 96.
  if (points.width() > 0 && points.height() > 0 && millimetres.width() > 0 && millimetres.height() > 0) {
    return {points.width() * kMillimetresPerInch / millimetres.width(),
            points.height() * kMillimetresPerInch / millimetres.height()};
  }
  const double dpi = screen.backingScaleFactor * kPointsPerInch;
  return {dpi, dpi};
}

}  // namespace kelvo
