// The webcam window: its outline and shape, and how mouse input becomes
// drag steps, "movement completed" and a double click.
#include "recording/webcam/webcam_view.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace kelvo {
namespace {

// Feeds mouse events straight to a view 120 pixels high at (100, 100) and collects what its three
// closures report. The height matters for the expected values, because reported points count y
// from the bottom.
class WebcamViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.setFrame(QRect(100, 100, 120, 120));
    view_.draggableEventClosure = [this](const DraggableEvent& event) { events_.push_back(event); };
    view_.movementCompletedClosure = [this] { ++completed_; };
    view_.doubleClickPerformed = [this] { ++doubleClicks_; };
  }

  void send(QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    // Qt reports no causing button for a move, only the buttons held down.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The second position is the global one, which is the local one plus the window's origin.
    QMouseEvent event(type, local, local + QPointF(100, 100), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and no test has to
    // wait.
    QApplication::sendEvent(&view_, &event);
  }

  WebcamView view_;
  std::vector<DraggableEvent> events_;
  int completed_ = 0;
  int doubleClicks_ = 0;
};

TEST_F(WebcamViewTest, TheOutlineIsACircleOrARoundedRectangleAndTheWindowIsShapedToIt) {
  EXPECT_EQ(view_.layoutType(), WebcamViewLayoutType::circular);
  EXPECT_EQ(view_.cornerRadius(), 60);
  // The point (2, 2) is about 82 away from the centre at (60, 60), well outside the radius of 60.
  EXPECT_FALSE(view_.mask().contains(QPoint(2, 2)));
  EXPECT_TRUE(view_.mask().contains(QPoint(60, 60)));
  view_.setLayoutType(WebcamViewLayoutType::roundedCorners);
  EXPECT_EQ(view_.cornerRadius(), 5);
  // About 76 from the centre, this point was outside the circle too, so finding it inside shows
  // that the mask was made anew.
  EXPECT_TRUE(view_.mask().contains(QPoint(6, 6)));
  EXPECT_TRUE(view_.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(view_.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(WebcamViewTest, ADragSendsStepsThatAddUpWithYUpThenTheEndOfTheMovement) {
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send(QEvent::MouseMove, {15, 8}, Qt::LeftButton);
  send(QEvent::MouseMove, {20, 5}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {20, 5}, Qt::NoButton);
  ASSERT_EQ(events_.size(), 4u);
  // A point 10 below the top edge is 120 - 10 = 110 above the bottom.
  EXPECT_EQ(events_[0], DraggableEvent::mouseDown({10, 110}));
  EXPECT_EQ(events_[1], DraggableEvent::mouseDragged({5, 2}));
  // Measured from the previous move and not from the press: 20 - 15 = 5 across and 8 - 5 = 3 up.
  EXPECT_EQ(events_[2], DraggableEvent::mouseDragged({5, 3}));
  EXPECT_EQ(events_[3], DraggableEvent::mouseUp({20, 115}));
  EXPECT_EQ(completed_, 1);
}

TEST_F(WebcamViewTest, AMoveWithoutAPressSendsNothing) {
  // The event claims a held left button, yet the view saw no press; its own record of the press
  // decides.
  send(QEvent::MouseMove, {15, 8}, Qt::LeftButton);
  EXPECT_TRUE(events_.empty());
}

TEST_F(WebcamViewTest, ADoubleClickCallsBackOnItsSecondPressAndEveryReleaseEndsAMovement) {
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
  // Qt sends this type in place of the second press, so the view has to handle it separately.
  send(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
  EXPECT_EQ(doubleClicks_, 1);
  send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
  EXPECT_EQ(completed_, 2);
}

}  // namespace
}  // namespace kelvo
