#pragma once

#include "platform/screen/screen.h"

#include <QSizeF>

namespace kelvo {

// How the image editor learns the resolution of the screen it shows an image
// on. ScreenshotHelper is the implementation.
class ImageEditorScreenDPIHelper {
 public:
  virtual ~ImageEditorScreenDPIHelper() = default;

  // Horizontal (width) and vertical (height) resolution in dots per inch.
  virtual QSizeF screenDPI(const Screen& screen) const = 0;
};

}  // namespace kelvo
