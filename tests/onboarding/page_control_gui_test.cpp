// The page control: the row of dots, what it draws, and how a press, drag
// and release pick a page.
#include "onboarding/page_control.h"

#include "controls/widget_pixels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using testing::colourAt;
using testing::rendered;
using testing::sameColour;

// Builds one mouse event as Qt would report it: a move names no button of its own, and `held` is
// the state after the event, so a release passes none. sendEvent delivers before it returns, which
// lets the tests check the control on the next line and lets the event live on the stack.
void send(PageControl& control, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, control.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&control, &event);
}
void press(PageControl& control, QPointF at) { send(control, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void drag(PageControl& control, QPointF at) { send(control, QEvent::MouseMove, at, Qt::LeftButton); }
void release(PageControl& control, QPointF at) { send(control, QEvent::MouseButtonRelease, at, Qt::NoButton); }

struct PageControlFixture : ::testing::Test {
  PageControlFixture() {
    control.resize(345, 20);
    control.setNumberOfPages(5);
  }
  PageControl control;
};

// Neighbouring centres lie two dot sizes apart and the row is centred, so dot i sits at (i -
// (pages - 1) / 2) * 2 * size from the middle. For four pages of size 7, dot 0 is at -1.5 * 14 =
// -21.
TEST(PageControlGeometry, TheDotsFormOneCentredRowTwoSizesApart) {
  struct Case {
    int pages;
    qreal size;
    std::vector<qreal> centresFromMid;
  };
  const Case cases[] = {
      {5, 7, {-28, -14, 0, 14, 28}},
      {4, 7, {-21, -7, 7, 21}},
      {2, 10, {-10, 10}},
  };
  for (const Case& c : cases) {
    PageControl control;
    // The odd height puts the middle at 10.5, and the odd width at 172.5, so rounding the row to
    // whole pixels would fail the checks below.
    control.resize(345, 21);
    control.setIndicatorSize(c.size);
    control.setNumberOfPages(c.pages);
    for (int i = 0; i < c.pages; ++i) {
      const QRectF frame = control.indicatorFrame(i);
      EXPECT_DOUBLE_EQ(frame.center().x() - 345 / 2.0, c.centresFromMid[i]) << c.pages << " pages, dot " << i;
      EXPECT_DOUBLE_EQ(frame.center().y(), 10.5);
      EXPECT_EQ(frame.size(), QSizeF(c.size, c.size));
    }
  }
}

TEST_F(PageControlFixture, DotsFillTheSelectedPageInTheColourAndTheOthersInTheUnselectedColour) {
  control.setColor(Qt::red);
  control.setUnselectedColor(Qt::blue);
  // Page 1 rather than 0, so the test fails if the drawing ignores the selection and fills the
  // first dot.
  control.setSelectedPage(1);
  const QImage image = rendered(&control);
  EXPECT_FALSE(control.needsToRedrawIndicators()) << "cleared by the drawing";
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(sameColour(colourAt(image, control.indicatorFrame(i).center()), i == 1 ? Qt::red : Qt::blue)) << i;
  }
  // With centres 14 apart, 7 to the right of the first one is midway to the next, which is outside
  // both dots.
  EXPECT_EQ(colourAt(image, {control.indicatorFrame(0).center().x() + 7, 10}).alpha(), 0) << "the gap is clear";
}

// No unselected colour is set here: in this style the other pages are told apart by being hollow,
// and their outline takes the main colour.
TEST_F(PageControlFixture, CirclesOutlineTheOtherPagesInTheSameColour) {
  control.setStyle(PageControl::Style::circle);
  control.setIndicatorSize(12);
  control.setColor(Qt::red);
  control.setSelectedPage(2);
  const QImage image = rendered(&control);
  EXPECT_TRUE(sameColour(colourAt(image, control.indicatorFrame(2).center()), Qt::red)) << "filled";
  const QRectF other = control.indicatorFrame(0);
  EXPECT_EQ(colourAt(image, other.center()).alpha(), 0) << "hollow";
  // The outline: the strongest pixel across the left edge.
  QColor rim(Qt::transparent);
  // Four samples from one pixel outside the edge to two inside, because a smoothed outline may
  // fall across pixels and no single position is sure to hold its strongest part.
  for (qreal x = other.left() - 1; x <= other.left() + 2; x += 1) {
    const QColor here = colourAt(image, {x, other.center().y()});
    if (here.alpha() > rim.alpha()) rim = here;
  }
  // The limits are loose to allow for smoothing: the rim has to be clearly visible and clearly
  // red, not exactly pure red.
  EXPECT_GT(rim.alpha(), 100);
  EXPECT_GT(rim.red(), 200);
  EXPECT_LT(rim.blue(), 60);
}

TEST(PageControlDrawing, OneOrNoPageDrawsNothing) {
  for (const int pages : {0, 1}) {
    PageControl control;
    control.resize(100, 20);
    control.setColor(Qt::red);
    control.setNumberOfPages(pages);
    const QImage image = rendered(&control);
    for (int y = 0; y < image.height(); ++y) {
      // The assertion ends the test at the first pixel that is not clear, instead of reporting
      // thousands of them.
      for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << pages << " at " << x;
    }
    EXPECT_FALSE(control.needsToRedrawIndicators()) << "cleared even without drawing";
  }
}

TEST_F(PageControlFixture, OnlyTheDrawnPropertiesAskForARedraw) {
  control.show();  // a frame change reaches a shown control at once
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  (void)rendered(&control);
  ASSERT_FALSE(control.needsToRedrawIndicators());
  control.setUnselectedColor(Qt::green);
  EXPECT_FALSE(control.needsToRedrawIndicators()) << "the unselected colour alone";
  // Each entry moves a property away from its present value, such as five pages to three, so that
  // a setter which skips equal values would still have something to do.
  const std::vector<std::function<void()>> changes = {
      [&] { control.setColor(Qt::red); },
      [&] { control.setIndicatorSize(8); },
      [&] { control.setStyle(PageControl::Style::circle); },
      [&] { control.setNumberOfPages(3); },
      [&] { control.setSelectedPage(2); },
      [&] { control.resize(200, 20); },
  };
  // The control is rendered before each change to clear the flag; otherwise the flag left by the
  // previous change would let the next one pass.
  for (size_t i = 0; i < changes.size(); ++i) {
    (void)rendered(&control);
    changes[i]();
    EXPECT_TRUE(control.needsToRedrawIndicators()) << "change " << i;
  }
  // Back to dots, since circles outline the other pages in the main colour and would not show the
  // green. Page 0 is selected so that dot 1 is an unselected one.
  control.setStyle(PageControl::Style::dot);
  control.setSelectedPage(0);
  EXPECT_TRUE(sameColour(colourAt(&control, control.indicatorFrame(1).center()), Qt::green))
      << "the next drawing shows the new unselected colour";
}

TEST_F(PageControlFixture, AClickBetweenDotsKeepsTheSelectionAndStillSendsTheAction) {
  QSignalSpy action(&control, &PageControl::triggered);
  control.setSelectedPage(3);
  // Three past the right edge of dot 1 falls in the gap before dot 2, so neither dot is hit.
  const QPointF between(control.indicatorFrame(1).right() + 3, 10);
  press(control, between);
  release(control, between);
  EXPECT_EQ(control.selectedPage(), 3);
  EXPECT_EQ(action.count(), 1);
}

// Selection and action are separate: the page changes during the press and the moves, while the
// signal waits for the release. A listener therefore hears one pick, however many dots the pointer
// crossed.
TEST_F(PageControlFixture, ADragSelectsUnderThePointerAndSendsTheActionOnceAtRelease) {
  QSignalSpy action(&control, &PageControl::triggered);
  press(control, control.indicatorFrame(0).center());
  EXPECT_EQ(control.selectedPage(), 0);
  drag(control, control.indicatorFrame(1).center());
  EXPECT_EQ(control.selectedPage(), 1) << "follows the drag at once";
  drag(control, control.indicatorFrame(2).center());
  EXPECT_EQ(control.selectedPage(), 2);
  EXPECT_EQ(action.count(), 0) << "nothing sent while the button is held";
  release(control, control.indicatorFrame(2).center());
  EXPECT_EQ(control.selectedPage(), 2);
  EXPECT_EQ(action.count(), 1);
}

TEST_F(PageControlFixture, ADisabledControlOrOneWithoutPagesIgnoresTheMouse) {
  QSignalSpy action(&control, &PageControl::triggered);
  control.setEnabled(false);
  press(control, control.indicatorFrame(4).center());
  drag(control, control.indicatorFrame(4).center());
  release(control, control.indicatorFrame(4).center());
  EXPECT_EQ(control.selectedPage(), 0);
  EXPECT_EQ(action.count(), 0);

  control.setEnabled(true);
  control.setNumberOfPages(0);
  // A release alone is enough here, because that is the event on which the action goes out.
  release(control, control.indicatorFrame(0).center());
  EXPECT_EQ(action.count(), 0) << "no pages, no action";
}

}  // namespace
}  // namespace kelvo
