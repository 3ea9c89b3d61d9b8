#pragma once

#include <QImage>
#include <QRectF>
#include <QUrl>

namespace kelvo {

// A freshly taken screenshot on its way from the capture session to saving,
// pinning and sharing.
struct ScreenshotData {
  // The captured image.
  QImage image;
  // The captured rectangle of the screen, in global screen coordinates.
  QRectF rect;
  // The file the screenshot was written to; empty until it is written.
  QUrl fileUrl;
};

}  // namespace kelvo
