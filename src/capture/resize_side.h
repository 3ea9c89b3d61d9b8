#pragma once

#include <QPointF>
#include <QRectF>

#include <array>

namespace kelvo {

// The eight handle positions of a resizable rectangle. Geometry here is in
// y-up coordinates (origin bottom left): "bottom" is the rectangle's y(),
// "top" its y() + height().
enum class ResizeSide { leftBottom, rightBottom, leftTop, rightTop, leftMid, rightMid, topMid, bottomMid };

inline constexpr std::array<ResizeSide, 8> allResizeSides{
    ResizeSide::leftBottom, ResizeSide::rightBottom, ResizeSide::leftTop, ResizeSide::rightTop,
    ResizeSide::leftMid,    ResizeSide::rightMid,    ResizeSide::topMid,  ResizeSide::bottomMid,
};

// The corner or edge midpoint of `rect` that the side stands for.
QPointF point(ResizeSide side, const QRectF& rect);

}  // namespace kelvo
