/*
 * Converts points by finding the screen whose native rectangle holds them.
 */
#include "platform/screen/native_pixels.h"

#include <QGuiApplication>
#include <QScreen>

namespace kelvo {

QPoint logicalFromNative(const QPoint& point) {
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect logical = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    const QRect native(logical.topLeft(), (QSizeF(logical.size()) * ratio).toSize());
    // With origin (1920, 0) and ratio 2, (2120, 100) becomes (2020, 50).
    if (native.contains(point)) return logical.topLeft() + (point - logical.topLeft()) / ratio;
  }
  return point;
}

// Each corner is converted by the screen it lies on.
QRect logicalFromNative(const QRect& rect) {
  return QRect(logicalFromNative(rect.topLeft()), logicalFromNative(rect.bottomRight()));
}

}  // namespace kelvo
