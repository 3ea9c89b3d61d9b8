// The carousel: turning pages in both layout directions, the page control
// over or under the pages, hover, gestures and the slide-in of each page.
#include "onboarding/page_view_controller.h"

#include "onboarding/onboarding_fonts.h"
#include "onboarding/page_view.h"
#include "onboarding/slide_view_controller.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace kelvo {
namespace {

struct RecordingDelegate : PageViewControllerDelegate {
  void didSelectPage(PageViewController&, int index) override { selected.push_back(index); }
  std::vector<int> selected;
};

// The number in each title lets a test tell which slide is shown, also after the list has been
// reversed.
QList<QWidget*> slides(int count) {
  QList<QWidget*> pages;
  const SlideViewControllerFactory factory;
  for (int i = 0; i < count; ++i) {
    pages.append(factory.make(QIcon(), QStringLiteral("Title %1").arg(i), QStringLiteral("Description %1").arg(i)));
  }
  return pages;
}

// Presses and releases on the centre of one dot. The left button is named as the cause of both
// events, but it counts as held only during the press.
void clickDot(PageControl& control, int index) {
  const QPointF at = control.indicatorFrame(index).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, control.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &event);
  }
}

// Sends a horizontal turn as angle delta with no pixel delta and no scroll phase, the way a plain
// notched wheel reports it. Qt counts 120 for one usual notch.
void wheel(QWidget& target, int delta) {
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(delta, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &event);
}

class PageViewControllerTest : public ::testing::Test {
 protected:
  // The layout direction belongs to the whole application, so a right-to-left test would otherwise
  // change the tests that run after it.
  void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

  // The direction is set before the carousel is made and filled, because the order of the pages
  // and the starting index depend on it.
  PageViewController& carousel(int pages, Qt::LayoutDirection direction = Qt::LeftToRight) {
    QApplication::setLayoutDirection(direction);
    carousel_ = std::make_unique<PageViewController>();
    carousel_->resize(345, 244);
    carousel_->setViewControllers(slides(pages));
    // Attached after the pages are set, so the recorded list covers what the test does itself and
    // not the filling of the carousel.
    carousel_->setDelegate(&delegate);
    return *carousel_;
  }

  // Declared before carousel_, so that the carousel, which was given its address, is destroyed
  // first.
  RecordingDelegate delegate;
  std::unique_ptr<PageViewController> carousel_;
};

// The page must be a SlideViewController; the cast result is used without a null check.
QString titleOf(QWidget* page) { return qobject_cast<SlideViewController*>(page)->pageView()->titleView()->text(); }

TEST_F(PageViewControllerTest, TheDotsExistFromCreationAndScrollingNeedsTwoPages) {
  PageViewController& view = carousel(1);
  ASSERT_TRUE(view.pageControl());
  EXPECT_EQ(view.pageControl()->numberOfPages(), 1);
  EXPECT_FALSE(view.pageController()->scrollingEnabled());
  view.setViewControllers(slides(2));
  EXPECT_TRUE(view.pageController()->scrollingEnabled());
  // The arranged objects are the page indexes, and an identifier is the same index as text, so 1
  // becomes "1" and leads back to the second page.
  EXPECT_EQ(view.pageController()->arrangedObjects(), (QList<int>{0, 1}));
  EXPECT_EQ(view.identifierForObject(1), QStringLiteral("1"));
  EXPECT_EQ(view.viewControllerForIdentifier(QStringLiteral("1")), view.viewControllers().at(1));

  view.setUserInteractionEnabled(false);
  EXPECT_FALSE(view.pageController()->scrollingEnabled());
  EXPECT_TRUE(view.pageControl()->isEnabled()) << "the dots keep their enabled state from creation";
  // Setting pages works out scrolling afresh from their number, so the earlier switch-off does not
  // survive a new list.
  view.setViewControllers(slides(3));
  EXPECT_TRUE(view.pageController()->scrollingEnabled()) << "a new page list switches scrolling on again";
}

// The two directions differ on purpose of the check: from page 0 backwards nothing moves, while
// five steps forward give 1, 2, 3, 4 and then 0 again.
TEST_F(PageViewControllerTest, LeftToRightNextWrapsAfterTheLastAndPreviousStopsAtTheFirst) {
  PageViewController& view = carousel(5);
  EXPECT_TRUE(view.isFirstPage());
  view.showPreviousPage();
  EXPECT_EQ(view.selectedIndex(), 0) << "no wrap backwards";
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    view.showNextPage();
    shown.push_back(view.selectedIndex());
    EXPECT_EQ(view.pageControl()->selectedPage(), view.selectedIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 0}));
  view.showPreviousPage();
  EXPECT_EQ(view.selectedIndex(), 0);
  // Only the last report is compared, so the test does not fix how many reports a turn makes.
  EXPECT_FALSE(delegate.selected.empty());
  EXPECT_EQ(delegate.selected.back(), 0);
}

