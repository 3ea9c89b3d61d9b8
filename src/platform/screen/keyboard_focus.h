#pragma once

#include <QWidget>

namespace kelvo::keyboard_focus {

// Gives a shown top-level window the X keyboard focus now. Qt's own request
// carries the time of the last event Qt saw and is dropped by the server
// when the focus moved later than that; windows outside the window manager
// have nobody else to give them the focus. False when the X server cannot
// be asked or the window is not shown.
bool take(QWidget& window);

}  // namespace kelvo::keyboard_focus
