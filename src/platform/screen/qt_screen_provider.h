#pragma once

#include "platform/screen/screen_arrangement.h"
#include "platform/screen/screen_provider.h"

namespace kelvo {

// The X server's monitors as Qt's xcb platform reports them: one QScreen per
// RandR monitor, with its geometry, work area, device pixel ratio and
// physical size, and the pointer from QCursor::pos(). Every call reads the
// current state, so screens plugged in or rearranged show at the next call.
//
// Main thread only. Without a QGuiApplication there are no screens and the
// mouse is at the origin.
class QtScreenProvider final : public ScreenProvider {
 public:
  QList<Screen> screens() const override;
  QPointF mouseLocation() const override;
  ScreenCoordinates coordinates() const override;

  // The monitors in X11 coordinates, in Qt's order.
  static QList<X11Screen> x11Screens();
};

}  // namespace kelvo
