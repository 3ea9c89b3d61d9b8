/*
 * Plays a recording's events into the selection window's controller by hand and sends real pointer
 * input through the X server, then reads the result from screen pixels, the view's state and the
 * window's mask. The tests start from the fixture's shown window, whose selection has knobs and
 * partly covers another window of this program. What shows up on screen or comes from injected
 * input is awaited, while state that a controller call sets itself is checked straight after it.
 * The events follow a recording's course, and the mouse circle's flag is set before the start.
 */
#include "capture/selection_window_controller_fixture.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST_F(SelectionWindowControllerTest, ARecordingLocksTheSelectionAndCutsItOutOfTheWindow) {
  // Before: the frozen picture covers the window beneath.
  EXPECT_TRUE(near(rootPixel(root({200, 250})), backdropColor));
  // Before the recording the selection window takes the click itself. The counts of 1 here and 0
  // beneath are the baseline for the clicks below.
  ASSERT_TRUE(test::click(root({200, 250})));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.mouseDowns == 1; }));
  EXPECT_EQ(under_->presses, 0);

  // The selection counted from the top of a screen 1080 high: 1080 - 100 - 300 = 680, while the
  // view counts y from the bottom. The mouse circle test passes an empty rectangle and still finds
  // the selection cut out.
  controller_->screencastWillStart(QRectF(100, 680, 400, 300));
  EXPECT_TRUE(view_->knobs().empty());
  EXPECT_TRUE(window()->ignoresMouseEvents());
  // The recorded area shows what really is there; the rest stays dimmed.
  ASSERT_TRUE(test::waitUntil([&] { return near(rootPixel(root({200, 250})), underColor); }));
  // Both points lie outside the selection, which spans x 100 to 500. Dimming leaves 0.6 of each
  // channel, so (200, 120, 40) becomes (120, 72, 24).
  EXPECT_TRUE(near(rootPixel(root({50, 250})), dimmed()));
  EXPECT_TRUE(near(rootPixel(root({600, 250})), dimmed()));
  // At x 400 the selection is past the window beneath, which ends at x 300. The desktop's own
  // colour is not known here, so the pixel must only differ from the backdrop.
  EXPECT_FALSE(near(rootPixel(root({400, 250})), backdropColor));

  // Clicks go through to the window beneath.
  ASSERT_TRUE(test::click(root({200, 250})));
  ASSERT_TRUE(test::waitUntil([&] { return under_->presses == 1; }));
  EXPECT_EQ(delegate_.mouseDowns, 1);
  // Dragging where a knob was changes nothing.
  ASSERT_TRUE(test::drag(root({500, 400}), root({600, 500})));
  // A click after it reaches the window beneath once the drag was handled.
  ASSERT_TRUE(test::click(root({200, 250})));
  // The count goes from 1 to 2 and not to 3, because the drag began at x 500, beside the window
  // beneath.
  ASSERT_TRUE(test::waitUntil([&] { return under_->presses == 2; }));
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 400, 300));
}

TEST_F(SelectionWindowControllerTest, TheBorderIsOrangeWhileRecordingGreenWhilePausedAndGoesAtTheEnd) {
  // The pixel is at x 501.5, just past the selection's edge at 500, so it shows the dimmed
  // backdrop unless the border is drawn over it.
  EXPECT_TRUE(near(borderPixel(), dimmed()));
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastDidPause();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::systemGreenColor()); }));
  controller_->screencastDidResume();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastDidFinish(screen_, QUrl());
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), dimmed()); }));

  // A failed start and an interruption hide it as well.
  controller_->screencastDidStart();
  // Orange has to be seen first. Otherwise the next wait for the dimmed colour could pass on the
  // pixel left by the finish above.
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastWasInterrupted(QStringLiteral("gone"));
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), dimmed()); }));
  controller_->screencastDidStart();
  controller_->screencastDidFail(QStringLiteral("no"));
  // Checked without waiting, so the failure has to hide the border before the call returns.
  EXPECT_TRUE(view_->highlightedShape().hidden);
}

TEST_F(SelectionWindowControllerTest, TheCountdownLocksTheSelection) {
  controller_->timerBeforeRecordingDidStart(3);
  EXPECT_TRUE(window()->ignoresMouseEvents());
  EXPECT_TRUE(view_->knobs().empty());
  controller_->timerBeforeRecordingDidTick(2);
  controller_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::expired);
  // An expired countdown keeps the lock, and the border stays hidden because screencastDidStart
  // has not come yet.
  EXPECT_TRUE(window()->ignoresMouseEvents());
  EXPECT_TRUE(view_->highlightedShape().hidden);
}

