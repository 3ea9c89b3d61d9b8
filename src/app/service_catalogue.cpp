/*
 * Fills a container with service factories in one call. Each folder's registration runs first,
 * with the configuration handed on only to the core and cloud ones, and the three start-up
 * services follow. Those three factories make their object when the container asks for it, not
 * here.
 */
#include "app/service_catalogue.h"

#include "app/auto_login.h"
#include "app/dock_manager.h"
#include "app/status_item_manager.h"
#include "capture/services.h"
#include "cloud/services.h"
#include "core/service_keys.h"
#include "core/services.h"
#include "editor/services.h"
#include "hotkeys/services.h"
#include "library/services.h"
#include "menubar/services.h"
#include "onboarding/services.h"
#include "recording/services.h"
#include "settings/services.h"
#include "platform/container/container.h"

namespace kelvo {

void registerServices(Container& container, const ServiceConfiguration& configuration) {
  using namespace service_keys;
  registerCoreServices(container, configuration);
  registerLibraryServices(container);
  // The closure holds the container by reference, so the container must outlive it. The screenshot
  // taker is made when the closure is called, not during registration.
  registerHotKeysServices(container, [&container] { return makeFullScreenshotTaker(container); });
  registerCaptureServices(container);
  registerEditorServices(container);
  registerCloudServices(container, configuration);
  registerOnboardingServices(container);
  registerRecordingServices(container);
  registerMenubarServices(container);
  registerSettingsServices(container);

  // Start-up: the login item, the Dock policy and the status item.
  container.registerFactory<AutoLoginService>(autoLoginService, [] { return std::make_shared<AutoLogin>(); });
  container.registerFactory<DockService>(dockService, [] { return std::make_shared<DockManager>(); });
  container.registerFactory<StatusItemService>(statusItemService, [] { return std::make_shared<StatusItemManager>(); });
}

}  // namespace kelvo
