/*
 * Registers the factory that builds the capture actions from the container.
 */
#include "menubar/services.h"

#include "core/service_keys.h"
#include "menubar/screen_capture_actions.h"
#include "platform/container/container.h"

namespace kelvo {

void registerMenubarServices(Container& container) {
  using namespace service_keys;
  // The factory keeps a reference, so the container must outlive it.
  container.registerFactory<ScreenCaptureActionsService>(
      screenCaptureActionsService, [&container] { return std::make_shared<ScreenCaptureActions>(container); });
}

}  // namespace kelvo