// The strip holds the pages back to front, so strip index 4 is the first page in reading order,
// and isFirstPage is true there rather than at 0. Code that works with selectedIndex has to keep
// strip order and reading order apart.
TEST_F(PageViewControllerTest, RightToLeftReversesThePagesOnceAndStartsAtTheFirstInReadingOrder) {
  QList<QWidget*> pages = slides(5);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  PageViewController view;
  view.resize(345, 244);
  view.setViewControllers(pages);
  ASSERT_EQ(view.viewControllers().size(), 5);
  // Strip index i holds pages.at(4 - i): index 0 has the last page and index 4 the first.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view.viewControllers().at(i), pages.at(4 - i)) << i;
  EXPECT_EQ(view.selectedIndex(), 4);
  EXPECT_EQ(titleOf(view.pageController()->currentWidget()), titleOf(pages.first()));
  EXPECT_EQ(view.pageControl()->selectedPage(), 4);
  EXPECT_TRUE(view.isFirstPage());

  view.showNextPage();
  EXPECT_EQ(view.selectedIndex(), 3) << "next in reading order goes back in the strip";
  EXPECT_EQ(titleOf(view.pageController()->currentWidget()), titleOf(pages.at(1)));
  // The first call goes back from 3 to 4, the second finds the first page in reading order and
  // stays.
  view.showPreviousPage();
  view.showPreviousPage();
  EXPECT_EQ(view.selectedIndex(), 4) << "no wrap before the first";
}

TEST_F(PageViewControllerTest, PickingADotTurnsToItAndThenCallsTheSelectionHandler) {
  PageViewController& view = carousel(5);
  int handled = 0;
  // The check sits inside the handler because looking after the click could not show whether the
  // turn came before or after the call.
  view.onPageControlValueSelected = [&] {
    ++handled;
    EXPECT_EQ(view.selectedIndex(), 2) << "the page has turned before the handler runs";
  };
  clickDot(*view.pageControl(), 2);
  EXPECT_EQ(view.selectedIndex(), 2);
  EXPECT_EQ(handled, 1);
  // One pick reports page 2 twice, once from the transition and once from the pick, so a delegate
  // must cope with the same index arriving again.
  EXPECT_EQ(delegate.selected, (std::vector<int>{2, 2})) << "the transition and the pick";
  auto* page = qobject_cast<SlideViewController*>(view.viewControllers().at(2));
  EXPECT_TRUE(page->pageView()->animation(QStringLiteral("title_movement"))) << "an animated transition";
}

TEST_F(PageViewControllerTest, DotsOverOrUnderThePages) {
  PageViewController& view = carousel(5);
  EXPECT_EQ(view.pageController()->geometry(), QRect(0, 0, 345, 244)) << "over the pages";
  // The dots are 7 high and start at 230, so they end at 237 and leave another 7 free below.
  EXPECT_EQ(view.pageControl()->geometry(), QRect(0, 244 - 14, 345, 7)) << "one dot size above the bottom";
  view.setOverlayControls(false);
  // 21 is three dot sizes: the free strip below the dots, the dots themselves and as much again
  // above them.
  EXPECT_EQ(view.bottomInset(), 21);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence the
  // added 1.
  EXPECT_EQ(view.pageController()->geometry().bottom() + 1, 244 - 21) << "the pages end 21 above the bottom";
  view.setShowPageControl(false);
  EXPECT_FALSE(view.pageControl());
  // Overlay is still off at this point, so the room is given back because the dots are gone, not
  // because they lie over the pages.
  EXPECT_EQ(view.pageController()->geometry().height(), 244) << "no room kept without dots";
}

