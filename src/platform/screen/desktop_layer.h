#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace kelvo {

// The desktop layer of the X server: the wallpaper that a wallpaper setter
// leaves on the root window, the desktop-type windows that file managers
// draw their icons in, and windows of our own placed just above them.
// Any thread (it uses the screen layer's own connection); the window calls
// take the X id of a window made by Qt (QWidget::winId()).
class DesktopLayer {
 public:
  DesktopLayer() = delete;

  // The root background pixmap that wallpaper setters publish in
  // _XROOTPMAP_ID (else ESETROOT_PMAP_ID), read into an image in root
  // pixels with the pixmap's size (Format_RGB32). None when neither property
  // names a pixmap that can be read.
  static std::optional<QImage> rootBackgroundImage();

  // The viewable desktop-type windows (_NET_WM_WINDOW_TYPE_DESKTOP) in root
  // coordinates, front to back, leaving out `excluded` (client or top-level
  // ids).
  static QList<QRect> desktopWindowFrames(const QList<quint32>& excluded = {});
  // The frames of the viewable windows that are neither desktop windows nor
  // docks, in root coordinates: what a grab of the desktop would show in
  // front of it.
  static QList<QRect> windowFramesAboveDesktop();

  // Marks a window that is not yet mapped as a desktop window on every
  // virtual desktop (_NET_WM_WINDOW_TYPE_DESKTOP, _NET_WM_DESKTOP all),
  // left out of task bars and pagers. False without a server.
  static bool makeDesktopWindow(quint32 window);
  // Restacks a mapped window just above the front-most desktop window that
  // is not in `excluded`, or to the bottom of the stack when there is none:
  // above the desktop and its icons, below every ordinary window. Under a
  // window manager through _NET_RESTACK_WINDOW, else directly.
  static void stackAboveDesktop(quint32 window, const QList<quint32>& excluded = {});
  // The X ids of the windows directly below the root window, bottom to
  // top (for checking the stacking order).
  static QList<quint32> stackingOrder();
  // The top-level window (child of the root) that holds `window`.
  static quint32 topLevelOf(quint32 window);
};

}  // namespace kelvo
