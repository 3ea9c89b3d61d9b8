#include "capture/safe_capture.h"
#include "capture/screenshot_capturer.h"
#include "core/screenshot_errors.h"

namespace kelvo {

ScreenshotCapturer::ScreenshotCapturer(std::shared_ptr<ScreenGrabber> grabber) : grabber_(std::move(grabber)) {}

DisplayID ScreenshotCapturer::displayID(const Screen& screen) const { return grabber_->displayID(screen.id); }

CaptureResult<QImage> ScreenshotCapturer::captureImage(DisplayID displayID, double /*scale*/) const {
  // Root grabs are always in device pixels, so the display's full density
  // needs no scaling here.
  const auto monitor = grabber_->monitor(displayID);
  if (!monitor) return CaptureResult<QImage>::failure(ScreenshotCapturerError::displayNotFound(displayID));
  return safeCaptureImage(monitor->geometry, *grabber_);
}

}  // namespace kelvo
