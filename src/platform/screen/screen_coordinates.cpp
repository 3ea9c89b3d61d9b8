#include "platform/screen/screen_coordinates.h"

#include <cmath>

namespace kelvo {

ScreenCoordinates ScreenCoordinates::forMainScreen(const QRectF& mainScreenFrameInX11) {
  return ScreenCoordinates(QPointF(mainScreenFrameInX11.x(), mainScreenFrameInX11.y() + mainScreenFrameInX11.height()));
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

QRect ScreenCoordinates::globalToX11Pixels(const QRectF& global) const {
  const QRectF rect = globalToX11(global);
  const int left = static_cast<int>(std::lround(rect.x()));
  const int top = static_cast<int>(std::lround(rect.y()));
  const int right = static_cast<int>(std::lround(rect.x() + rect.width()));
  const int bottom = static_cast<int>(std::lround(rect.y() + rect.height()));
  return {left, top, right - left, bottom - top};
}

bool mouseInRect(QPointF point, const QRectF& rect) {
  return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() > rect.y() &&
         point.y() <= rect.y() + rect.height();
}

}  // namespace kelvo
