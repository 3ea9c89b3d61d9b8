/*
 * Ties the onboarding interfaces to their implementations by giving the container a factory under
 * each service key.
 */
#include "onboarding/services.h"

#include "core/service_keys.h"
#include "onboarding/device_permission_manager.h"
#include "onboarding/onboarding.h"
#include "onboarding/permissions_scene_assembler.h"
#include "onboarding/tutorial_manager.h"
#include "platform/container/container.h"

namespace kelvo {

void registerOnboardingServices(Container& container) {
  container.registerFactory<DevicePermissionService>(service_keys::devicePermissionService,
                                                     [] { return std::make_shared<DevicePermissionManager>(); });
  // This factory and the tutorial's keep a reference to the container, so the container must
  // outlive their use.
  container.registerFactory<OnboardingService>(service_keys::onboardingService,
                                               [&container] { return std::make_shared<Onboarding>(container); });
  // TutorialManager looks up the device permission service once, in its constructor, so that
  // factory must be registered before this one runs.
  container.registerFactory<TutorialService>(service_keys::tutorialService,
                                             [&container] { return std::make_shared<TutorialManager>(container); });
  container.registerFactory<PermissionsSceneService>(service_keys::permissionsSceneService,
                                                     [] { return std::make_shared<PermissionsSceneAssembler>(); });
}

}  // namespace kelvo
