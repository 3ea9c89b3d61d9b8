/*
 * Answers whether there is a Retina screen by passing the question to the screen capture helper
 * service of the given container.
 */
#include "app/retina_helper.h"

#include "app/screen_capture_helper.h"
#include "app/service_keys.h"

namespace kelvo {

RetinaHelper::RetinaHelper(Container& container)
    : screenCaptureHelper_(service_keys::screenCaptureHelperService, container) {}

bool RetinaHelper::hasRetinaScreen() const { return screenCaptureHelper_->hasRetinaScreen(); }

}  // namespace kelvo
