/*
 * Works out which sides get knobs, where each knob sits and what frame a drag proposes, all from
 * the arguments alone. The drag tracker holds the one piece of state, the last mouse location, and
 * turns successive locations into movement vectors. Because each vector covers one step, it
 * belongs with the frame left by the previous step, not with the frame at mouse-down.
 */
#include "capture/knob_drag_geometry.h"

#include <algorithm>

namespace kelvo {

std::vector<ResizeSide> KnobDragGeometry::sides(KnobsPositions positions) {
  switch (positions) {
    case KnobsPositions::eightEdges:
      return {allResizeSides.begin(), allResizeSides.end()};
    case KnobsPositions::fourEdges:
      return {ResizeSide::leftBottom, ResizeSide::rightBottom, ResizeSide::leftTop, ResizeSide::rightTop};
    case KnobsPositions::floating:
      return {};
  }
  return {};
}

RoundKnobCursorType KnobDragGeometry::cursorType(ResizeSide side) {
  return side == ResizeSide::leftBottom || side == ResizeSide::rightTop ? RoundKnobCursorType::bottomToTop
                                                                        : RoundKnobCursorType::topToBottom;
}

QRectF KnobDragGeometry::knobFrame(ResizeSide side, const QRectF& resizedFrame) {
  const QPointF centre = point(side, resizedFrame);
  return {centre.x() - knobSize.width() / 2, centre.y() - knobSize.height() / 2, knobSize.width(),
          knobSize.height()};
}

QRectF KnobDragGeometry::proposedFrame(KnobsManagerMode mode, ResizeSide side, const QRectF& frame, QPointF vector) {
  const double x = frame.x();
  const double y = frame.y();
  const double w = frame.width();
  const double h = frame.height();
  const double dx = vector.x();
  const double dy = vector.y();
  QRectF proposed;
  // With y up, frame.y() is the bottom edge, so bottom knobs shift y and take the same dy off the
  // height, which keeps y + h fixed; top knobs change the height alone.
  switch (side) {
    case ResizeSide::leftBottom:
      proposed = {x + dx, y + dy, w - dx, h - dy};
      break;
    case ResizeSide::rightBottom:
      proposed = {x, y + dy, w + dx, h - dy};
      break;
    case ResizeSide::leftTop:
      proposed = {x + dx, y, w - dx, h + dy};
      break;
    case ResizeSide::rightTop:
      proposed = {x, y, w + dx, h + dy};
      break;
    case ResizeSide::leftMid:
      proposed = {x + dx, y, w - dx, h};
      break;
    case ResizeSide::rightMid:
      proposed = {x, y, w + dx, h};
      break;
    case ResizeSide::topMid:
      proposed = {x, y, w, h + dy};
      break;
    case ResizeSide::bottomMid:
      proposed = {x, y + dy, w, h - dy};
      break;
  }
  if (mode == KnobsManagerMode::rectangle) return proposed;

  const double squareSide = std::min(proposed.width(), proposed.height());
  const double maxX = x + w;
  const double maxY = y + h;
  // For rightBottom, frame (0, 0, 100, 80) and vector (10, 20) propose (0, 20, 110, 60); the side
  // is 60 and maxY 80, so the result is (0, 20, 60, 60), its top left still at (0, 80).
  switch (side) {
    case ResizeSide::leftBottom:
      return {maxX - squareSide, maxY - squareSide, squareSide, squareSide};
    case ResizeSide::rightBottom:
      return {proposed.x(), maxY - squareSide, squareSide, squareSide};
    case ResizeSide::leftTop:
      return {maxX - squareSide, proposed.y(), squareSide, squareSide};
    case ResizeSide::rightTop:
      return {proposed.x(), proposed.y(), squareSide, squareSide};
    case ResizeSide::leftMid:
    case ResizeSide::rightMid:
    case ResizeSide::topMid:
    case ResizeSide::bottomMid:
      break;
  }
  return proposed;
}

std::optional<QPointF> KnobDragTracker::mouseDragged(QPointF location) {
  if (!lastMouseLocation_) return std::nullopt;
  const QPointF vector = location - *lastMouseLocation_;
  // Moving the start on keeps steps from being counted twice: a press at (10, 10), then drags to
  // (13, 10) and (15, 12), give (3, 0) and (2, 2).
  lastMouseLocation_ = location;
  return vector;
}

}  // namespace kelvo
