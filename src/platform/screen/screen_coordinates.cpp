/*
 * Converts points and rectangles between global, X11 and root-pixel coordinates. Global and X11
 * differ by a flip and shift around origin_ alone, while root pixels also need the screen that
 * holds the shape, found by holderOfX11() or holderOfRoot(). Only the root-pixel conversions read
 * screens_; when it is empty they work at scale 1. Objects are not changed after they are built.
 */
#include "platform/screen/screen_coordinates.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

ScreenCoordinates ScreenCoordinates::forMainScreen(const QRectF& mainScreenFrameInX11) {
  return ScreenCoordinates(QPointF(mainScreenFrameInX11.x(), mainScreenFrameInX11.y() + mainScreenFrameInX11.height()));
}

ScreenCoordinates ScreenCoordinates::forScreens(const QRectF& mainScreenFrameInX11,
                                                const QList<ScaledScreen>& screens) {
  ScreenCoordinates coordinates = forMainScreen(mainScreenFrameInX11);
  // Screens are kept as soon as one is scaled, and then all of them, because an unscaled neighbour
  // must still be found as the holder of what lies on it.
  const bool scaled = std::any_of(screens.begin(), screens.end(), [](const ScaledScreen& screen) {
    return screen.scale > 0 && screen.scale != 1.0;
  });
  if (!scaled) return coordinates;
  for (ScaledScreen screen : screens) {
    // Written as a negation so that NaN also becomes 1; a scale of zero would later be divided by.
    if (!(screen.scale > 0)) screen.scale = 1.0;
    coordinates.screens_.append(screen);
  }
  return coordinates;
}

QPointF ScreenCoordinates::globalToX11(QPointF global) const {
  return {origin_.x() + global.x(), origin_.y() - global.y()};
}

QPointF ScreenCoordinates::x11ToGlobal(QPointF x11) const { return {x11.x() - origin_.x(), origin_.y() - x11.y()}; }

QRectF ScreenCoordinates::globalToX11(const QRectF& global) const {
  // The rectangle's upper edge (maximum global y) becomes its X11 top.
  return {origin_.x() + global.x(), origin_.y() - (global.y() + global.height()), global.width(), global.height()};
}

QRectF ScreenCoordinates::x11ToGlobal(const QRectF& x11) const {
  // The X11 bottom edge (top + height) becomes the global minimum y.
  return {x11.x() - origin_.x(), origin_.y() - (x11.y() + x11.height()), x11.width(), x11.height()};
}

// Rounds the edges, not the size, so rectangles that share an edge still share it afterwards. With
// x 0.4 and width 10.2 the edges 0.4 and 10.6 become 0 and 11, giving width 11, where rounding the
// width alone would give 10.
QRect ScreenCoordinates::globalToX11Pixels(const QRectF& global) const {
  const QRectF rect = globalToX11(global);
  const int left = static_cast<int>(std::lround(rect.x()));
  const int top = static_cast<int>(std::lround(rect.y()));
  const int right = static_cast<int>(std::lround(rect.x() + rect.width()));
  const int bottom = static_cast<int>(std::lround(rect.y() + rect.height()));
  return {left, top, right - left, bottom - top};
}

namespace {

double overlap(const QRectF& a, const QRectF& b) {
  const QRectF common = a.intersected(b);
  return common.isEmpty() ? 0.0 : common.width() * common.height();
}

// A screen's root pixels: its top-left corner stays, its size is scaled.
QRectF rootArea(const ScreenCoordinates::ScaledScreen& screen) {
  return {QPointF(screen.geometry.topLeft()), QSizeF(screen.geometry.size()) * screen.scale};
}

// Half-open, as pixels are: the right and lower edges belong to the next
// screen.
bool holds(const QRectF& area, QPointF point) {
  return point.x() >= area.x() && point.x() < area.x() + area.width() && point.y() >= area.y() &&
         point.y() < area.y() + area.height();
}

}  // namespace

// The largest overlap wins; on a tie the earlier screen stays, since only a strictly larger value
// replaces it. Touching no screen leaves the result null. The pointer refers into screens_ and
// lives no longer than that list.
const ScreenCoordinates::ScaledScreen* ScreenCoordinates::holderOfX11(const QRectF& x11) const {
  const ScaledScreen* holder = nullptr;
  double most = 0;
  for (const ScaledScreen& screen : screens_) {
    // A rectangle without area (a point) is held by the screen it lies in.
    const double common = x11.isEmpty() ? (holds(QRectF(screen.geometry), x11.topLeft()) ? 1.0 : 0.0)
                                        : overlap(x11, QRectF(screen.geometry));
    if (common > most) {
      most = common;
      holder = &screen;
    }
  }
  return holder;
}

// As holderOfX11(), but measured against each screen's scaled area, since a root position can lie
// beyond the screen's smaller X11 rectangle.
const ScreenCoordinates::ScaledScreen* ScreenCoordinates::holderOfRoot(const QRectF& root) const {
  const ScaledScreen* holder = nullptr;
  double most = 0;
  for (const ScaledScreen& screen : screens_) {
    const QRectF area = rootArea(screen);
    const double common = root.isEmpty() ? (holds(area, root.topLeft()) ? 1.0 : 0.0) : overlap(root, area);
    if (common > most) {
      most = common;
      holder = &screen;
    }
  }
  return holder;
}

// Scales distances from the holder's top-left corner and rounds the edges. On a screen at (1920,
// 0) with ratio 2, the X11 rectangle (2020, 50, 100, 100) has its left edge at 1920 + 100 * 2 =
// 2120 and its right edge at 1920 + 200 * 2 = 2320, and becomes (2120, 100, 200, 200).
QRect ScreenCoordinates::x11ToRootPixels(const QRectF& x11) const {
  const ScaledScreen* holder = holderOfX11(x11);
  const QPointF origin = holder ? QPointF(holder->geometry.topLeft()) : QPointF();
  const double scale = holder ? holder->scale : 1.0;
  const auto pixel = [](double value) { return static_cast<int>(std::lround(value)); };
  const int left = pixel(origin.x() + (x11.x() - origin.x()) * scale);
  const int top = pixel(origin.y() + (x11.y() - origin.y()) * scale);
  const int right = pixel(origin.x() + (x11.x() + x11.width() - origin.x()) * scale);
  const int bottom = pixel(origin.y() + (x11.y() + x11.height() - origin.y()) * scale);
  return {left, top, right - left, bottom - top};
}

QPointF ScreenCoordinates::rootPixelsToX11(QPointF root) const {
  // A rectangle without size makes holderOfRoot() test which screen contains the point, not an
  // overlap.
  const ScaledScreen* holder = holderOfRoot(QRectF(root, QSizeF()));
  if (!holder) return root;
  const QPointF origin(holder->geometry.topLeft());
  // Undoes the scaling: root (2120, 100) on that same screen gives 1920 + 200 / 2 = 2020 and 100 /
  // 2 = 50.
  return origin + (root - origin) / holder->scale;
}

QRectF ScreenCoordinates::rootPixelsToX11(const QRectF& root) const {
  const ScaledScreen* holder = holderOfRoot(root);
  if (!holder) return root;
  const QPointF origin(holder->geometry.topLeft());
  return {origin + (root.topLeft() - origin) / holder->scale, root.size() / holder->scale};
}

// The y test is open below and closed above because of the flip. On a main screen 1024 high, X11
// rows 0 and 1023 are global y 1024 and 1, both inside, while y 0 is the first row below it.
bool mouseInRect(QPointF point, const QRectF& rect) {
  return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() > rect.y() &&
         point.y() <= rect.y() + rect.height();
}

}  // namespace kelvo
