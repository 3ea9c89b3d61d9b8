#include "onboarding/services.h"

#include "core/service_keys.h"
#include "onboarding/device_permission_manager.h"
#include "platform/container/container.h"

namespace kelvo {

void registerOnboardingServices(Container& container) {
  container.registerFactory<DevicePermissionService>(service_keys::devicePermissionService,
                                                     [] { return std::make_shared<DevicePermissionManager>(); });
}

}  // namespace kelvo
