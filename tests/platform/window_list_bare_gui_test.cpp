// The window list on the bare X server (no window manager, as in kiosk
// sessions): the root's viewable children, also those that would bypass one.
#include "capture/desktop_input.h"
#include "platform/screen/window_list.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kelvo {
namespace {

TEST(WindowListOnTheBareServerTest, ListsTheRootsChildrenWithTheirKindsAndOuterRectangles) {
  ASSERT_FALSE(test::windowManagerRuns()) << "a test of the bare server: it runs on scripts/test's bare desktop";
  test::PatternWindow back(QRect(600, 300, 200, 150), QStringLiteral("Kelvo bare back window"));
  test::PatternWindow front(QRect(650, 350, 200, 150), QStringLiteral("Kelvo bare front window"));
  ASSERT_TRUE(back.showAndWait());
  ASSERT_TRUE(front.showAndWait());
  // On X11 this flag makes the window override-redirect, so a window manager would leave it alone;
  // the list must hold it all the same.
  QWidget bypass(nullptr, Qt::ToolTip | Qt::BypassWindowManagerHint);
  bypass.setWindowTitle(QStringLiteral("Kelvo bare bypass window"));
  bypass.setGeometry(50, 50, 30, 30);
  bypass.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bypass));

  ASSERT_FALSE(WindowList::hasWindowManager());
  const QList<X11Window> windows = WindowList::windows();
  // The returned pointers aim into `windows`, which is const and outlives them, so their addresses
  // can serve as list positions below. A title that is not listed gives null, hence the assert
  // before the first dereference.
  auto find = [&windows](const QString& title) -> const X11Window* {
    for (const X11Window& window : windows) {
      if (window.title == title) return &window;
    }
    return nullptr;
  };
  const X11Window* frontEntry = find(front.windowTitle());
  const X11Window* backEntry = find(back.windowTitle());
  const X11Window* bypassEntry = find(bypass.windowTitle());
  ASSERT_TRUE(frontEntry && backEntry && bypassEntry);
  // Both pointers lie in one contiguous list, so the lower address is the earlier entry. front was
  // shown after back and overlaps it, so it lies on top and must come first.
  EXPECT_LT(frontEntry, backEntry) << "front to back";
  EXPECT_EQ(frontEntry->id, front.winId());
  // With no window manager nothing reparents the window, so it is its own top level and its frame
  // is the plain widget geometry.
  EXPECT_EQ(frontEntry->topLevelId, frontEntry->id) << "no frame holds it";
  EXPECT_EQ(frontEntry->frame, front.geometry());
  EXPECT_EQ(frontEntry->kind, X11WindowKind::normal);
  EXPECT_EQ(bypassEntry->kind, X11WindowKind::tooltip);
  EXPECT_EQ(bypassEntry->frame, QRect(50, 50, 30, 30));
}

}  // namespace
}  // namespace kelvo
