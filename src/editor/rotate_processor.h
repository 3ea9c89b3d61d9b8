#pragma once

#include <QImage>

#include <optional>

namespace kelvo {

// Turns a bitmap about its centre onto a canvas of the turned bounding box.
// A positive angle turns the picture counter-clockwise, as seen on screen.
class RotateProcessor final {
 public:
  std::optional<QImage> rotate(const QImage& image, double degrees) const;
};

}  // namespace kelvo
