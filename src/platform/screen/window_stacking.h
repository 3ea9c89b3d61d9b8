#pragma once

#include <QList>

namespace kelvo::window_stacking {

// Restacking of windows that the window manager does not stack (made with
// Qt::BypassWindowManagerHint): they stand wherever their program puts
// them, above every managed window mapped before them. putBelow() and
// raise() take X ids of such mapped windows (QWidget::winId()); any thread.

// Puts `windows` directly below the top-level window `sibling` (a child of
// the root, such as the window manager's frame of a dialog), keeping their
// order among themselves. Those already below it stay where they are.
void putBelow(const QList<quint32>& windows, quint32 sibling);
// Puts `windows` in front of every other window, keeping their order among
// themselves.
void raise(const QList<quint32>& windows);

// Asks the window manager to keep the mapped managed window `window` in its
// top layer (_NET_WM_STATE_ABOVE), with the windows that stay on top. No-op
// without a window manager.
void keepAbove(quint32 window);

}  // namespace kelvo::window_stacking
