#pragma once

#include <QImage>

namespace kelvo {

// Opens captured windows. Container key `captureWindowsService`.
class CaptureWindowsService {
 public:
  virtual ~CaptureWindowsService() = default;
  // Opens the captured window image in a new image editor on the screen
  // under the mouse pointer.
  virtual void openCapturedWindow(const QImage& image) = 0;
};

}  // namespace kelvo
