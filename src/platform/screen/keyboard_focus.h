#pragma once

#include <QWidget>

namespace kelvo::keyboard_focus {

// Gives a shown top-level window the X keyboard focus now. Qt's own request
// carries the time of the last event Qt saw and is dropped by the server
// when the focus moved later than that; windows outside the window manager
// have nobody else to give them the focus. False when the X server cannot
// be asked or the window is not shown.
bool take(QWidget& window);

// Whether the X keyboard focus is on the shown top-level window now (or a
// window inside it), as the X server tells, whatever Qt's notion is: a grab
// of the keyboard by another client, for one, moves Qt's focus away for its
// duration and leaves the X focus where it was.
bool isOn(QWidget& window);

// The X window that has the keyboard focus now: 0 for none, 1 for the
// window under the pointer, and 0 too when the X server cannot be asked.
quint32 focusedWindowId();

}  // namespace kelvo::keyboard_focus
