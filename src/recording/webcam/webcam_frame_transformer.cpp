/*
 * Computes where the webcam's rectangle goes inside the selection, without keeping any state.
 * Edges are read through helpers that normalise first, so rectangles with negative sizes work too.
 * webcamOrigin turns a place into a position, and nearestStickyPlace goes the other way by trying
 * each place's position against the dropped frame. The remaining functions test, limit or derive
 * frames against a source that may be exceeded by a small offset.
 */
#include "recording/webcam/webcam_frame_transformer.h"

#include <cmath>

namespace kelvo {

namespace {

constexpr double kHalfLeftOffset = 1.5;

double minX(const QRectF& r) { return r.normalized().left(); }
double maxX(const QRectF& r) { return r.normalized().left() + r.normalized().width(); }
// QRectF's top() is the smaller y, which is the bottom edge here because y grows upwards.
double minY(const QRectF& r) { return r.normalized().top(); }
double maxY(const QRectF& r) { return r.normalized().top() + r.normalized().height(); }

}  // namespace

std::optional<WebcamStickyPlace> webcamStickyPlace(long long raw) {
  if (raw < 0 || raw > 7) return std::nullopt;
  return static_cast<WebcamStickyPlace>(raw);
}

QString description(WebcamFrameTranformerError error) {
  switch (error) {
    case WebcamFrameTranformerError::webcamFrameIsOutOfBounds:
      return QStringLiteral("Webcam frame is out of bounds");
    case WebcamFrameTranformerError::webcamFrameIsTooSmall:
      return QStringLiteral("Webcam is too small");
  }
  return {};
}

// The margin applies on the edges a place touches, and a middle place is centred on the other
// axis. For a 200 by 200 webcam in an 800 by 600 source at 0, 0, rightTop gives x = 800 - 15 - 200
// = 585 and y = 385, while rightMid gives y = 300 - 100 = 200. Nothing checks that the webcam
// fits.
QPointF WebcamStickyFrameTransformer::webcamOrigin(WebcamStickyPlace place, const QRectF& source,
                                                   const QSizeF& size) {
  const double w = size.width();
  const double h = size.height();
  const double m = margin;
  const double s = source.normalized().width();
  const double t = source.normalized().height();
  switch (place) {
    case WebcamStickyPlace::rightBottom: return {maxX(source) - m - w, minY(source) + m};
    case WebcamStickyPlace::rightTop: return {maxX(source) - m - w, maxY(source) - m - h};
    case WebcamStickyPlace::rightMid: return {maxX(source) - m - w, minY(source) + t / 2 - h / 2};
    case WebcamStickyPlace::leftBottom: return {minX(source) + m, minY(source) + m};
    case WebcamStickyPlace::leftTop: return {minX(source) + m, maxY(source) - m - h};
    case WebcamStickyPlace::leftMid: return {minX(source) + m, minY(source) + t / 2 - h / 2};
    case WebcamStickyPlace::topMid: return {minX(source) + s / 2 - w / 2, maxY(source) - m - h};
    case WebcamStickyPlace::bottomMid: return {minX(source) + s / 2 - w / 2, minY(source) + m};
  }
  return {minX(source) + m, minY(source) + m};
}

bool WebcamFrameTransformer::isFrameInside(const QRectF& frame, const QRectF& source, double d) {
  return minX(frame) >= minX(source) - d && minY(frame) >= minY(source) - d && maxX(frame) <= maxX(source) + d &&
         maxY(frame) <= maxY(source) + d;
}

QRectF WebcamFrameTransformer::clampedFrame(const QRectF& frame, const QRectF& source, double d) {
  const QRectF f = frame.normalized();
  double x = f.x();
  double y = f.y();
  if (minX(f) < minX(source) - d) x = minX(source) - d;
  if (minY(f) < minY(source) - d) y = minY(source) - d;
  // With a source from 0 to 800 and an offset of 1.5, a frame 200 wide at x = 700 ends at 900 and
  // is moved to 601.5.
  if (maxX(f) > maxX(source) + d) x = maxX(source) - f.width() + d;
  if (minY(f) + f.height() > maxY(source) + d) y = maxY(source) - f.height() + d;
  return {x, y, f.width(), f.height()};
}

WebcamStickyPlace WebcamFrameTransformer::nearestStickyPlace(const QRectF& frame, const QRectF& source) {
  const QRectF f = frame.normalized();
  const QPointF dropped(f.x() + f.width() / 2, f.y() + f.height() / 2);
  WebcamStickyPlace best = WebcamStickyPlace::rightBottom;
  double bestDx = 0;
  double bestDy = 0;
  for (int raw = 0; raw <= 7; ++raw) {
    const auto place = static_cast<WebcamStickyPlace>(raw);
    const QPointF origin = WebcamStickyFrameTransformer::webcamOrigin(place, source, f.size());
    const double dx = std::abs(origin.x() + f.width() / 2 - dropped.x());
    const double dy = std::abs(origin.y() + f.height() / 2 - dropped.y());
    // Both best distances are replaced together, even if one grows. With a 200 by 200 webcam in an
    // 800 by 600 source, a drop centred at 450, 200 starts with rightBottom at 235 and 85; topMid
    // wins with 50 and 285, then bottomMid with 50 and 85. The order of the raw values therefore
    // affects the result.
    if (raw == 0 || dx < bestDx || dy < bestDy) {
      best = place;
      bestDx = dx;
      bestDy = dy;
    }
  }
  return best;
}

QRectF WebcamFrameTransformer::halfLeftFrame(const QRectF& source) {
  const QRectF s = source.normalized();
  // An 800 by 600 source at 0, 0 gives x and y of -1.5, a width of 401.5 and a height of 603, so
  // the right edge lies exactly on the middle at 400.
  return {s.x() - kHalfLeftOffset, s.y() - kHalfLeftOffset, (s.width() + 2 * kHalfLeftOffset) / 2,
          s.height() + 2 * kHalfLeftOffset};
}

}  // namespace kelvo
