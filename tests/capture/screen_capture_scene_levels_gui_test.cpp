#include "capture/window_levels.h"
#include "platform/screen/x11_connection.h"

#include "desktop_input.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvo::test {
namespace {

// The children of the root window from bottom to top.
std::vector<xcb_window_t> stackingOfRoot() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return {};
  xcb_connection_t* connection = x11->connection();
  auto reply = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, x11->root()), nullptr));
  if (!reply) return {};
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  return {children, children + xcb_query_tree_children_length(reply.get())};
}

// The child of the root that holds `window`: the window manager's frame of
// a managed window, an unmanaged window itself.
xcb_window_t topLevelOf(xcb_window_t window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return window;
  xcb_connection_t* connection = x11->connection();
  for (int depth = 0; depth < 64; ++depth) {
    auto reply = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply || reply->parent == x11->root() || reply->parent == XCB_WINDOW_NONE) break;
    window = reply->parent;
  }
  return window;
}

// Where the windows stand among the root's children, bottom first.
std::vector<int> positions(const std::vector<QWidget*>& windows) {
  const std::vector<xcb_window_t> stack = stackingOfRoot();
  std::vector<int> result;
  for (QWidget* window : windows) {
    const auto it = std::find(stack.begin(), stack.end(), topLevelOf(static_cast<xcb_window_t>(window->winId())));
    result.push_back(it == stack.end() ? -1 : static_cast<int>(it - stack.begin()));
  }
  return result;
}

std::unique_ptr<QWidget> sessionWindow(QRect geometry) {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                                       Qt::WindowStaysOnTopHint);
  window->setGeometry(geometry);
  window->show();
  return window;
}

TEST(SceneWindowStackingGuiTest, WindowsAreStackedByTheirLevels) {
  PointerLock lock;
  // Made in the opposite order of their levels, so only restacking can
  // put them right.
  auto sizeControl = sessionWindow({300, 300, 28, 28});
  auto undoRedo = sessionWindow({290, 290, 80, 40});
  auto header = sessionWindow({100, 60, 400, 28});
  auto selection = sessionWindow({0, 0, 800, 600});
  QApplication::processEvents();
  QWidget* ordinary = new QWidget;  // an ordinary window, as a system prompt would be
  ordinary->setGeometry(200, 200, 100, 100);
  ordinary->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ordinary));

  window_levels::restackWindows({{selection.get(), 25}, {header.get(), 25}, {undoRedo.get(), 26},
                                 {sizeControl.get(), 27}});
  QApplication::sync();
  std::vector<int> at = positions({ordinary, selection.get(), header.get(), undoRedo.get(), sizeControl.get()});
  ASSERT_TRUE(std::none_of(at.begin(), at.end(), [](int position) { return position < 0; }));
  EXPECT_LT(at[0], at[1]) << "the session floats over ordinary windows";
  EXPECT_LT(at[1], at[2]);
  EXPECT_LT(at[2], at[3]);
  EXPECT_LT(at[3], at[4]);

  // Not floating: the normal-level windows go beneath the ordinary one, the
  // size control stays above it.
  window_levels::restackWindows({{selection.get(), 0}, {header.get(), 0}, {undoRedo.get(), 0},
                                 {sizeControl.get(), 26}});
  QApplication::sync();
  at = positions({ordinary, selection.get(), header.get(), undoRedo.get(), sizeControl.get()});
  EXPECT_LT(at[1], at[0]);
  EXPECT_LT(at[2], at[0]);
  EXPECT_LT(at[3], at[0]);
  EXPECT_LT(at[1], at[2]) << "equal levels keep their order";
  EXPECT_LT(at[2], at[3]);
  EXPECT_GT(at[4], at[0]);
  delete ordinary;
}

}  // namespace
}  // namespace kelvo::test
