#pragma once

namespace kelvo {

class Container;
struct ServiceConfiguration;

// The web API client and its settings, the account store and the profile
// refresh, the share states and the share manager.
void registerCloudServices(Container& container, const ServiceConfiguration& configuration);

}  // namespace kelvo
