#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kelvo {

// What a top-level window is for, from its _NET_WM_WINDOW_TYPE (or the
// override-redirect flag of a window no window manager handles).
enum class X11WindowKind {
  // An application window: normal, dialog, utility, toolbar, splash, or
  // without a type.
  normal,
  desktop,
  dock,
  // Menus, pop-ups and combo lists.
  menu,
  tooltip,
  notification,
  // A window that bypasses the window manager (overlays, drag icons, menus of
  // toolkits that set no type).
  overrideRedirect,
};

// One viewable top-level window, in X11 root coordinates.
struct X11Window {
  // The client window (the one with the title and class).
  quint32 id = 0;
  // The child of the root window that holds it: its window-manager frame,
  // or the client itself without a reparenting window manager.
  quint32 topLevelId = 0;
  // _NET_WM_NAME, else WM_NAME; empty when neither is set.
  QString title;
  // The two strings of WM_CLASS.
  QString instanceName;
  QString className;
  std::optional<qint64> pid;
  // The window with its frame: the client's area grown by _NET_FRAME_EXTENTS
  // under a window manager, the top-level window's outer rectangle (border
  // included) without one.
  QRect frame;
  X11WindowKind kind = X11WindowKind::normal;
  // Every property read for the entry, by name (for diagnostics).
  QVariantMap properties;
};

// The windows on the screen, as the X server and the window manager know
// them. Main thread or any other: it uses the screen layer's own connection.
class WindowList {
 public:
  WindowList() = delete;

  // The viewable top-level windows, front to back. Under a window manager
  // that keeps _NET_CLIENT_LIST_STACKING, its clients (minimised ones left
  // out); else the viewable children of the root window in stacking order.
  static QList<X11Window> windows();
  // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK).
  static bool hasWindowManager();
  // The pointer's position on the root window; none without a server.
  static std::optional<QPoint> pointerPosition();
  // The name of the program that owns the window: the class of WM_CLASS,
  // else the command of its process, else empty.
  static QString ownerName(const X11Window& window);
};

}  // namespace kelvo
