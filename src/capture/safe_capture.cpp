#include "capture/safe_capture.h"

#include "core/screenshot_errors.h"
#include "platform/logging/log.h"
#include "platform/screen/display_space.h"

#include <cmath>

namespace kelvo {

std::optional<QRect> rootPixelRect(const QRectF& displaySpaceRect, const ScreenProvider& provider) {
  const QList<Screen> screens = provider.screens();
  if (screens.isEmpty() || displaySpaceRect.isEmpty()) return std::nullopt;
  const QRectF global = displaySpaceToGlobal(displaySpaceRect, screens.first().frame.height());
  double scale = 1.0;
  for (const Screen& screen : screens) {
    if (screen.frame.intersects(global)) {
      scale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0;
      break;
    }
  }
  const QRectF x11 = provider.coordinates().globalToX11(global);
  const int left = static_cast<int>(std::lround(x11.x() * scale));
  const int top = static_cast<int>(std::lround(x11.y() * scale));
  const int right = static_cast<int>(std::lround((x11.x() + x11.width()) * scale));
  const int bottom = static_cast<int>(std::lround((x11.y() + x11.height()) * scale));
  if (right <= left || bottom <= top) return std::nullopt;
  return QRect(left, top, right - left, bottom - top);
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
