/*
 * Compares a point with a rectangle's corners, and a rectangle's size with a whole-number ratio.
 * Negative sizes are made positive first in both.
 */
#include "core/rect_corner.h"

#include <cmath>
#include <limits>

namespace kelvo {

RectCorner corner(QPointF point, const QRectF& rect) {
  const QRectF r = rect.normalized();
  const double minX = r.x();
  const double maxX = r.x() + r.width();
  const double minY = r.y();
  const double maxY = r.y() + r.height();
  const auto is = [&point](double x, double y) { return point.x() == x && point.y() == y; };
  // Corners of a rectangle without width coincide; the first match wins, so the minX codes are
  // given.
  if (is(minX, minY)) return RectCorner::minXMinY;
  if (is(minX, maxY)) return RectCorner::minXMaxY;
  if (is(maxX, minY)) return RectCorner::maxXMinY;
  if (is(maxX, maxY)) return RectCorner::maxXMaxY;
  return RectCorner::none;
}

bool matchesAspectRatio(int ratioWidth, int ratioHeight, const QRectF& rect) {
  if (ratioWidth <= 0 || ratioHeight <= 0) return false;
  const double width = std::abs(rect.width());
  const double height = std::abs(rect.height());
  constexpr double limit = static_cast<double>(std::numeric_limits<qint64>::max());
  // The limit rounds up to 2^63 as a double, so >= is needed to keep the casts below in range.
  if (!std::isfinite(width) || !std::isfinite(height) || width >= limit || height >= limit) return false;
  const auto w = static_cast<qint64>(width);
  const auto h = static_cast<qint64>(height);
  // For 16:9, 1920.7 by 1080 passes with 120 on both sides; 1920 by 1081 fails, as 1081 % 9 is 1.
  // An empty size passes with 0.
  return w % ratioWidth == 0 && h % ratioHeight == 0 && w / ratioWidth == h / ratioHeight;
}

}  // namespace kelvo
