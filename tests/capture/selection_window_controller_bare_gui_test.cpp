// The selection window on the bare X server (no window manager, as in kiosk
// sessions), where the keyboard's focus follows the pointer until a window
// takes it.
#include "capture/selection_window_controller_fixture.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// A window that notes the keys it gets.
class KeyTargetWindow final : public QWidget {
 public:
  explicit KeyTargetWindow(const QRect& geometry) { setGeometry(geometry); }
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class SelectionWindowOnTheBareServerTest : public SelectionWindowControllerTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::windowManagerRuns()) << "a test of the bare server: it runs on scripts/test's bare desktop";
    SelectionWindowControllerTest::SetUp();
  }
};

// Without a window manager a key goes to the window under the pointer
// until the session's window has taken the focus: the selection window hands
// it on, Tab included (not kept to move its own focus).
TEST_F(SelectionWindowOnTheBareServerTest, KeysThatLandOnTheWindowGoToItsKeyTarget) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());
  KeyTargetWindow target(QRect(window()->geometry().topLeft() + QPoint(700, 500), QSize(120, 80)));
  target.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  target.show();
  target.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  const auto focusFollowsPointer = [&] {
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
  };
  ASSERT_TRUE(test::moveTo(root({200, 250})));
  focusFollowsPointer();

  // Not while the target is hidden.
  target.hide();
  window()->setKeyTarget(&target);
  ASSERT_TRUE(test::pressKey(QStringLiteral("r")));
  QTest::qWait(300);
  target.show();
  target.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  focusFollowsPointer();
  EXPECT_TRUE(target.keys.isEmpty());

  ASSERT_TRUE(test::pressKey(QStringLiteral("Tab")));
  ASSERT_TRUE(test::pressKey(QStringLiteral("r")));
  ASSERT_TRUE(test::waitUntil([&] { return target.keys.size() == 2; }));
  EXPECT_EQ(target.keys, (QList<int>{Qt::Key_Tab, Qt::Key_R}));
}

}  // namespace
}  // namespace kelvo
