#pragma once

#include <QWidget>

namespace kelvo::input_shape {

// Lets the pointer through a top-level window to what lies beneath (an
// empty X input shape), or makes the whole window take it again. Unlike
// Qt::WindowTransparentForInput this keeps the window's keyboard events: a
// click-through window with the keyboard focus still hears its keys. Creates
// the native window when it has none yet. False when the X server cannot be
// asked (no X11 session).
bool setPassesPointer(QWidget& window, bool passes);

}  // namespace kelvo::input_shape
