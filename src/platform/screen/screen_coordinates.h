#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace kelvo {

// THE conversion between the two screen spaces of the program. Every window
// placement and every rectangle that crosses between the program's logic and
// the X server goes through it.
//
//   global coordinates   the program's space: origin at the bottom-left corner
//                        of the main screen, x to the right, y upwards;
//   X11 coordinates      the root window's space as Qt reports it (QScreen,
//                        QWidget::geometry, QCursor::pos): origin at the top
//                        left of the root window, y downwards. Units are
//                        device-independent pixels, which are the root
//                        window's pixels whenever the scale factor is 1.
//
// Both spaces use the same unit, so the conversion is a vertical flip about
// the main screen's lower edge plus a shift. With the main screen at X11
// (mx, my) and of height mh, the global origin sits at X11 (mx, my + mh) and
//
//   point  global (x, y)        <->  X11 (mx + x, my + mh - y)
//   rect   global (x, y, w, h)  <->  X11 (mx + x, my + mh - y - h, w, h)
//
// With the main screen at X11 (0, 0) this is (x, mh - y - h, w, h).
//
// Root pixels. Where a screen is scaled (Xft.dpi, QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS) the X11 coordinates are not the root window's
// pixels: Qt keeps each screen's top-left corner where it lies in root
// pixels and divides only the distances inside the screen by its device
// pixel ratio. A 1280 x 1024 monitor at root (1920, 0) with ratio 2 is the
// X11 rectangle (1920, 0, 640, 512), whatever the other screens' ratios. A
// point of screen S (X11 geometry G, ratio s) therefore lies at the root pixel
//
//   G.topLeft + (point - G.topLeft) * s
//
// and a rectangle converts through the one screen that holds it (the one it
// overlaps most), never through one factor for the whole desktop.
//
// Points follow pixel rows the way the program's mouse locations do: the top
// pixel row of the main screen (X11 y = my) is global y = mh and its bottom
// row (X11 y = my + mh - 1) is global y = 1. mouseInRect() below is the
// containment test that matches it.
class ScreenCoordinates {
 public:
  // A screen as the pixel conversion sees it.
  struct ScaledScreen {
    // X11 coordinates (Qt's device-independent pixels).
    QRect geometry;
    // Device pixels per X11 unit.
    double scale = 1.0;

    friend bool operator==(const ScaledScreen&, const ScaledScreen&) = default;
  };

  // The global origin at X11 (0, 0): a flip about y = 0. Only meaningful
  // without screens; providers always build the conversion from their main
  // screen.
  ScreenCoordinates() = default;
  // `originInX11`: where the global origin (the main screen's bottom-left
  // corner) lies in X11 coordinates.
  explicit ScreenCoordinates(QPointF originInX11) : origin_(originInX11) {}
  // The conversion whose main screen has `mainScreenFrameInX11`.
  static ScreenCoordinates forMainScreen(const QRectF& mainScreenFrameInX11);
  // The same, knowing every screen's X11 geometry and scale for the pixel
  // conversions. When every scale is 1 the screens are not kept: X11
  // coordinates are root pixels then, and the conversion equals
  // forMainScreen's.
  static ScreenCoordinates forScreens(const QRectF& mainScreenFrameInX11, const QList<ScaledScreen>& screens);

  QPointF originInX11() const { return origin_; }

  QPointF globalToX11(QPointF global) const;
  QPointF x11ToGlobal(QPointF x11) const;
  QRectF globalToX11(const QRectF& global) const;
  QRectF x11ToGlobal(const QRectF& x11) const;

  // For placing a window: the global rectangle in whole X11 pixels, each edge
  // rounded to the nearest pixel, ready for QWidget::setGeometry.
  QRect globalToX11Pixels(const QRectF& global) const;

  // Root-window pixels (device pixels, what the X server grabs and reports
  // for the pointer) of an X11 or global rectangle: through the screen that
  // holds it, each edge rounded to the nearest pixel. A rectangle on no
  // known screen converts at scale 1.
  QRect x11ToRootPixels(const QRectF& x11) const;
  QRect globalToRootPixels(const QRectF& global) const { return x11ToRootPixels(globalToX11(global)); }
  // The X11 point of a root pixel position: through the screen whose pixels
  // contain it; at scale 1 off every known screen.
  QPointF rootPixelsToX11(QPointF root) const;
  // The X11 rectangle of a root-pixel rectangle, through the screen whose
  // pixels it overlaps most.
  QRectF rootPixelsToX11(const QRectF& root) const;

  friend bool operator==(const ScreenCoordinates&, const ScreenCoordinates&) = default;

 private:
  // The scaled screens that hold a rectangle or a point; null when none.
  const ScaledScreen* holderOfX11(const QRectF& x11) const;
  const ScaledScreen* holderOfRoot(const QRectF& root) const;

  QPointF origin_;
  // Empty when no screen is scaled.
  QList<ScaledScreen> screens_;
};

// Whether the mouse point lies in the rectangle, both in global coordinates:
// the left and upper edges are inside, the right and lower edges outside
// (minX <= x < maxX and minY < y <= maxY). Adjacent rectangles therefore
// never both contain a point, and every pixel of a screen maps to a point
// inside that screen's frame.
bool mouseInRect(QPointF point, const QRectF& rect);

}  // namespace kelvo
