/*
 * Reads the monitors and pointer from Qt and hands them on in global coordinates. x11Screens()
 * takes a fresh snapshot of Qt's screens, and arrangeScreens() turns it into both the screen list
 * and the conversion. Nothing is cached between calls, so a list and a conversion fetched
 * separately may describe different layouts if a monitor changed in between.
 */
#include "platform/screen/qt_screen_provider.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kelvo {

namespace {

bool hasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Empty when the monitor reports neither part; arrangeScreens() then shows the id as the name.
QString readableName(const QScreen& screen) {
  return QStringLiteral("%1 %2").arg(screen.manufacturer(), screen.model()).trimmed();
}

}  // namespace

QList<X11Screen> QtScreenProvider::x11Screens() {
  QList<X11Screen> result;
  if (!hasGuiApplication()) return result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    X11Screen entry;
    entry.id = screen->name();
    entry.name = readableName(*screen);
    entry.geometry = screen->geometry();
    entry.availableGeometry = screen->availableGeometry();
    entry.devicePixelRatio = screen->devicePixelRatio();
    entry.physicalSize = screen->physicalSize();
    entry.primary = screen == primary;
    result.append(entry);
  }
  return result;
}

QList<Screen> QtScreenProvider::screens() const { return arrangeScreens(x11Screens()).screens; }

QPointF QtScreenProvider::mouseLocation() const {
  if (!hasGuiApplication()) return {};
  return coordinates().x11ToGlobal(QPointF(QCursor::pos()));
}

ScreenCoordinates QtScreenProvider::coordinates() const { return arrangeScreens(x11Screens()).coordinates; }

// The static is built once, at the first call, and shared by later callers.
std::shared_ptr<ScreenProvider> systemScreenProvider() {
  static const auto provider = std::make_shared<QtScreenProvider>();
  return provider;
}

}  // namespace kelvo
