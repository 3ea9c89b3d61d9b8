/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "core/annotation_window_controller.h"

namespace kelvo {

AnnotationWindowController::~AnnotationWindowController() = default;

}  // namespace kelvo
