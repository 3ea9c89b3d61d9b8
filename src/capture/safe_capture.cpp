/*
 * Converts display-space rectangles to root pixels and wraps screen grabs in results that hold an
 * image or an error. The grab functions do no conversion: they expect root pixels, as
 * rootPixelRect() gives them. Single and batch grabs both end in captureResult(), so failures are
 * logged and reported alike.
 */
#include "capture/safe_capture.h"

#include "core/screenshot_errors.h"
#include "platform/logging/log.h"
#include "platform/screen/display_space.h"


namespace kelvo {

std::optional<QRect> rootPixelRect(const QRectF& displaySpaceRect, const ScreenProvider& provider) {
  const QList<Screen> screens = provider.screens();
  if (screens.isEmpty() || displaySpaceRect.isEmpty()) return std::nullopt;
  // The first screen's height is the reference for the flip, whichever screen holds the rectangle.
  const QRectF global = displaySpaceToGlobal(displaySpaceRect, screens.first().frame.height());
  const QRect pixels = provider.coordinates().globalToRootPixels(global);
  // A very thin rectangle can pass the first check and still round to no pixels.
  if (pixels.isEmpty()) return std::nullopt;
  return pixels;
}

namespace {

CaptureResult<QImage> captureResult(const QRect& rootPixels, GrabResult grab) {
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

}  // namespace

CaptureResult<QImage> safeCaptureImage(const QRect& rootPixels, const ScreenGrabber& grabber, QImage reuse) {
  return captureResult(rootPixels, grabber.grab(rootPixels, std::move(reuse)));
}

std::vector<CaptureResult<QImage>> safeCaptureImages(std::vector<ScreenGrabber::Area> areas,
                                                     const ScreenGrabber& grabber) {
  // The rectangles are copied out because grabAll() takes the areas away, and captureResult()
  // needs them for its log line.
  std::vector<QRect> rects;
  for (const ScreenGrabber::Area& area : areas) rects.push_back(area.rect);
  std::vector<GrabResult> grabs = grabber.grabAll(std::move(areas));
  std::vector<CaptureResult<QImage>> results;
  for (size_t i = 0; i < grabs.size(); ++i) results.push_back(captureResult(rects[i], std::move(grabs[i])));
  return results;
}

}  // namespace kelvo
