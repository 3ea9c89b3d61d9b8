/*
 * Serves screens, a pointer position and a coordinate conversion from memory. Getters return
 * copies made under the one mutex that the setters also take. Each call locks for itself, so
 * values from two getters may come from before and after a setter.
 */
#include "platform/screen/fixed_screen_provider.h"

namespace kelvo {

FixedScreenProvider::FixedScreenProvider(QList<Screen> screens, QPointF mouseLocation, ScreenCoordinates coordinates)
    : screens_(std::move(screens)), mouseLocation_(mouseLocation), coordinates_(coordinates) {}

FixedScreenProvider::FixedScreenProvider(const QList<X11Screen>& x11Screens, QPointF mouseLocation)
    : mouseLocation_(mouseLocation) {
  // One call yields both parts, so the screens and their conversion belong together.
  ScreenArrangement arrangement = arrangeScreens(x11Screens);
  screens_ = std::move(arrangement.screens);
  coordinates_ = arrangement.coordinates;
}

QList<Screen> FixedScreenProvider::screens() const {
  std::lock_guard lock(mutex_);
  return screens_;
}

QPointF FixedScreenProvider::mouseLocation() const {
  std::lock_guard lock(mutex_);
  return mouseLocation_;
}

ScreenCoordinates FixedScreenProvider::coordinates() const {
  std::lock_guard lock(mutex_);
  return coordinates_;
}

void FixedScreenProvider::setScreens(QList<Screen> screens, ScreenCoordinates coordinates) {
  // One lock covers both assignments.
  std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
  coordinates_ = coordinates;
}

void FixedScreenProvider::setMouseLocation(QPointF location) {
  std::lock_guard lock(mutex_);
  mouseLocation_ = location;
}

}  // namespace kelvo
