#include "platform/screen/keyboard_focus.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace kelvo::keyboard_focus {

bool take(QWidget& window) {
  QWidget* top = window.window();
  if (!top->isVisible()) return false;
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  // On Qt's own connection, after its map request.
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(top->winId()), XCB_CURRENT_TIME);
  xcb_flush(c);
  return true;
}

}  // namespace kelvo::keyboard_focus
