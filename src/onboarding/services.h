#pragma once

namespace kelvo {

class Container;

// Registers the permission services: camera and microphone consent, asked
// for by the capture scene (its delegate, set when a scene is made).
void registerOnboardingServices(Container& container);

}  // namespace kelvo
