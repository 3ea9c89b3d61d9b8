#pragma once

#include "hotkeys/global_hot_keys_manager.h"

#include <functional>

namespace kelvo {

class Container;

// Registers the hot keys' services: the stored shortcut of every action and
// the global capture hot keys made from them. `makeFullScreenshot` gives
// the full-screen hot key its screenshot writer when the hot keys are made.
void registerHotKeysServices(Container& container,
                             std::function<GlobalHotKeysManager::FullScreenshot()> makeFullScreenshot);

}  // namespace kelvo
