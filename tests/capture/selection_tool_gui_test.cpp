/*
 * Drives the interactive screenshot selection with real pointer and key input on the X11 test
 * desktop and checks the returned rectangle, pixels, sounds and overlay state. The fixture wraps a
 * CustomSelectionTool in a CLISelectionTool and counts sounds through a callback. select() is the
 * common path: it starts a capture, waits until the overlay is up, runs the test's input and hands
 * back the answer, trying again when the pointer was busy. Input sent before the overlay is
 * exposed could reach the windows beneath, so that order matters. The desktop has one pointer,
 * hence the lock and the release check after a test.
 */
#include "capture/cli_selection_tool.h"
#include "capture/custom_selection_tool.h"
#include "capture/desktop_input.h"
#include "core/screenshot_errors.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/screen_provider.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace kelvo {
namespace {

using test::PatternWindow;

// The selection tool as the program builds it, with a counted sound.
class SelectionToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock_ = std::make_unique<test::PointerLock>();
    custom_ = std::make_shared<CustomSelectionTool>(systemScreenProvider(), ScreenGrabber::system(),
                                                    [this] { ++sounds_; });
    tool_ = std::make_unique<CLISelectionTool>(custom_);
  }

  // GoogleTest runs this after a skip in SetUp() too, when `custom_` is still null.
  void TearDown() override {
    // Whatever happened, the overlay goes and the pointer is free.
    if (custom_) custom_->cancel();
    EXPECT_TRUE(test::waitUntil(test::pointerIsFree));
    EXPECT_TRUE(test::waitUntilTheServerHasIt());
  }

  // Starts an interactive selection, waits for the overlay on every screen,
  // runs `input` and waits for the answer. Another program holding the
  // pointer at that moment (a menu of another test) is waited out.
  CaptureResult<SelectionScreenshotResult> select(const std::function<void()>& input, bool sound = true) {
    // Up to four attempts: a busy answer in attempts 0 to 2 leads to another round, and that of
    // attempt 3 is returned as it is. `result` starts empty in each round.
    for (int attempt = 0;; ++attempt) {
      std::optional<CaptureResult<SelectionScreenshotResult>> result;
      tool_->captureScreenshot({}, sound, [&result](auto r) { result = std::move(r); });
      // An answer may come before any overlay, for example when the pointer cannot be taken, so
      // either one ends the wait.
      const bool shown = test::waitUntil([&] { return overlayShown() || result.has_value(); });
      EXPECT_TRUE(shown);
      // A failed ASSERT inside `input` leaves only that lambda; the wait for the answer below
      // still runs.
      if (!result && shown) input();
      EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
      if (!result) return CaptureResult<SelectionScreenshotResult>::failure(TextError(QStringLiteral("no answer")));
      // Busy pointers are the only capture errors of an interactive selection
      // on the test desktop.
      const auto* error = result->errorAs<SelectionToolError>();
      if (attempt < 3 && error && error->kind == SelectionToolError::Kind::captureError) {
        EXPECT_TRUE(test::waitUntil(test::pointerIsFree));
        continue;
      }
      return std::move(*result);
    }
  }

  // True once every overlay window is visible and exposed. The timeout of 0 makes this a poll,
  // which select() repeats.
  bool overlayShown() const {
    const SelectionOverlayController* overlay = custom_->overlay();
    // Without the empty check the loop would run zero times and report an overlay that is not
    // there.
    if (!overlay || overlay->overlayEntries().isEmpty()) return false;
    for (const auto& entry : overlay->overlayEntries()) {
      if (!entry.window->isVisible() || !QTest::qWaitForWindowExposed(entry.window, 0)) return false;
    }
    return true;
  }

  static int visibleOverlays() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Finished overlays are kept hidden for the next selection, so a title match alone would
      // count them too.
      if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Kelvo selection")) ++count;
    }
    return count;
  }

  // Declared first and so destroyed last: the pointer stays reserved until the fixture has let go
  // of both tools.
  std::unique_ptr<test::PointerLock> lock_;
  std::shared_ptr<CustomSelectionTool> custom_;
  std::unique_ptr<CLISelectionTool> tool_;
  int sounds_ = 0;
};

