#pragma once

#include "core/capture_result.h"
#include "core/screenshot_data.h"

#include <functional>

namespace kelvo {

class Container;

// Registers the capture session's services: whole-display grabs, the
// selection tool, selection presets and the previous selection, the
// desktop icon cover, window capture and the capture devices.
void registerCaptureServices(Container& container);

// A screenshot writer of its own that takes the whole screen under the
// mouse into a new capture file (for the full-screen hot key).
std::function<void(CaptureCompletion<ScreenshotData>)> makeFullScreenshotTaker(Container& container);

}  // namespace kelvo
