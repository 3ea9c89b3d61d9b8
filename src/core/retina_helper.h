#pragma once

#include "platform/container/container.h"

namespace kelvo {

class ScreenCaptureHelperService;

// Answers the settings panes' one screen question: whether a screen with a
// scale factor of 2 or more is connected.
class RetinaHelper final {
 public:
  // Takes `screenCaptureHelperService` from `container` eagerly.
  explicit RetinaHelper(Container& container = Container::shared());

  bool hasRetinaScreen() const;

 private:
  Injected<ScreenCaptureHelperService> screenCaptureHelper_;
};

}  // namespace kelvo
