#include "capture/safe_capture.h"

#include "core/screenshot_errors.h"
#include "platform/logging/log.h"
#include "platform/screen/display_space.h"


namespace kelvo {

std::optional<QRect> rootPixelRect(const QRectF& displaySpaceRect, const ScreenProvider& provider) {
  const QList<Screen> screens = provider.screens();
  if (screens.isEmpty() || displaySpaceRect.isEmpty()) return std::nullopt;
  const QRectF global = displaySpaceToGlobal(displaySpaceRect, screens.first().frame.height());
  const QRect pixels = provider.coordinates().globalToRootPixels(global);
  if (pixels.isEmpty()) return std::nullopt;
  return pixels;
}

CaptureResult<QImage> safeCaptureImage(const QRect& rootPixels, const ScreenGrabber& grabber, QImage reuse) {
  GrabResult grab = grabber.grab(rootPixels, std::move(reuse));
  if (!grab.ok() || grab.image.isNull()) {
    Log::error(QStringLiteral("Screen grab of %1,%2 %3x%4 failed. %5")
                   .arg(rootPixels.x())
                   .arg(rootPixels.y())
                   .arg(rootPixels.width())
                   .arg(rootPixels.height())
                   .arg(errorSuffix(grab.error)));
    return CaptureResult<QImage>::failure(SafeCaptureError::nilImageReturned(grab.error));
  }
  return CaptureResult<QImage>::success(std::move(grab.image));
}

}  // namespace kelvo
