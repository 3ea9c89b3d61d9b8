#pragma once

#include "core/screenshot_capture_service.h"
#include "platform/screen/screen_grabber.h"

#include <memory>

namespace kelvo {

// Whole-display captures as root grabs of the display's RandR monitor.
class ScreenshotCapturer final : public ScreenshotCaptureService {
 public:
  explicit ScreenshotCapturer(std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system());

  DisplayID displayID(const Screen& screen) const override;
  CaptureResult<QImage> captureImage(DisplayID displayID, double scale) const override;

 private:
  std::shared_ptr<ScreenGrabber> grabber_;
};

}  // namespace kelvo
