#include "platform/screen/input_shape.h"

#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace kelvo::input_shape {

bool setPassesPointer(QWidget& window, bool passes) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  const auto id = static_cast<xcb_window_t>(window.window()->winId());
  if (passes) {
    // No rectangle: the window takes no pointer event anywhere.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
  } else {
    // No mask: the input shape is the window's own again.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  }
  xcb_flush(c);
  return true;
}

}  // namespace kelvo::input_shape
