/*
 * Converts the X11 window list into entries with global frames and finds the one under a point. A
 * lookup by screen provider reads the window list anew, converts every entry, keeps layer 0 and
 * takes the first hit, so the result depends on the list running front to back. Nothing is cached
 * between calls.
 */
#include "capture/window_picker.h"

#include "platform/screen/display_space.h"

namespace kelvo {

// onScreenWindows() keeps layer 0 alone, so giving another kind the value 0 would make its windows
// pickable.
int WindowPicker::layer(X11WindowKind kind) {
  switch (kind) {
    case X11WindowKind::desktop:
      return -1000;
    case X11WindowKind::normal:
      return 0;
    case X11WindowKind::dock:
      return 20;
    case X11WindowKind::menu:
      return 101;
    case X11WindowKind::notification:
      return 102;
    case X11WindowKind::tooltip:
      return 103;
    case X11WindowKind::overrideRedirect:
      break;
  }
  return 1000;
}

QList<SystemWindow> WindowPicker::systemWindows(const QList<X11Window>& windows, const ScreenProvider& provider) {
  QList<SystemWindow> result;
  const QList<Screen> screens = provider.screens();
  // Needed before first(), which must not be called on an empty list.
  if (screens.isEmpty()) return result;
  const double height = screens.first().frame.height();
  const ScreenCoordinates coordinates = provider.coordinates();
  for (const X11Window& window : windows) {
    SystemWindow entry;
    // An empty title leaves the name unset, so callers have one case to test instead of two.
    if (!window.title.isEmpty()) entry.windowName = window.title;
    const QString owner = WindowList::ownerName(window);
    if (!owner.isEmpty()) entry.windowOwnerName = owner;
    entry.windowNumber = window.id;
    entry.windowLayer = layer(window.kind);
    // Window frames are root pixels: through the screen that shows the window.
    entry.frame = coordinates.x11ToGlobal(coordinates.rootPixelsToX11(QRectF(window.frame)));
    entry.originalFrame = globalToDisplaySpace(entry.frame, height);
    entry.rawData = window.properties;
    // Inserting replaces a property already stored under the same key, so these two ids win over
    // the window's own properties.
    entry.rawData.insert(QStringLiteral("id"), static_cast<qint64>(window.id));
    entry.rawData.insert(QStringLiteral("topLevelId"), static_cast<qint64>(window.topLevelId));
    result.append(entry);
  }
  return result;
}

QList<SystemWindow> WindowPicker::onScreenWindows(const ScreenProvider& screens) {
  QList<SystemWindow> result;
  for (SystemWindow& window : systemWindows(WindowList::windows(), screens)) {
    if (window.windowLayer == 0) result.append(std::move(window));
  }
  return result;
}

std::optional<SystemWindow> WindowPicker::windowAtPoint(QPointF point, const QList<SystemWindow>& windows) {
  for (const SystemWindow& window : windows) {
    const QRectF& f = window.frame;
    // Half-open ranges give a shared edge to one window: with frames spanning x 0 to 100 and 100
    // to 200, x = 100 hits only the second.
    if (point.x() >= f.x() && point.x() < f.x() + f.width() && point.y() >= f.y() && point.y() < f.y() + f.height()) {
      return window;
    }
  }
  return std::nullopt;
}

std::optional<SystemWindow> WindowPicker::windowAtPoint(QPointF point, const ScreenProvider& screens) {
  return windowAtPoint(point, onScreenWindows(screens));
}

QPointF WindowPicker::pointOfPixel(QPoint rootPixel, const ScreenProvider& provider) {
  const ScreenCoordinates coordinates = provider.coordinates();
  // Pixel (10, 20) becomes (10.5, 20.5). Its corner could lie exactly on a window's edge, where
  // the half-open test might choose the neighbour.
  return coordinates.x11ToGlobal(coordinates.rootPixelsToX11(QPointF(rootPixel) + QPointF(0.5, 0.5)));
}

}  // namespace kelvo
