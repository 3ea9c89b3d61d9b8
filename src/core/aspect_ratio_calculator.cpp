/*
 * Reduces two sides to a ratio in lowest terms, after wholeSide() has made each a non-negative
 * whole number within int: 1920.7 x 1080 becomes 16:9.
 */
#include "core/aspect_ratio_calculator.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace kelvo {

namespace {

long long wholeSide(double side) {
  // Converting NaN or infinity to an integer is undefined, so they count as 0.
  if (!std::isfinite(side)) return 0;
  const double truncated = std::trunc(std::abs(side));
  if (truncated > static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<long long>(truncated);
}

}  // namespace

AspectRatio AspectRatioCalculator::calculate(double width, double height) {
  const long long w = wholeSide(width);
  const long long h = wholeSide(height);
  const long long divisor = std::gcd(w, h);
  // The divisor is 0 only when both sides are 0.
  if (divisor == 0) return {0, 0};
  return {static_cast<int>(w / divisor), static_cast<int>(h / divisor)};
}

}  // namespace kelvo
