/*
 * Maps a resize handle to its corner or edge midpoint on a rectangle.
 */
#include "capture/resize_side.h"

namespace kelvo {

QPointF point(ResizeSide side, const QRectF& rect) {
  // For a rectangle at (10, 20) sized 100 by 50, leftTop gives (10, 70) and rightMid gives (110,
  // 45).
  const double minX = rect.x();
  const double maxX = rect.x() + rect.width();
  const double midX = rect.x() + rect.width() / 2;
  const double minY = rect.y();
  const double maxY = rect.y() + rect.height();
  const double midY = rect.y() + rect.height() / 2;
  switch (side) {
    case ResizeSide::leftBottom:
      return {minX, minY};
    case ResizeSide::rightBottom:
      return {maxX, minY};
    case ResizeSide::leftTop:
      return {minX, maxY};
    case ResizeSide::rightTop:
      return {maxX, maxY};
    case ResizeSide::leftMid:
      return {minX, midY};
    case ResizeSide::rightMid:
      return {maxX, midY};
    case ResizeSide::topMid:
      return {midX, maxY};
    case ResizeSide::bottomMid:
      return {midX, minY};
  }
  // Reached only by a value outside the enumeration, which gives (0, 0).
  return {};
}

}  // namespace kelvo
