#pragma once

#include "platform/screen/screen_provider.h"
#include "platform/screen/window_list.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kelvo {

// One window of the screen.
struct SystemWindow {
  std::optional<QString> windowName;
  std::optional<QString> windowOwnerName;
  // The X window id of the client window.
  qint64 windowNumber = 0;
  // 0 for application windows; other kinds lie in other layers (see
  // WindowPicker::layer()).
  int windowLayer = 0;
  // The frame in the display space (display_space.h).
  QRectF originalFrame;
  // The same rectangle in global coordinates.
  QRectF frame;
  // What the window list knows of it.
  QVariantMap rawData;
};

// Reads the window list and finds the window under a point. Main thread (it
// reads the screens).
class WindowPicker {
 public:
  WindowPicker() = delete;

  // The application windows on the screen (layer 0), front to back.
  static QList<SystemWindow> onScreenWindows(const ScreenProvider& screens);
  // Every window of the list, of any layer, in the list's order: frames
  // from X11 root pixels through the scale factor of the main screen and
  // the provider's conversion, flipped about the first screen's height for
  // the display space. Empty without screens.
  static QList<SystemWindow> systemWindows(const QList<X11Window>& windows, const ScreenProvider& screens);
  // The first window of onScreenWindows() whose frame contains the point
  // (global coordinates): the left and bottom edges are inside, the right and
  // top edges are not.
  static std::optional<SystemWindow> windowAtPoint(QPointF point, const ScreenProvider& screens);
  static std::optional<SystemWindow> windowAtPoint(QPointF point, const QList<SystemWindow>& windows);
  // The global point at the centre of a root pixel, which every edge rule
  // puts inside the window that shows that pixel.
  static QPointF pointOfPixel(QPoint rootPixel, const ScreenProvider& screens);

  // The layer of a kind of window, ordered like the window levels of other
  // desktops: desktop -1000, application windows 0, docks and panels 20,
  // menus 101, notifications 102, tooltips 103, windows outside the window
  // manager 1000.
  static int layer(X11WindowKind kind);
};

}  // namespace kelvo
