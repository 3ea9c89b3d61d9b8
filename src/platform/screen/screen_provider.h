#pragma once

#include "platform/screen/screen.h"
#include "platform/screen/screen_coordinates.h"

#include <QList>
#include <QPointF>

#include <memory>

namespace kelvo {

// Where the program learns about screens. Code above the platform layer
// holds a ScreenProvider instead of asking Qt, so tests can hand it any
// arrangement (scale 2, gaps, ties, no screen at the origin) through
// FixedScreenProvider.
class ScreenProvider {
 public:
  virtual ~ScreenProvider() = default;

  // The connected screens in the platform's order: the main screen (whose
  // frame starts at the global origin) first, the others after it. Frames in
  // global coordinates.
  virtual QList<Screen> screens() const = 0;
  // The mouse pointer in global coordinates.
  virtual QPointF mouseLocation() const = 0;
  // The conversion between global and X11 coordinates for the current
  // arrangement of the screens.
  virtual ScreenCoordinates coordinates() const = 0;
};

// The provider of the running program: the X server's screens through Qt
// (a QtScreenProvider), shared by every caller.
std::shared_ptr<ScreenProvider> systemScreenProvider();

}  // namespace kelvo
