#pragma once

#include <QRect>

#include <optional>

namespace kelvo {

// Where the desktop's system tray stands, in X11 root pixels: the outermost
// shown window of the program that holds the tray (_NET_SYSTEM_TRAY_S0),
// such as trayer's panel or the tray plugin in xfce4-panel, whose icons,
// StatusNotifierItems among them, it draws. None without a tray, or while
// the tray shows no window on the screen.
std::optional<QRect> systemTrayArea();

}  // namespace kelvo
