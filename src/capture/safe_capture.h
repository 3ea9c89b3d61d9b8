#pragma once

#include "core/capture_result.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/screen_provider.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace kelvo {

// Where a display-space rectangle (display_space.h) lies in root pixels:
// through the main screen's height into global coordinates, then through the
// provider's conversion into the pixels of the screen that holds it (its
// own origin and scale), each edge rounded. None without screens or for an
// empty rectangle.
//
// Reads the provider's screens: main thread with the system provider.
std::optional<QRect> rootPixelRect(const QRectF& displaySpaceRect, const ScreenProvider& screens);

// The pixels of a root rectangle at the display's full density, one pixel
// per device pixel. A grab that gives no image fails with
// SafeCaptureError::nilImageReturned with the grabber's reason (also logged).
// `reuse`, an earlier grab of the same size handed back, takes the pixels
// instead of new memory (ScreenGrabber::grab). Blocking; any thread.
CaptureResult<QImage> safeCaptureImage(const QRect& rootPixels, const ScreenGrabber& grabber, QImage reuse = {});
// Several root rectangles at once, each as safeCaptureImage gives it, in the
// same order (ScreenGrabber::grabAll).
std::vector<CaptureResult<QImage>> safeCaptureImages(std::vector<ScreenGrabber::Area> areas,
                                                     const ScreenGrabber& grabber);

}  // namespace kelvo
