#pragma once

#include "core/screen_capture.h"

#include <QString>

namespace kelvo {

// The localised name of a capture's kind ("title_screenshot",
// "title_screencast", "title_gif", else "title_item").
QString itemTitle(const ScreenCapture& capture);

}  // namespace kelvo
