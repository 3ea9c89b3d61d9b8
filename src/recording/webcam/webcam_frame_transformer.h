#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kelvo {

// The eight places where the sticky webcam rests inside the selection; the
// raw values are what "stickyPlace" stores.
enum class WebcamStickyPlace {
  rightBottom = 0,
  rightTop = 1,
  rightMid = 2,
  leftBottom = 3,
  leftTop = 4,
  leftMid = 5,
  topMid = 6,
  bottomMid = 7,
};

// The place of a stored raw value; none outside 0 to 7.
std::optional<WebcamStickyPlace> webcamStickyPlace(long long raw);

enum class WebcamFrameTranformerError { webcamFrameIsOutOfBounds = 0, webcamFrameIsTooSmall = 1 };

QString description(WebcamFrameTranformerError error);

// All rectangles below are in the selection's coordinates: origin at the
// bottom left, y up. They are used normalised.
class WebcamStickyFrameTransformer {
 public:
  static constexpr double margin = 15;

  // Origin of a webcam of `size` at `place` inside `source`.
  static QPointF webcamOrigin(WebcamStickyPlace place, const QRectF& source, const QSizeF& size);
};

class WebcamFrameTransformer {
 public:
  // A resized webcam must be wider and taller than this.
  const double mininumWebcamSide = 40;
  // How far the webcam may reach beyond the source frame on each side.
  const double sourceFrameOffset = 1.5;

  // Inside `source` grown by `offset`; touching the grown edges counts.
  static bool isFrameInside(const QRectF& frame, const QRectF& source, double offset);
  // `frame` moved back inside `source` grown by `offset`, size unchanged; a
  // frame wider (taller) than that space keeps to its right (top) edge.
  static QRectF clampedFrame(const QRectF& frame, const QRectF& source, double offset);
  // The place for a webcam dropped at `frame`: a later place wins over the
  // best so far when it is nearer on either axis.
  static WebcamStickyPlace nearestStickyPlace(const QRectF& frame, const QRectF& source);
  // The left half of `source` grown by the offset: the duet webcam.
  static QRectF halfLeftFrame(const QRectF& source);
};

}  // namespace kelvo