TEST_F(SelectionToolTest, ADragSelectsTheRectangleAndItsPixelsOnEveryScreen) {
  struct Case {
    const char* name;
    QRect window;  // X11
    QPoint from;
    QPoint to;
    bool secondScreen;
  } cases[] = {
      {"main screen", QRect(200, 150, 400, 300), QPoint(250, 200), QPoint(450, 350), false},
      {"main screen, dragged up and left", QRect(200, 150, 400, 300), QPoint(550, 420), QPoint(300, 170), false},
      {"second screen", QRect(2100, 200, 400, 300), QPoint(2150, 250), QPoint(2350, 400), true},
      // A drag that runs onto the other screen stops at the edge of the one
      // it started on: the selection is what the overlay showed.
      {"main screen onto the second", QRect(1600, 150, 640, 400), QPoint(1700, 200), QPoint(2100, 400), true},
      {"second screen onto the main", QRect(1600, 150, 640, 400), QPoint(2100, 300), QPoint(1800, 500), true},
  };
  // The test desktop's screens in X11: 1920 x 1080, 1280 x 1024 to its right.
  const auto screenOf = [](QPoint point) {
    // The screens meet at x = 1920. The start point picks the screen that clips the expected
    // rectangle: (1700, 200) to (2100, 400) spans 400 x 200 and keeps 220 x 200, while (2100, 300)
    // to (1800, 500) spans 300 x 200 and keeps 180 x 200.
    return point.x() < 1920 ? QRect(0, 0, 1920, 1080) : QRect(1920, 0, 1280, 1024);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.secondScreen && !test::haveSecondMonitor()) continue;
    PatternWindow window(c.window);
    ASSERT_TRUE(window.showAndWait());
    const int soundsBefore = sounds_;

    const auto result = select([&] { ASSERT_TRUE(test::drag(c.from, c.to)); });
    ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
    // The main screen is at the root's origin: display space and root
    // coordinates agree.
    const QRect expected = QRect(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y()),
                                 std::abs(c.from.x() - c.to.x()), std::abs(c.from.y() - c.to.y()))
                               .intersected(screenOf(c.from));
    ASSERT_TRUE(result.value().rect.has_value());
    // The far edge is exclusive: a drag from x = 250 to 450 selects columns 250 to 449, 200 in
    // all.
    EXPECT_EQ(*result.value().rect, QRectF(expected));
    const QImage& image = result.value().image;
    ASSERT_EQ(image.size(), expected.size());
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1)}) {
      // Image to screen to window: in the first case corner (199, 149) is screen (449, 349) and
      // window (249, 199). Comparing all four corners would show a shift or a scaling of the
      // picture.
      const QPoint onWindow = expected.topLeft() + corner - c.window.topLeft();
      EXPECT_EQ(image.pixelColor(corner), window.colorAt(onWindow)) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(sounds_, soundsBefore + 1);
    EXPECT_EQ(visibleOverlays(), 0);
  }
}

TEST_F(SelectionToolTest, EscapeCancelsOnEveryScreenWithoutSound) {
  const auto result = select([] { ASSERT_TRUE(test::pressKey(QStringLiteral("Escape"))); });
  ASSERT_FALSE(result.ok());
  const auto* error = result.errorAs<SelectionToolError>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, SelectionToolError::Kind::userCancelled);
  EXPECT_EQ(result.errorDescription(), QStringLiteral("User cancelled taking screenshot"));
  EXPECT_EQ(sounds_, 0);
  EXPECT_EQ(visibleOverlays(), 0);
  // The pointer is free again: another selection can start.
  const auto again = select([] { ASSERT_TRUE(test::pressKey(QStringLiteral("Escape"))); });
  EXPECT_EQ(again.errorDescription(), QStringLiteral("User cancelled taking screenshot"));
}