TEST_F(SelectionWindowControllerTest, TheMouseCircleFollowsAHeldButtonDuringARecording) {
  controller_->setNeedHiglightMouseDuringRecording(true);
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  EXPECT_TRUE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  ASSERT_TRUE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());

  // The circle has a radius of 20, so a centre of (200, 250) gives the box (180, 230, 40, 40).
  // There is no layer while no circle is drawn, hence the test for it first.
  const auto circleAt = [&](QPointF centre, const QColor& color) {
    const auto& layer = view_->mouseLayer();
    return layer && layer->path.boundingRect() == QRectF(centre - QPointF(20, 20), QSizeF(40, 40)) &&
           layer->strokeColor == color;
  };
  // Left button over this program's own window beneath: black, following
  // the drag; the circle is part of the window's shape inside the cut-out.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(root({200, 250}).x()),
                             QString::number(root({200, 250}).y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({200, 250}, Qt::black); }));
  // The point (220, 250) is on the ring, 20 right of the centre. The centre itself stays out of
  // the mask, so only the ring is added to the cut-out.
  EXPECT_TRUE(window()->mask().contains(view_->toQt(QPointF(220, 250)).toPoint()));
  EXPECT_FALSE(window()->mask().contains(view_->toQt(QPointF(200, 250)).toPoint()));
  ASSERT_TRUE(test::moveTo(root({250, 200})));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({250, 200}, Qt::black); }));
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return !view_->mouseLayer(); }));
  // This was the ring's right edge at its last place, 250 + 20 = 270. The mask must give it up
  // again with the circle.
  EXPECT_FALSE(window()->mask().contains(view_->toQt(QPointF(270, 200)).toPoint()));

  // Plain moves draw nothing.
  ASSERT_TRUE(test::moveTo(root({400, 300})));
  // A circle that must not appear cannot be awaited, so a wrong one gets a fixed time to show up.
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());

  // Right button over the bare desktop (no window of this program): green.
  // A window manager opens its menu there, which holds the pointer: the
  // circle still follows the button, and Escape closes the menu again.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousedown"), QStringLiteral("3")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({400, 300}, SelectionView::systemGreenColor()); }));
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
  ASSERT_TRUE(test::waitUntil([&] { return !view_->mouseLayer(); }));
  if (!test::pointerIsFree()) ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil(test::pointerIsFree));

  // Pausing stops the monitor; resuming installs it again.
  controller_->screencastDidPause();
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  ASSERT_TRUE(test::click(root({400, 300})));
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());
  controller_->screencastDidResume();
  EXPECT_TRUE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  // A second resume finds the handlers already installed. The press below must still draw its
  // circle, and the finish must still remove them.
  controller_->screencastDidResume();
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({400, 300}, Qt::black); }));
  // The button is still held here, so the circle has to go with the recording and not with the
  // release.
  controller_->screencastDidFinish(screen_, QUrl());
  EXPECT_FALSE(view_->mouseLayer());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  // The pointer belongs to the whole X server, so a button left down would carry over into the
  // next test.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

TEST_F(SelectionWindowControllerTest, WithoutTheFlagNoMonitorIsInstalled) {
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(root({400, 300}).x()),
                             QString::number(root({400, 300}).y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

TEST_F(SelectionWindowControllerTest, AWebcamViewLiesAboveTheFrozenImageAndBelowTheDimming) {
  auto* webcam = new QWidget;
  webcam->setAutoFillBackground(true);
  QPalette palette = webcam->palette();
  palette.setColor(QPalette::Window, QColor(0, 200, 0));
  webcam->setPalette(palette);
  webcam->setGeometry(view_->toQt(QRectF(450, 150, 100, 100)).toRect());  // half in, half out
  controller_->addWebcamView(webcam);
  // As its parent, the view now deletes the webcam widget, so the test does not.
  EXPECT_EQ(webcam->parentWidget(), view_);
  ASSERT_TRUE(test::waitUntil([&] { return near(rootPixel(root({470, 200})), QColor(0, 200, 0)); }));
  // At x 530 the webcam is outside the selection and dimmed, 200 * 0.6 = 120, while at x 470 it
  // keeps its full green over the backdrop.
  EXPECT_TRUE(near(rootPixel(root({530, 200})), QColor(0, 120, 0)));
}

}  // namespace
}  // namespace kelvo
