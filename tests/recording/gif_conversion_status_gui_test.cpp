/*
 * Drives the GIF conversion panel through its presenter and checks what the real widgets show. A
 * task count or a retry attempt makes the presenter build a panel through the injected builder;
 * later counts reuse it, a count of zero drops it, and the next count builds a new one. Counts
 * sent through tasksQueueDidChangeTaskCount() arrive later on the main thread and have to be
 * waited for, while the direct update calls take effect at once. The last test moves the real
 * pointer to tell a click from a drag.
 */
#include "recording/gif/gif_conversion_status_view.h"

#include "capture/desktop_input.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace kelvo {
namespace {

class GIFConversionStatusTest : public ::testing::Test {
 protected:
  // Asks the presenter afresh on every call, because the panel can be replaced; a kept pointer
  // could dangle after a count of zero. Null while there is no panel.
  GIFConversionStatusView* view() const {
    return presenter_->windowController() ? presenter_->windowController()->statusView() : nullptr;
  }
  int built_ = 0;
  // The builder counts its calls in built_, which lets the tests tell a reused panel from a new
  // one.
  std::shared_ptr<GIFConversionWindowPresenter> presenter_ = std::make_shared<GIFConversionWindowPresenter>([this] {
    ++built_;
    return GIFConversionWindowPresenter::makeStatusWindowController();
  });
};

TEST_F(GIFConversionStatusTest, CountsOpenUpdateAndCloseThePanelInTheTopRightCorner) {
  presenter_->updateProgress(0.5);  // no panel for progress alone
  EXPECT_EQ(presenter_->windowController(), nullptr);
  const char* texts[] = {"3 files are being converted", "2 files are being converted", "1 file is being converted"};
  for (int count = 3; count >= 1; --count) {
    presenter_->tasksQueueDidChangeTaskCount(count);  // from the queue's thread, hops to the main one
    // The index turns counts 3, 2, 1 into texts 0, 1, 2, the last being the singular form. The
    // null check comes first, as the panel does not exist until the first count has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->numberOfFilesLabel()->text() == QString::fromUtf8(texts[3 - count]); }, 5000));
  }
  EXPECT_EQ(built_, 1);
  auto* controller = static_cast<GIFConversionStatusWindowController*>(presenter_->windowController());
  QWidget* panel = controller->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  ASSERT_TRUE(test::waitUntilShownInFront(*panel, [] { return true; }));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // QRect::topRight() is the last pixel inside the rectangle on both sides, so equality means
  // flush with the corner, with no gap or overhang.
  EXPECT_EQ(test::rootGeometry(*panel).topRight(), screen.topRight());
  EXPECT_EQ(panel->size(), QSize(200, 78));
  EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("GIF Conversion Status"));
  EXPECT_FALSE(view()->cancelButton()->isVisible());

  // 0.425 must show as 42%, not 43%. NaN and infinity have no percentage and must fall back to 0%,
  // even right after a shown 100%.
  struct Progress {
    double fraction;
    const char* text;
  } progress[] = {{0.425, "42%"}, {1.0, "100%"}, {std::nan(""), "0%"}, {INFINITY, "0%"}};
  for (const Progress& p : progress) {
    presenter_->updateProgress(p.fraction);
    EXPECT_EQ(view()->percentageLabel()->text(), QString::fromUtf8(p.text));
  }

  // Becomes null if the panel is deleted, so the wait below can accept either a deleted or a
  // hidden panel without touching a dead widget.
  QPointer<QWidget> closed(panel);
  presenter_->tasksQueueDidChangeTaskCount(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->windowController() == nullptr; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !closed || !closed->isVisible(); }, 5000));
  presenter_->updateTasksCount(1);
  EXPECT_EQ(built_, 2);
  EXPECT_FALSE(view()->isInRetryMode());
}

TEST_F(GIFConversionStatusTest, RetryModeAndTheStopButton) {
  int pressed = 0;
  // Called with no panel open: a retry attempt has to build one by itself.
  presenter_->showRetryAttempt(2, 4);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Reducing GIF size..."));
  EXPECT_EQ(view()->attemptLabel()->text(), QStringLiteral("Attempt 2 of 4"));
  EXPECT_TRUE(view()->attemptLabel()->isVisible());
  EXPECT_FALSE(view()->numberOfFilesLabel()->isVisible());
  EXPECT_EQ(view()->percentageLabel()->text(), QStringLiteral("0%"));
  // A count that arrives during a retry must not bring the file count back beside the attempt
  // text.
  presenter_->updateTasksCount(2);
  EXPECT_FALSE(view()->numberOfFilesLabel()->isVisible());

  EXPECT_FALSE(view()->cancelButton()->isVisible());
  // The stop button is shown only while a handler is set, and passing nullptr hides it again.
  presenter_->setCancelHandler([&] { ++pressed; });
  EXPECT_TRUE(view()->cancelButton()->isVisible());
  EXPECT_EQ(view()->cancelButton()->toolTip(), QStringLiteral("Cancel GIF conversion"));
  QTest::mouseClick(view()->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  presenter_->setCancelHandler(nullptr);
  EXPECT_FALSE(view()->cancelButton()->isVisible());
  // Calls the slot directly, since a hidden button cannot be clicked: the removed handler must not
  // run again, so the count stays at 1.
  view()->cancelButtonPressed();
  EXPECT_EQ(pressed, 1);
}

// The panel moves by its background as far as it is dragged, and a click
// on it moves nothing: it stays put however the pointer goes on after.
TEST_F(GIFConversionStatusTest, AClickOnThePanelLeavesItWhereItIsAndADragMovesIt) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is missing";
  const test::PointerLock lock;
  presenter_->updateTasksCount(1);
  auto* controller = static_cast<GIFConversionStatusWindowController*>(presenter_->windowController());
  ASSERT_NE(controller, nullptr);
  QWidget& panel = *controller->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  ASSERT_TRUE(test::waitUntilShownInFront(panel, [] { return true; }));
  const QRect start = test::rootGeometry(panel);
  // The middle of the panel, on its percentage.
  const QPoint middle = start.center();

  ASSERT_TRUE(test::click(middle));
  // On across the screen, and a click on the empty desktop there: a panel
  // that went on following the pointer would be left there.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700"),
                             QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("800")}));
  ASSERT_TRUE(test::click({1100, 800}));
  // Starts at the panel's original middle, so it takes hold only if the click and the pointer
  // moves before it left the panel in place. The result must be the start shifted by exactly
  // (-300, 200).
  ASSERT_TRUE(test::drag(middle, middle + QPoint(-300, 200)));
  const QRect moved = start.translated(-300, 200);
  // Polled, because the moves pass through the X server and reach the panel some time after the
  // drag returns.
  EXPECT_TRUE(test::waitUntil([&] { return test::rootGeometry(panel) == moved; }))
      << "the panel follows the drag only, to " << moved.x() << "," << moved.y() << "; it stands at "
      << test::rootGeometry(panel).x() << "," << test::rootGeometry(panel).y();
}

}  // namespace
}  // namespace kelvo
