/*
 * Sets and reads the X keyboard focus over Qt's own connection, so it needs a QGuiApplication
 * running on X11; without one the calls return false or 0. The reading calls wait for the server's
 * answer.
 */
#include "platform/screen/keyboard_focus.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kelvo::keyboard_focus {

namespace {

// Qt's own connection to the X server, or none without one.
xcb_connection_t* qtConnection() {
  // The cast gives null for a missing application or one without a GUI.
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool take(QWidget& window) {
  QWidget* top = window.window();
  if (!top->isVisible()) return false;
  xcb_connection_t* c = qtConnection();
  if (!c) return false;
  // On Qt's own connection, after its map request.
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(top->winId()), XCB_CURRENT_TIME);
  xcb_flush(c);
  // The request has been sent; whether the server carried it out is not checked.
  return true;
}

// Climbs from the focused window through its parents until it meets this window, for at most 16
// levels.
bool isOn(QWidget& window) {
  QWidget* top = window.window();
  if (!top->isVisible()) return false;
  xcb_connection_t* c = qtConnection();
  if (!c) return false;
  const auto own = static_cast<xcb_window_t>(top->winId());
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  if (!focus) return false;
  xcb_window_t at = focus->focus;
  // XCB_NONE and PointerRoot (1) name no window.
  for (int depth = 0; depth < 16 && at > 1; ++depth) {
    if (at == own) return true;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr), &std::free);
    // A parent equal to the root makes this a top-level window, and it was not ours.
    if (!tree || tree->parent == tree->root) return false;
    at = tree->parent;
  }
  return false;
}

quint32 focusedWindowId() {
  xcb_connection_t* c = qtConnection();
  if (!c) return 0;
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return focus ? focus->focus : 0;
}

}  // namespace kelvo::keyboard_focus
