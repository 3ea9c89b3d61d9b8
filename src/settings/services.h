#pragma once

namespace kelvo {

class Container;

// The settings folder's services: the "Convert to GIF" window.
void registerSettingsServices(Container& container);

}  // namespace kelvo
