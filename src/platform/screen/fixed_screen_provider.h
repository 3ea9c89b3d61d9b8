#pragma once

#include "platform/screen/screen_arrangement.h"
#include "platform/screen/screen_provider.h"

#include <mutex>

namespace kelvo {

// A provider with a given arrangement, for tests and for code that runs
// without a display. Safe to use from any thread.
class FixedScreenProvider final : public ScreenProvider {
 public:
  FixedScreenProvider() = default;
  // Screens already in global coordinates, in the order given.
  explicit FixedScreenProvider(QList<Screen> screens, QPointF mouseLocation = {},
                               ScreenCoordinates coordinates = ScreenCoordinates());
  // The arrangement the X server would give for these monitors.
  explicit FixedScreenProvider(const QList<X11Screen>& x11Screens, QPointF mouseLocation = {});

  QList<Screen> screens() const override;
  QPointF mouseLocation() const override;
  ScreenCoordinates coordinates() const override;

  void setScreens(QList<Screen> screens, ScreenCoordinates coordinates = ScreenCoordinates());
  void setMouseLocation(QPointF location);

 private:
  mutable std::mutex mutex_;
  QList<Screen> screens_;
  QPointF mouseLocation_;
  ScreenCoordinates coordinates_;
};

}  // namespace kelvo
