/*
 * Runs the window picker over two real, overlapping windows with a real pointer and keyboard. It
 * checks which window is outlined, what the callback receives and what ends the listening: a pick
 * leaves a plain listener running, while Escape or stopListening() ends it. The last test reaches
 * the same picker through the selection tools and compares the captured image with the screen.
 * Results arrive through the event loop, so the tests wait for a condition, or for a fixed time
 * when nothing may arrive.
 */
#include "capture/cli_selection_tool.h"
#include "capture/custom_selection_tool.h"
#include "capture/desktop_input.h"
#include "capture/window_picker.h"
#include "capture/window_picker_manager.h"
#include "platform/screen/screen_provider.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::PatternWindow;

class WindowPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running, so the tests can rely on the lock
    // and both windows.
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock_ = std::make_unique<test::PointerLock>();
    ASSERT_TRUE(back_.showAndWait());
    // Shown after back_ so that it lies on top where they overlap.
    ASSERT_TRUE(front_.showAndWait());
  }

  // Global frame of a window as the picker reports it: the window as the
  // user sees it, with the window manager's frame around it when one runs.
  static QRectF globalFrame(const QWidget& window) {
    return systemScreenProvider()->coordinates().x11ToGlobal(QRectF(window.frameGeometry()));
  }

  // Declared before the windows and so destroyed after them: the pointer stays locked until both
  // are gone.
  std::unique_ptr<test::PointerLock> lock_;
  // The two share x 450 to 599 and y 350 to 499. So (500, 400) is over both, (320, 320) over the
  // back one alone and (700, 500) over the front one alone.
  PatternWindow back_{QRect(300, 300, 300, 200), QStringLiteral("Kelvo picker back")};
  PatternWindow front_{QRect(450, 350, 300, 200), QStringLiteral("Kelvo picker front")};
};

TEST_F(WindowPickerTest, OutlinesAndPicksTheFrontWindowUnderThePointer) {
  WindowPickerManager manager;
  QList<std::optional<SystemWindow>> picks;
  manager.startListening([&picks](std::optional<SystemWindow> window) { picks.append(window); });
  ASSERT_EQ(manager.listeningState(), WindowPickerManagerListeningState::listening);

  // Over the overlap of the two windows: the front one.
  ASSERT_TRUE(test::moveTo(QPoint(500, 400)));
  // There is no outline until a window has been found, hence the null check before its frame is
  // read.
  ASSERT_TRUE(test::waitUntil([&] {
    return manager.highlightWindowController() && manager.highlightWindowController()->frame() == globalFrame(front_);
  }));
  // geometry() is compared in X11 coordinates, frame() above in the global ones.
  EXPECT_EQ(manager.highlightWindowController()->geometry(), front_.frameGeometry());
  ASSERT_TRUE(test::moveTo(QPoint(320, 320)));
  ASSERT_TRUE(test::waitUntil([&] {
    return manager.highlightWindowController() && manager.highlightWindowController()->frame() == globalFrame(back_);
  }));

  ASSERT_TRUE(test::click(QPoint(500, 400)));
  ASSERT_TRUE(test::waitUntil([&] { return picks.size() == 1; }));
  ASSERT_TRUE(picks[0].has_value());
  EXPECT_EQ(picks[0]->windowNumber, static_cast<qint64>(front_.winId()));
  EXPECT_EQ(picks[0]->windowName, QStringLiteral("Kelvo picker front"));
  EXPECT_EQ(picks[0]->frame, globalFrame(front_));
  EXPECT_EQ(manager.highlightWindowController(), nullptr);
  EXPECT_EQ(manager.listeningState(), WindowPickerManagerListeningState::listening);

  // The bare desktop: none, and the picker goes on.
  ASSERT_TRUE(test::click(QPoint(60, 1000)));
  ASSERT_TRUE(test::waitUntil([&] { return picks.size() == 2; }));
  EXPECT_FALSE(picks[1].has_value());
  EXPECT_EQ(manager.listeningState(), WindowPickerManagerListeningState::listening);

  // Escape: one last none, stopped, and the keys are free again.
  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return picks.size() == 3; }));
  EXPECT_FALSE(picks[2].has_value());
  EXPECT_EQ(manager.listeningState(), WindowPickerManagerListeningState::notListening);
  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::click(QPoint(500, 400)));
  // Time for a late callback to arrive, so that the unchanged count means something.
  QTest::qWait(200);
  EXPECT_EQ(picks.size(), 3);
}

TEST_F(WindowPickerTest, StoppingDropsTheCallbackAndQueuedEvents) {
  WindowPickerManager manager;
  int calls = 0;
  manager.startListening([&calls](std::optional<SystemWindow>) { ++calls; });
  ASSERT_TRUE(test::click(QPoint(500, 400)));
  // No wait since the click, so its event may still be queued; the 300 ms below give it the chance
  // to come through.
  manager.stopListening();
  QTest::qWait(300);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manager.highlightWindowController(), nullptr);
  EXPECT_EQ(manager.listeningState(), WindowPickerManagerListeningState::notListening);
}

TEST_F(WindowPickerTest, ACapturedWindowIsItsPixelsAndEscapeCancels) {
  int sounds = 0;
  auto custom = std::make_shared<CustomSelectionTool>(systemScreenProvider(), ScreenGrabber::system(),
                                                      [&sounds] { ++sounds; });
  CLISelectionTool tool(custom);

  std::optional<CaptureResult<QImage>> image;
  tool.captureWindow(true, false, [&image](auto result) { image = std::move(result); });
  ASSERT_TRUE(test::click(QPoint(700, 500)));
  ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); }));
  ASSERT_TRUE(image->ok()) << image->errorDescription().toStdString();
  // The window with its frame, as the screen shows it.
  const QRect frame = front_.frameGeometry();
  ASSERT_EQ(image->value().size(), frame.size());
  // Where the client area starts inside the image; (0, 0) when no window manager adds a frame.
  const QPoint client = front_.geometry().topLeft() - frame.topLeft();
  EXPECT_EQ(image->value().pixelColor(client), QColor(Qt::red));
  EXPECT_EQ(image->value().pixelColor(client + QPoint(299, 199)), QColor(Qt::yellow));
  // The frame's corners are compared with the screen itself, since their colours depend on the
  // window manager.
  EXPECT_EQ(image->value().pixelColor(0, 0), test::rootPixel(frame.topLeft()));
  EXPECT_EQ(image->value().pixelColor(frame.width() - 1, frame.height() - 1), test::rootPixel(frame.bottomRight()));
  EXPECT_EQ(sounds, 1);
  // Unlike a plain listener, a capture ends the picking after one window.
  EXPECT_EQ(custom->windowPickerManager().listeningState(), WindowPickerManagerListeningState::notListening);

  std::optional<CaptureResult<QImage>> cancelled;
  tool.captureWindow(true, true, [&cancelled](auto result) { cancelled = std::move(result); });
  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }));
  ASSERT_FALSE(cancelled->ok());
  EXPECT_EQ(cancelled->errorDescription(), QStringLiteral("User cancelled taking screenshot"));
  // Still the one from the first capture: a cancelled one makes no sound.
  EXPECT_EQ(sounds, 1);
}

}  // namespace
}  // namespace kelvo
