/*
 * Passes its question on to the screen capture helper and stores no answer, so each call asks
 * again.
 */
#include "core/retina_helper.h"

#include "core/screen_capture_helper.h"
#include "core/service_keys.h"

namespace kelvo {

RetinaHelper::RetinaHelper(Container& container)
    : screenCaptureHelper_(service_keys::screenCaptureHelperService, container) {}

bool RetinaHelper::hasRetinaScreen() const { return screenCaptureHelper_->hasRetinaScreen(); }

}  // namespace kelvo
