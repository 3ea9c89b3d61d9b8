/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "editor/annotation_window_controller.h"

namespace kelvo {

AnnotationWindowController::~AnnotationWindowController() = default;

}  // namespace kelvo
