#pragma once

#include <QRectF>

namespace kelvo {

// Keeps the rectangles a selection view shows on its screen. Rectangles are
// in global coordinates (screen_coordinates.h): y() is the lower edge.
class SelectionViewFrameValidator {
 public:
  virtual ~SelectionViewFrameValidator() = default;

  // The rectangle moved onto the screen; its size never changes.
  virtual QRectF validatedFrame(const QRectF& rect) const = 0;
  // Whether the rectangle lies wholly on the screen (edges may touch).
  virtual bool isValidFrame(const QRectF& rect) const = 0;
};

}  // namespace kelvo