TEST_F(PageViewControllerTest, DotsThatNeedTheMouseShowOnlyWhileItIsOver) {
  PageViewController& view = carousel(3);
  // A child of a hidden window is never visible in Qt, so the isVisible checks mean something only
  // once the view is shown.
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(view.pageControl()->isVisible());
  view.setPageControlRequiresMouseOver(true);
  EXPECT_TRUE(view.hasTrackingRect());
  EXPECT_FALSE(view.pageControl()->isVisible()) << "hidden at once";
  // Enter and leave are sent by hand, so the result does not hang on where the real pointer
  // happens to be.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(view.mouseInside());
  EXPECT_TRUE(view.pageControl()->isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  EXPECT_FALSE(view.mouseInside());
  EXPECT_FALSE(view.pageControl()->isVisible());
  view.setPageControlRequiresMouseOver(false);
  EXPECT_FALSE(view.hasTrackingRect());
  EXPECT_TRUE(view.pageControl()->isVisible());
}

TEST_F(PageViewControllerTest, TheWheelTurnsPagesOnlyWhileInteractionIsOn) {
  PageViewController& view = carousel(3);
  // A negative delta goes on to the next page and a positive one goes back.
  wheel(*view.pageController(), -120);
  EXPECT_EQ(view.selectedIndex(), 1);
  wheel(*view.pageController(), 120);
  EXPECT_EQ(view.selectedIndex(), 0);
  view.setUserInteractionEnabled(false);
  // Twice the amount that turned a page above, so an ignored wheel cannot be mistaken for one that
  // was too small.
  wheel(*view.pageController(), -240);
  EXPECT_EQ(view.selectedIndex(), 0) << "dropped";
}

// The parts start together but last 400, 800 and 1200 milliseconds, so the title settles first and
// the image last. Each slides in from one page width to the right while it fades in.
TEST_F(PageViewControllerTest, EachTransitionReplaysTheSlideInOfTheNewPage) {
  PageViewController& view = carousel(3);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  auto* first = qobject_cast<SlideViewController*>(view.viewControllers().at(0));
  // The first page has had no transition from another page; its slide-in comes with being shown.
  EXPECT_TRUE(first->pageView()->animation(QStringLiteral("image_movement"))) << "the first page, once shown";

  view.showNextPage();
  auto* second = qobject_cast<SlideViewController*>(view.viewControllers().at(1));
  PageView* page = second->pageView();
  struct Expected {
    const char* key;
    QWidget* part;
    int milliseconds;
  };
  const Expected parts[] = {
      {"title", page->titleView(), 400},
      {"desc", page->descriptionView(), 800},
      {"image", page->imageView(), 1200},
  };
  // In the order of `parts`, title, description and image, and not from top to bottom, because one
  // index walks both arrays. On the page the image takes 0 to 55, the title 75 to 102 and the
  // description 102 to 174.
  const QRect frames[] = {{0, 75, 345, 27}, {0, 102, 345, 72}, {0, 0, 345, 55}};
  int i = 0;
  for (const Expected& part : parts) {
    const QString key = QString::fromLatin1(part.key);
    const QVariantAnimation* movement = page->animation(key + QStringLiteral("_movement"));
    const QVariantAnimation* opacity = page->animation(key + QStringLiteral("_opacity"));
    // Stops here if either animation is absent, since both pointers are followed below.
    ASSERT_TRUE(movement && opacity) << part.key;
    const QPointF place = frames[i].topLeft();
    // The title, for instance, starts at (345, 75) and ends at (0, 75): only x changes.
    EXPECT_EQ(movement->startValue().toPointF(), place + QPointF(345, 0)) << part.key << ": from one width right";
    EXPECT_EQ(movement->endValue().toPointF(), place) << part.key;
    EXPECT_EQ(movement->duration(), part.milliseconds) << part.key;
    EXPECT_EQ(movement->easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_EQ(opacity->startValue().toDouble(), 0.0);
    EXPECT_EQ(opacity->endValue().toDouble(), 1.0);
    EXPECT_EQ(opacity->duration(), part.milliseconds);
    ++i;
  }
  // Leaving a page drops its animations and puts its parts back in place, so it is not left half
  // moved when the user returns to it.
  EXPECT_FALSE(first->pageView()->animation(QStringLiteral("image_movement"))) << "the old page is reset";
  EXPECT_EQ(first->pageView()->imageView()->geometry(), QRect(0, 0, 345, 55));

  // When they end, each part is back at its laid-out place.
  QTest::qWait(1400);
  // The wait is 200 milliseconds longer than the slowest part. An animation that has ended is no
  // longer found under its key.
  EXPECT_FALSE(page->animation(QStringLiteral("image_movement")));
  i = 0;
  for (const Expected& part : parts) EXPECT_EQ(part.part->geometry(), frames[i++]) << part.key;
}

TEST(PageViewTitle, StandsOnOneLineAndShrinksOnlyWhereItWouldNotFit) {
  struct Case {
    const char* title;
    bool shrinks;
  };
  // One title that fits at the designed size and one too long for it, so both shrinking too much
  // and not shrinking at all are caught.
  for (const Case& item : {Case{"Share", false}, Case{"Capture any part of the screen", true}}) {
    PageView page(QIcon(), QString::fromUtf8(item.title), QStringLiteral("A description."));
    page.resize(PageView::fittingSize);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QLabel* title = page.titleView();
    const QMargins margins = title->contentsMargins();
    // The text has the label's width less its side margins, so fitting the bare width would not be
    // enough.
    const qreal available = title->width() - margins.left() - margins.right();
    EXPECT_LE(QFontMetricsF(title->font()).horizontalAdvance(QString::fromUtf8(item.title)), available) << item.title;
    // The designed size is asked of the same font source and in points, so it can be compared
    // directly with the size of the label's font.
    const qreal designed = OnboardingFonts::font(QStringLiteral("OpenSans-ExtraBold"), 19).pointSizeF();
    EXPECT_EQ(title->font().pointSizeF() < designed, item.shrinks) << item.title << " at " << title->font().pointSizeF();
    // The height stays the same for both titles, so a smaller font does not move the parts below.
    EXPECT_EQ(title->geometry().height(), PageView::titleHeight);
  }
}

}  // namespace
}  // namespace kelvo
