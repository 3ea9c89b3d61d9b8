#pragma once

#include "core/annotation_color.h"

#include <vector>

namespace kelvo {

// The colours the annotation tools offer, in the order of the colour pickers
// and of their keys: orange (1), yellow (2), green (3), fuchsia (4) and
// violet (5), ids 0 to 4. Made once, on first use, and shared; safe to read
// from any thread.
class AnnotationColorsHelper {
 public:
  static const std::vector<AnnotationColor>& colors();
};

}  // namespace kelvo
