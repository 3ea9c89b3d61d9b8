/*
 * Registers two factories: the shortcut store over the standard user defaults, and the hot key
 * manager, which takes that store from the same container as it is constructed.
 */
#include "hotkeys/services.h"

#include "core/service_keys.h"
#include "hotkeys/hot_key_settings.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"

namespace kelvo {

void registerHotKeysServices(Container& container,
                             std::function<GlobalHotKeysManager::FullScreenshot()> makeFullScreenshot) {
  using namespace service_keys;
  container.registerFactory<HotKeySettingsService>(
      hotkeySettingsService, [] { return std::make_shared<HotKeySettings>(UserDefaults::standard()); });
  // Holds the container by reference, so the container must outlive the factory.
  container.registerFactory<GlobalHotKeysService>(globalHotKeysService, [&container, makeFullScreenshot] {
    // Without a maker the writer is empty, and presses of the full-screen key do nothing.
    return std::make_shared<GlobalHotKeysManager>(container,
                                                  makeFullScreenshot ? makeFullScreenshot() : GlobalHotKeysManager::FullScreenshot());
  });
}

}  // namespace kelvo
