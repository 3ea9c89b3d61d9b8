#pragma once

#include <QPoint>
#include <QRect>

namespace kelvo {

// Root-window pixels to Qt's window coordinates: Qt keeps each screen's
// native top left as its origin and divides the rest by that screen's own
// scale. A point on no screen is returned as it is.
QPoint logicalFromNative(const QPoint& point);
QRect logicalFromNative(const QRect& rect);

}  // namespace kelvo
