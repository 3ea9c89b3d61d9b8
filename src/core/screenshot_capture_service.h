#pragma once

#include "core/capture_result.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_grabber.h"

#include <QImage>

namespace kelvo {

// Captures whole displays. Container key `screenshotCaptureService`.
class ScreenshotCaptureService {
 public:
  virtual ~ScreenshotCaptureService() = default;

  // The identifier of the screen's display: its RandR monitor. 0 when the
  // server knows no monitor of that name. Any thread.
  virtual DisplayID displayID(const Screen& screen) const = 0;
  // The whole display at its full pixel density; `scale` (truncated) is the
  // factor by which the display's pixels exceed its points, 1 on plain X11.
  // A display that is no longer connected fails with
  // ScreenshotCapturerError::displayNotFound, a grab without pixels with
  // SafeCaptureError::nilImageReturned. Blocking: call it off the main
  // thread.
  virtual CaptureResult<QImage> captureImage(DisplayID displayID, double scale) const = 0;
};

}  // namespace kelvo
