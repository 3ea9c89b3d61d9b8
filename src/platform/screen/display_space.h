#pragma once

#include <QRectF>

namespace kelvo {

// The display space: points with the origin at the top-left corner of the
// main screen and y growing downwards. Selection results, rectangle captures
// and window-list frames are given in it; the program's global coordinates
// (screen_coordinates.h) have their origin at the main screen's bottom-left
// corner with y upwards. With H the main screen's height a rectangle converts
// both ways by the same flip:
//
//   (x, y, w, h)  <->  (x, H - (y + h), w, h)
//
// X11 rectangles reach the display space through the global coordinates:
// ScreenCoordinates first, then this flip.
inline QRectF globalToDisplaySpace(const QRectF& global, double mainScreenHeight) {
  return {global.x(), mainScreenHeight - (global.y() + global.height()), global.width(), global.height()};
}

inline QRectF displaySpaceToGlobal(const QRectF& display, double mainScreenHeight) {
  return globalToDisplaySpace(display, mainScreenHeight);
}

}  // namespace kelvo
