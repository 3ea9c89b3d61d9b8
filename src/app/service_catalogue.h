#pragma once

#include "core/service_configuration.h"

namespace kelvo {

class Container;

// Registers the factory of every service of this build: each folder's own
// registration, in order, and the start-up services of the application.
void registerServices(Container& container, const ServiceConfiguration& configuration);

}  // namespace kelvo
