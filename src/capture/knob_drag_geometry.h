#pragma once

#include "capture/resize_side.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace kelvo {

// How a knob drag reshapes the resized view: width and height independently,
// or kept square for the corner knobs.
enum class KnobsManagerMode { rectangle, square };

// Which sides get a knob in the standard sets; `floating` has none, its
// user passes its own sides.
enum class KnobsPositions { eightEdges, fourEdges, floating };

// The hover cursor of a knob: the "resize_view" image for topToBottom,
// "resize_view_inversed" for bottomToTop.
enum class RoundKnobCursorType { topToBottom, bottomToTop };

// The geometry of resize knobs, in y-up view coordinates (origin bottom
// left). Stateless.
class KnobDragGeometry {
 public:
  static constexpr QSizeF knobSize{10, 10};

  static std::vector<ResizeSide> sides(KnobsPositions positions);
  // bottomToTop for leftBottom and rightTop, topToBottom for every other side.
  static RoundKnobCursorType cursorType(ResizeSide side);
  // The knob's frame, centred on the side's point of the resized frame.
  static QRectF knobFrame(ResizeSide side, const QRectF& resizedFrame);
  // The resized view's new frame when the knob of `side` moves by `vector`:
  // the edge or corner opposite the knob stays put. In square mode a corner
  // knob proposes the square of the smaller side anchored at the opposite
  // corner; mid-edge knobs propose the rectangle result. No minimum size or
  // bounds: sizes may become zero or negative.
  static QRectF proposedFrame(KnobsManagerMode mode, ResizeSide side, const QRectF& frame, QPointF vector);
};

// The drag steps of one knob, in window coordinates: each step carries only
// the movement since the previous one, and drags without a preceding
// mouse-down carry nothing.
class KnobDragTracker {
 public:
  void mouseDown(QPointF location) { lastMouseLocation_ = location; }
  // The movement since the last mouse event; none outside a drag.
  std::optional<QPointF> mouseDragged(QPointF location);
  void mouseUp() { lastMouseLocation_.reset(); }

  const std::optional<QPointF>& lastMouseLocation() const { return lastMouseLocation_; }

 private:
  std::optional<QPointF> lastMouseLocation_;
};

}  // namespace kelvo
