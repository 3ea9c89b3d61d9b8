/*
 * Checks the arithmetic behind dragging the knobs of a selection frame. A tracker turns mouse
 * positions into steps, and the geometry functions turn a step, a side and the current frame into
 * a proposed frame. Coordinates have y pointing up, so the bottom edge of a rectangle is at its y
 * and the top edge at y + height.
 */
#include "capture/knob_drag_geometry.h"
#include "capture/resize_side.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(ResizeSideTest, PointIsTheCornerOrEdgeMidpointInYUpCoordinates) {
  const QRectF rect(10, 20, 100, 50);
  const struct {
    ResizeSide side;
    QPointF point;
  } cases[] = {
      {ResizeSide::leftBottom, {10, 20}}, {ResizeSide::rightBottom, {110, 20}}, {ResizeSide::leftTop, {10, 70}},
      {ResizeSide::rightTop, {110, 70}},  {ResizeSide::leftMid, {10, 45}},      {ResizeSide::rightMid, {110, 45}},
      {ResizeSide::topMid, {60, 70}},     {ResizeSide::bottomMid, {60, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(point(c.side, rect), c.point) << static_cast<int>(c.side);
}

TEST(KnobDragGeometryTest, ProposedFrameKeepsTheOppositeEdgeOrCorner) {
  const QRectF frame(100, 100, 200, 100);
  const QPointF drag(10, -30);
  const struct {
    ResizeSide side;
    QRectF rectangle;
    QRectF square;
  } cases[] = {
      {ResizeSide::leftBottom, {110, 70, 190, 130}, {170, 70, 130, 130}},
      {ResizeSide::rightBottom, {100, 70, 210, 130}, {100, 70, 130, 130}},
      {ResizeSide::leftTop, {110, 100, 190, 70}, {230, 100, 70, 70}},
      {ResizeSide::rightTop, {100, 100, 210, 70}, {100, 100, 70, 70}},
      // Mid-edge knobs propose the rectangle result in both modes.
      {ResizeSide::leftMid, {110, 100, 190, 100}, {110, 100, 190, 100}},
      {ResizeSide::rightMid, {100, 100, 210, 100}, {100, 100, 210, 100}},
      {ResizeSide::topMid, {100, 100, 200, 70}, {100, 100, 200, 70}},
      {ResizeSide::bottomMid, {100, 70, 200, 130}, {100, 70, 200, 130}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KnobDragGeometry::proposedFrame(KnobsManagerMode::rectangle, c.side, frame, drag), c.rectangle)
        << static_cast<int>(c.side);
    EXPECT_EQ(KnobDragGeometry::proposedFrame(KnobsManagerMode::square, c.side, frame, drag), c.square)
        << static_cast<int>(c.side);
  }
  // Dragging inwards leaves 190 by 95, so the side is 95 and the origin (300 - 95, 200 - 95).
  EXPECT_EQ(KnobDragGeometry::proposedFrame(KnobsManagerMode::square, ResizeSide::leftBottom, frame, {10, 5}),
            QRectF(205, 105, 95, 95));
  // No minimum size: a drag past the opposite edge gives a negative width.
  EXPECT_EQ(KnobDragGeometry::proposedFrame(KnobsManagerMode::rectangle, ResizeSide::rightMid, frame, {-250, 0}),
            QRectF(100, 100, -50, 100));
}

TEST(KnobDragGeometryTest, KnobsAreCentredOnTheirPointsAndTakeTheirSetsAndCursors) {
  EXPECT_EQ(KnobDragGeometry::knobFrame(ResizeSide::rightTop, QRectF(100, 100, 200, 100)), QRectF(295, 195, 10, 10));
  // The knob is centred on (25, 0), so half of it lies outside the frame.
  EXPECT_EQ(KnobDragGeometry::knobFrame(ResizeSide::bottomMid, QRectF(0, 0, 50, 50)), QRectF(20, -5, 10, 10));

  // Vectors compare in order, so the sequence of the sides is checked as well.
  EXPECT_EQ(KnobDragGeometry::sides(KnobsPositions::eightEdges),
            std::vector<ResizeSide>(allResizeSides.begin(), allResizeSides.end()));
  EXPECT_EQ(KnobDragGeometry::sides(KnobsPositions::fourEdges),
            (std::vector<ResizeSide>{ResizeSide::leftBottom, ResizeSide::rightBottom, ResizeSide::leftTop,
                                     ResizeSide::rightTop}));
  EXPECT_TRUE(KnobDragGeometry::sides(KnobsPositions::floating).empty());

  for (const ResizeSide side : allResizeSides) {
    // Only the corners on the rising diagonal get the other cursor; the mid-edge knobs share that
    // of the falling one.
    const bool rising = side == ResizeSide::leftBottom || side == ResizeSide::rightTop;
    EXPECT_EQ(KnobDragGeometry::cursorType(side),
              rising ? RoundKnobCursorType::bottomToTop : RoundKnobCursorType::topToBottom)
        << static_cast<int>(side);
  }
}

TEST(KnobDragTrackerTest, StepsCarryTheMovementSinceThePreviousEventOnlyDuringADrag) {
  KnobDragTracker tracker;
  EXPECT_FALSE(tracker.mouseDragged({5, 5}));  // no mouse-down yet

  tracker.mouseDown({10, 10});
  const std::optional<QPointF> first = tracker.mouseDragged({13, 6});
  // Measured from (13, 6), not from the mouse-down: 20 - 13 = 7 and 1 - 6 = -5. The steps
  // therefore add up to the whole movement, and a caller can apply each to the current frame.
  const std::optional<QPointF> second = tracker.mouseDragged({20, 1});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, QPointF(3, -4));
  EXPECT_EQ(*second, QPointF(7, -5));
  EXPECT_EQ(*first + *second, QPointF(10, -9));

  // Releasing forgets the position, so the next press does not start with a jump from the old
  // place.
  tracker.mouseUp();
  EXPECT_FALSE(tracker.lastMouseLocation());
  EXPECT_FALSE(tracker.mouseDragged({30, 30}));
}

}  // namespace
}  // namespace kelvo
