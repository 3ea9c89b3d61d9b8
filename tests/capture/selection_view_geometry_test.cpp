#include "capture/mouse_events_monitor.h"
#include "capture/selection_view.h"
#include "platform/screen/fixed_screen_provider.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvo {
namespace {

TEST(SelectionViewGeometryTest, AspectRectangleTakesTheSideWithTheLargerWholeMultiple) {
  struct Case {
    QPointF point;
    QPointF anchor;
    int rw;
    int rh;
    QRectF expected;
  };
  const Case cases[] = {
      // 100 by 10 in 16:9: 10 x 16 <= 100 x 9, the width decides: 96 x 54,
      // beyond the mouse vertically.
      {{200, 110}, {100, 100}, 16, 9, {100, 100, 96, 54}},
      // Towards the lower left of the anchor the rectangle ends at it.
      {{0, 90}, {100, 100}, 16, 9, {4, 46, 96, 54}},
      // Height decides: 10 by 100 in 16:9 gives a height of 99 truncated to 99 / 9 * 9.
      {{110, 200}, {100, 100}, 16, 9, {100, 100, 176, 99}},
      // 9:16 and 1:1.
      {{190, 260}, {100, 100}, 9, 16, {100, 100, 90, 160}},
      {{150.7, 130.2}, {100, 100}, 1, 1, {100, 100, 50, 50}},
      // Less than one multiple: an empty rectangle at the anchor.
      {{110, 105}, {100, 100}, 16, 9, {100, 100, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectionView::aspectRect(c.point, c.anchor, c.rw, c.rh), c.expected)
        << c.point.x() << "," << c.point.y();
  }
}

TEST(SelectionViewGeometryTest, ResizeAnchorIsTheCornerOppositeThePointsQuadrant) {
  const QRectF rect(100, 100, 200, 100);  // centre (200, 150)
  struct Case {
    QPointF point;
    QPointF anchor;
  };
  const Case cases[] = {
      {{100, 100}, {300, 200}},  // bottom-left knob: top right stays
      {{300, 100}, {100, 200}},  // bottom right: top left
      {{300, 200}, {100, 100}},  // top right: bottom left
      {{100, 200}, {300, 100}},  // top left: bottom right
      {{200, 150}, {100, 100}},  // the centre counts as upper right
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionView::resizeAnchor(c.point, rect), c.anchor) << c.point.x();
}

TEST(SelectionViewGeometryTest, BorderRectangleGrowsByOneAndAHalfOnEverySide) {
  EXPECT_EQ(SelectionView::borderRect(QRectF(10, 20, 30, 40)), QRectF(8.5, 18.5, 33, 43));
}

TEST(SelectionViewGeometryTest, SpringStartsAtRestOvershootsOnceAndEndsOnTheTarget) {
  // Damping 20, stiffness 200, mass 1: ζ = 0.707, so the swing settles in
  // about 0.73 s and the animation runs for three quarters of it.
  EXPECT_NEAR(SelectionView::springSettlingDuration(), 0.725, 0.01);
  EXPECT_DOUBLE_EQ(SelectionView::springProgress(0), 0);
  EXPECT_NEAR(SelectionView::springProgress(1), 1, 0.005);
  double peak = 0;
  double previous = 0;
  bool monotonicUntilPeak = true;
  bool pastPeak = false;
  for (int i = 1; i <= 200; ++i) {
    const double value = SelectionView::springProgress(i / 200.0);
    if (!pastPeak && value < previous) pastPeak = true;
    if (!pastPeak && value < previous - 1e-12) monotonicUntilPeak = false;
    peak = std::max(peak, value);
    previous = value;
  }
  EXPECT_TRUE(monotonicUntilPeak);
  // e^(-π) ≈ 4.3 % beyond the target.
  EXPECT_NEAR(peak, 1.043, 0.005);
  // Ease-in: slow at the start.
  EXPECT_LT(SelectionView::springProgress(0.1), 0.05);
}

TEST(MouseEventsMonitorTest, QtMouseEventsMapToTheSevenTypes) {
  struct Case {
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    std::optional<MouseEventType> expected;
  };
  const Case cases[] = {
      {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, MouseEventType::leftMouseDown},
      {QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, MouseEventType::leftMouseDown},
      {QEvent::MouseButtonRelease, Qt::LeftButton, {}, MouseEventType::leftMouseUp},
      {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, MouseEventType::rightMouseDown},
      {QEvent::MouseButtonRelease, Qt::RightButton, {}, MouseEventType::rightMouseUp},
      {QEvent::MouseMove, Qt::NoButton, {}, MouseEventType::mouseMoved},
      {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, MouseEventType::leftMouseDragged},
      {QEvent::MouseMove, Qt::NoButton, Qt::RightButton, MouseEventType::rightMouseDragged},
      {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, std::nullopt},
      {QEvent::Wheel, Qt::NoButton, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MouseEventsMonitor::mouseEventType(c.type, c.button, c.buttons), c.expected) << c.type;
  }
}

TEST(MouseEventsMonitorTest, AnEventSeenByBothMonitorsIsSentOnce) {
  MouseEventsMonitor monitor(std::make_shared<FixedScreenProvider>());
  std::vector<MouseEventType> sent;
  Cancellable subscription = monitor.mouseEventsSubject.sink([&sent](const MouseEvent& e) { sent.push_back(e.type); });
  MouseEvent down{{10, 10}, nullptr, MouseEventType::leftMouseDown, 1.5};
  monitor.handle(down);
  monitor.handle(down);  // the raw copy of the same press
  MouseEvent up{{10, 10}, nullptr, MouseEventType::leftMouseUp, 1.5};
  monitor.handle(up);  // another type at the same time goes through
  down.timestamp = 2.0;
  monitor.handle(down);
  EXPECT_EQ(sent, (std::vector<MouseEventType>{MouseEventType::leftMouseDown, MouseEventType::leftMouseUp,
                                               MouseEventType::leftMouseDown}));
}

TEST(MouseEventsMonitorTest, StopWithoutMonitorsChangesNothing) {
  MouseEventsMonitor monitor(std::make_shared<FixedScreenProvider>());
  monitor.stop();
  EXPECT_FALSE(monitor.hasLocalEventsHandler());
  EXPECT_FALSE(monitor.hasGlobalEventsHandler());
}

}  // namespace
}  // namespace kelvo
