/*
 * Builds the program's screen list from the X11 layout. arrangeScreens() picks the main screen,
 * derives the conversion from it, and only then passes each monitor through toGlobal(), which
 * needs that conversion. No monitors give an empty list and a default conversion.
 */
#include "platform/screen/screen_arrangement.h"

#include <algorithm>

namespace kelvo {

namespace {

// Points per inch of the global coordinates.
constexpr double kPointsPerInch = 72.0;

Screen toGlobal(const X11Screen& source, const ScreenCoordinates& coordinates) {
  Screen screen;
  screen.id = source.id;
  screen.name = source.name.isEmpty() ? source.id : source.name;
  screen.frame = coordinates.x11ToGlobal(QRectF(source.geometry));
  // A monitor without a reported work area counts as wholly usable.
  screen.visibleFrame =
      coordinates.x11ToGlobal(QRectF(source.availableGeometry.isEmpty() ? source.geometry : source.availableGeometry));
  // A ratio of zero or less becomes 1, the same rule forScreens() applies, so frames and pixel
  // conversions agree.
  screen.backingScaleFactor = source.devicePixelRatio > 0 ? source.devicePixelRatio : 1.0;
  screen.physicalSize = source.physicalSize;
  const double dpi = kPointsPerInch * screen.backingScaleFactor;
  screen.resolution = QSizeF(dpi, dpi);
  return screen;
}

}  // namespace

ScreenArrangement arrangeScreens(const QList<X11Screen>& x11Screens) {
  ScreenArrangement arrangement;
  if (x11Screens.isEmpty()) return arrangement;

  const auto primary = std::find_if(x11Screens.begin(), x11Screens.end(), [](const X11Screen& s) { return s.primary; });
  // With monitors A, B (primary) and C the index is 1, and the result is ordered B, A, C.
  const qsizetype mainIndex = primary == x11Screens.end() ? 0 : primary - x11Screens.begin();
  QList<ScreenCoordinates::ScaledScreen> scaled;
  scaled.reserve(x11Screens.size());
  for (const X11Screen& screen : x11Screens) scaled.append({screen.geometry, screen.devicePixelRatio});
  arrangement.coordinates = ScreenCoordinates::forScreens(QRectF(x11Screens[mainIndex].geometry), scaled);

  arrangement.screens.reserve(x11Screens.size());
  arrangement.screens.append(toGlobal(x11Screens[mainIndex], arrangement.coordinates));
  for (qsizetype i = 0; i < x11Screens.size(); ++i) {
    if (i != mainIndex) arrangement.screens.append(toGlobal(x11Screens[i], arrangement.coordinates));
  }
  return arrangement;
}

}  // namespace kelvo