TEST_F(SelectionToolTest, ATinyDragKeepsTheOverlayUpForANewOne) {
  PatternWindow window(QRect(200, 150, 400, 300));
  ASSERT_TRUE(window.showAndWait());
  const auto result = select(
      [&] {
        // One pixel wide and 40 high: too narrow to be taken, although the drag below succeeds
        // with a height of only 30.
        ASSERT_TRUE(test::drag(QPoint(300, 300), QPoint(301, 340)));
        QTest::qWait(100);
        EXPECT_TRUE(overlayShown());
        ASSERT_TRUE(test::drag(QPoint(260, 160), QPoint(280, 190)));
      },
      false);
  ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
  EXPECT_EQ(*result.value().rect, QRectF(260, 160, 20, 30));
  EXPECT_EQ(result.value().image.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(sounds_, 0);
}

// The overlay's windows and picture buffers are kept between selections:
// the next selection shows, and selects from, the screen as it is then.
TEST_F(SelectionToolTest, ASecondSelectionReusesTheWindowsAndShowsTheNewPicture) {
  const QPoint probe(250, 200);
  // What the overlay shows at `probe` on the screen: the frozen picture
  // dimmed by the overlay colour.
  const auto shownOnScreen = [&](const QColor& frozen) {
    // Black at alpha 64 leaves 191/255 of a channel: 255 becomes 191 and 0 stays 0. The tolerance
    // of 2 below absorbs rounding in the blend.
    const auto dimmed = [](int channel) { return channel * (255 - 64) / 255; };
    return test::waitUntil([&] {
      const GrabResult grab = ScreenGrabber::system()->grab(QRect(probe, QSize(1, 1)));
      if (!grab.ok()) return false;
      const QColor pixel = grab.image.pixelColor(0, 0);
      return std::abs(pixel.red() - dimmed(frozen.red())) <= 2 &&
             std::abs(pixel.green() - dimmed(frozen.green())) <= 2 &&
             std::abs(pixel.blue() - dimmed(frozen.blue())) <= 2;
    });
  };
  PatternWindow window(QRect(200, 150, 400, 300));
  ASSERT_TRUE(window.showAndWait());
  QList<SelectionOverlayView*> firstWindows;
  const auto first = select([&] {
    for (const auto& entry : custom_->overlay()->overlayEntries()) firstWindows << entry.window;
    EXPECT_TRUE(shownOnScreen(Qt::red));
    ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  });
  ASSERT_EQ(first.errorDescription(), QStringLiteral("User cancelled taking screenshot"));
  ASSERT_FALSE(firstWindows.isEmpty());

  // The probe now lies on the window's green quarter.
  window.move(0, 150);
  // Starting the selection before the screen shows the moved window could freeze the old red
  // picture.
  ASSERT_TRUE(test::waitUntil([&] { return test::rootPixelIs(probe, Qt::green); }));
  const auto second = select([&] {
    QList<SelectionOverlayView*> windows;
    for (const auto& entry : custom_->overlay()->overlayEntries()) windows << entry.window;
    EXPECT_EQ(windows, firstWindows);
    EXPECT_TRUE(shownOnScreen(Qt::green));
    // The rectangle covers 250..289 by 200..229, wholly inside the green quarter of the moved
    // window, so both end pixels checked below are green.
    ASSERT_TRUE(test::drag(probe, probe + QPoint(40, 30)));
  });
  ASSERT_TRUE(second.ok()) << second.errorDescription().toStdString();
  EXPECT_EQ(*second.value().rect, QRectF(250, 200, 40, 30));
  EXPECT_EQ(second.value().image.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(second.value().image.pixelColor(39, 29), QColor(Qt::green));
  EXPECT_EQ(visibleOverlays(), 0);
}

TEST_F(SelectionToolTest, TheSizeLabelFollowsTheDragAndGoesAboveNearTheBottom) {
  const QRect main = QApplication::primaryScreen()->geometry();
  const auto result = select([&] {
    SelectionOverlayView* view = custom_->overlay()->overlayEntries().first().window;
    // The button is pressed and not released, so the drag stays open while the label is examined.
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                               QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                               QStringLiteral("300"), QStringLiteral("250")}));
    ASSERT_TRUE(test::waitUntil([&] { return view->dimensionLabel()->isVisible(); }));
    EXPECT_EQ(view->dimensionLabel()->text(), QStringLiteral("200 \u00d7 150"));
    const QRect below = view->dimensionLabel()->geometry();
    // QRect::right() is the last column inside, so 299 lines the label up with the selection's
    // edge at 300. The top is the selection's bottom, 250, plus a gap of 8.
    EXPECT_EQ(below.right(), 299);
    EXPECT_EQ(below.top(), 258);

    // On a 1080-high screen this is 1076; a label 8 below would start at 1084, past the last row,
    // so it has to go above.
    const int bottom = main.bottom() - 3;
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QString::number(bottom)}));
    ASSERT_TRUE(test::waitUntil([&] { return view->dimensionLabel()->geometry().top() != below.top(); }));
    const QRect above = view->dimensionLabel()->geometry();
    // The label's last row is 91, which leaves rows 92 to 99 as the gap of 8 above the selection's
    // top at 100.
    EXPECT_EQ(above.bottom(), 100 - 8 - 1);
    ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
  });
  ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
  EXPECT_EQ(result.value().rect->height(), main.bottom() - 3 - 100);
}

TEST_F(SelectionToolTest, AGivenRectangleIsCapturedWithoutTheOverlay) {
  PatternWindow window(QRect(700, 300, 100, 100));
  ASSERT_TRUE(window.showAndWait());
  for (const bool sound : {true, false}) {
    std::optional<CaptureResult<SelectionScreenshotResult>> result;
    tool_->captureScreenshot({QRectF(750, 310, 40, 20)}, sound, [&result](auto r) { result = std::move(r); });
    // Checked right after the call, before the answer is waited for, when an overlay set up for
    // this capture would still be there.
    EXPECT_EQ(custom_->overlay(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->errorDescription().toStdString();
    EXPECT_EQ(*result->value().rect, QRectF(750, 310, 40, 20));
    EXPECT_EQ(result->value().image.size(), QSize(40, 20));
    // (750, 310) is (50, 10) in the window: the first column of its green upper-right quarter, so
    // a shift of one to the left would read red.
    EXPECT_EQ(result->value().image.pixelColor(0, 0), QColor(Qt::green));
  }
  EXPECT_EQ(sounds_, 1);

  // A rectangle beyond every screen is the grab's failure, as a capture
  // error carrying its text and the grabber's reason.
  std::optional<CaptureResult<SelectionScreenshotResult>> outside;
  tool_->captureScreenshot({QRectF(-5000, -5000, 10, 10)}, true, [&outside](auto r) { outside = std::move(r); });
  ASSERT_TRUE(test::waitUntil([&] { return outside.has_value(); }));
  ASSERT_FALSE(outside->ok());
  ASSERT_NE(outside->errorAs<SelectionToolError>(), nullptr);
  EXPECT_EQ(outside->errorAs<SelectionToolError>()->kind, SelectionToolError::Kind::captureError);
  EXPECT_EQ(outside->errorDescription(),
            SafeCaptureError::nilImageReturned(QStringLiteral("The area to grab is outside the screen"))
                .localizedDescription());
}

}  // namespace
}  // namespace kelvo
