#pragma once

#include <QRectF>
#include <QSizeF>

namespace kelvo {

// How a size is placed in a box.
enum class ImageScaling { proportionallyDown, axesIndependently, none, proportionallyUpOrDown };

// Places a size in a rectangle by a scaling mode, centred. Pure.
class ImageFittingRectCalculator final {
 public:
  QRectF fittingRect(const QSizeF& size, const QRectF& bounds, ImageScaling scaling) const;
};

}  // namespace kelvo
