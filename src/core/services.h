#pragma once

namespace kelvo {

class Container;
struct ServiceConfiguration;

// Registers the services of the program's core: preferences and capture
// input settings, file locations, capture naming and screens, analytics,
// the pasteboard, alerts, tooltips, permissions, the app-group storage, the
// account store and the shortcut menu items.
void registerCoreServices(Container& container, const ServiceConfiguration& configuration);

}  // namespace kelvo
