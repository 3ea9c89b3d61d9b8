#pragma once

#include <QPointF>
#include <QRectF>

namespace kelvo {

// A corner of a rectangle in global coordinates (y upwards); the raw values
// are the codes the capture session works with.
enum class RectCorner {
  minXMinY = 0,  // lower left
  minXMaxY = 1,  // upper left
  maxXMinY = 2,  // lower right
  maxXMaxY = 3,  // upper right
  none = 4,      // the point is none of the four
};

// The corner the point is exactly equal to (both coordinates), checked in the
// order of the codes; RectCorner::none when it is no corner.
RectCorner corner(QPointF point, const QRectF& rect);

// Whether the rectangle's size, each side truncated toward zero to whole
// points, is k·ratioWidth by k·ratioHeight for one whole k. The ratio's
// components must be positive and the rectangle finite; otherwise false.
bool matchesAspectRatio(int ratioWidth, int ratioHeight, const QRectF& rect);

}  // namespace kelvo
