/*
 * Scales a size by the chosen mode and centres the result in the bounds, which it may overhang
 * when the mode is none.
 */
#include "editor/image_fitting_rect_calculator.h"

#include <algorithm>

namespace kelvo {

QRectF ImageFittingRectCalculator::fittingRect(const QSizeF& size, const QRectF& bounds, ImageScaling scaling) const {
  // An empty or NaN size is returned unscaled at the origin, ignoring the bounds, which avoids
  // dividing by zero.
  if (!(size.width() > 0) || !(size.height() > 0)) return {0, 0, size.width(), size.height()};

  const auto proportional = [&] {
    // The tighter axis decides: 400 x 200 in 100 x 100 gives 0.25, so 100 x 50.
    const double factor = std::min(bounds.width() / size.width(), bounds.height() / size.height());
    return size * factor;
  };
  QSizeF placed = size;
  switch (scaling) {
    case ImageScaling::proportionallyUpOrDown:
      placed = proportional();
      break;
    case ImageScaling::axesIndependently:
      placed = bounds.size();
      break;
    case ImageScaling::proportionallyDown:
      if (bounds.width() < size.width() || bounds.height() < size.height()) placed = proportional();
      break;
    case ImageScaling::none:
      break;
  }
  return {bounds.x() + (bounds.width() - placed.width()) * 0.5, bounds.y() + (bounds.height() - placed.height()) * 0.5,
          placed.width(), placed.height()};
}

}  // namespace kelvo
