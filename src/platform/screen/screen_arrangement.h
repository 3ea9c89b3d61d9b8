#pragma once

#include "platform/screen/screen.h"
#include "platform/screen/screen_coordinates.h"

#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace kelvo {

// A monitor as the X server lays it out, in X11 coordinates.
struct X11Screen {
  QString id;
  QString name;
  QRect geometry;
  QRect availableGeometry;
  double devicePixelRatio = 1.0;
  // Millimetres; empty or 0 when unknown.
  QSizeF physicalSize;
  bool primary = false;
};

// Screens in global coordinates together with the conversion that put them
// there.
struct ScreenArrangement {
  QList<Screen> screens;
  ScreenCoordinates coordinates;
};

// Turns the X server's layout into the program's: the main screen is the
// first primary monitor (the first monitor when none is primary); it comes
// first, the others follow in their given order, and the global origin is
// its bottom-left corner, so its frame is (0, 0, width, height). Each
// screen's description gets the resolution 72 × its scale factor.
ScreenArrangement arrangeScreens(const QList<X11Screen>& x11Screens);

}  // namespace kelvo
