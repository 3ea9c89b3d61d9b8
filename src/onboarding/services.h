#pragma once

namespace kelvo {

class Container;

// Registers the onboarding services: camera and microphone consent (asked
// for by the capture scene, its delegate, set when a scene is made), the
// first-use and permission cards, the popover tutorial and the permissions
// window.
void registerOnboardingServices(Container& container);

}  // namespace kelvo
