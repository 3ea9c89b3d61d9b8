#pragma once

namespace kelvo {

class Container;
struct ServiceConfiguration;

// The web API client and its settings, the account store and the profile
// refresh.
void registerCloudServices(Container& container, const ServiceConfiguration& configuration);

}  // namespace kelvo
