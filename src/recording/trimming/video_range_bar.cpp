/*
 * Draws a movie's length as a horizontal track and lets the mouse move both ends of the kept
 * range. Milliseconds become x coordinates through xFor and come back through valueFor, both
 * measured against track(). A left press picks the nearer handle, and press, move and release all
 * send the new value through setRange, which enforces the limits, repaints and announces a change.
 * The release then reports where the dragged handle ended up.
 */
#include "recording/trimming/video_range_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvo {

VideoRangeBar::VideoRangeBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("videoRangeBar"));
  setEnabled(false);
  // Without tracking, move events arrive only while a button is held, which is when a drag can be
  // going on.
  setMouseTracking(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Emits rangeChanged even if the numbers stay the same, so listeners hear of each new movie. A
// negative length counts as 0, and the old position is kept as far as it fits.
void VideoRangeBar::setDuration(qint64 duration) {
  duration_ = std::max<qint64>(0, duration);
  lower_ = 0;
  upper_ = duration_;
  position_ = std::clamp<qint64>(position_, 0, duration_);
  update();
  emit rangeChanged(lower_, upper_);
}

void VideoRangeBar::setRange(qint64 lower, qint64 upper) {
  // A movie shorter than minimumLength gets its whole length as the gap, so 60 ms can only be kept
  // as 0 to 60. The lower value is settled first and the upper follows: in a 1000 ms movie, 950 to
  // 960 becomes 900 to 1000.
  const qint64 gap = std::min(minimumLength, duration_);
  lower = std::clamp<qint64>(lower, 0, std::max<qint64>(0, duration_ - gap));
  upper = std::clamp<qint64>(upper, lower + gap, duration_);
  if (lower == lower_ && upper == upper_) return;
  lower_ = lower;
  upper_ = upper;
  update();
  emit rangeChanged(lower_, upper_);
}

void VideoRangeBar::setPosition(qint64 position) {
  position_ = std::clamp<qint64>(position, 0, duration_);
  update();
}

QRectF VideoRangeBar::track() const {
  // Leaves one handle width free on each side, because the handles are drawn outside the range
  // they mark. At least 1 pixel of width remains, so valueFor can divide by it.
  return QRectF(handleWidth, 4, std::max(1, width() - 2 * handleWidth), height() - 8);
}

double VideoRangeBar::xFor(qint64 value) const {
  const QRectF area = track();
  if (duration_ <= 0) return area.left();
  return area.left() + area.width() * double(value) / double(duration_);
}

qint64 VideoRangeBar::valueFor(double x) const {
  const QRectF area = track();
  if (duration_ <= 0) return 0;
  // At a width of 400 the track runs from 12 to 388, so x = 200 gives 188 / 376 = 0.5, or 5000 in
  // a movie of 10000 ms.
  const double fraction = std::clamp((x - area.left()) / area.width(), 0.0, 1.0);
  return qint64(std::llround(fraction * double(duration_)));
}

QPoint VideoRangeBar::lowerHandleCenter() const {
  return QPoint(int(std::lround(xFor(lower_) - handleWidth / 2.0)), height() / 2);
}

QPoint VideoRangeBar::upperHandleCenter() const {
  return QPoint(int(std::lround(xFor(upper_) + handleWidth / 2.0)), height() / 2);
}

void VideoRangeBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = track();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(60, 60, 60));
  painter.drawRoundedRect(area, 4, 4);
  const QColor accent = isEnabled() ? QColor(255, 196, 0) : QColor(140, 140, 140);
  // The kept range, framed by its two handles.
  const QRectF kept(QPointF(xFor(lower_), area.top()), QPointF(xFor(upper_), area.bottom()));
  painter.setBrush(QColor(90, 90, 90));
  painter.drawRect(kept);
  painter.setPen(QPen(accent, 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(kept.topLeft() + QPointF(0, 1.5), kept.topRight() + QPointF(0, 1.5));
  painter.drawLine(kept.bottomLeft() - QPointF(0, 1.5), kept.bottomRight() - QPointF(0, 1.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  const QRectF lowerHandle(xFor(lower_) - handleWidth, area.top(), handleWidth, area.height());
  const QRectF upperHandle(xFor(upper_), area.top(), handleWidth, area.height());
  painter.drawRoundedRect(lowerHandle, 3, 3);
  painter.drawRoundedRect(upperHandle, 3, 3);
  painter.setBrush(QColor(40, 40, 40));
  for (const QRectF& handle : {lowerHandle, upperHandle}) {
    painter.drawRoundedRect(QRectF(handle.center().x() - 1, handle.center().y() - 6, 2, 12), 1, 1);
  }
  if (duration_ > 0) {
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(xFor(position_) - 1, 0, 2, height()));
  }
}

void VideoRangeBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || duration_ <= 0) return;
  const double x = event->position().x();
  const double toLower = std::abs(x - (xFor(lower_) - handleWidth / 2.0));
  const double toUpper = std::abs(x - (xFor(upper_) + handleWidth / 2.0));
  // Distances are taken to the handle centres, and a tie goes to the lower handle.
  dragged_ = toLower <= toUpper ? Handle::lower : Handle::upper;
  // Applies the press as a first move, so a click on the track brings the nearer handle there at
  // once.
  mouseMoveEvent(event);
}

void VideoRangeBar::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ == Handle::none) return;
  const double x = event->position().x();
  if (dragged_ == Handle::lower) {
    // The mouse holds the handle's centre, while its value lies at the inner edge half a handle
    // further right. Dragging past the upper handle pushes that one along.
    setRange(valueFor(x + handleWidth / 2.0), upper_);
  } else {
    setRange(lower_, valueFor(x - handleWidth / 2.0));
  }
}

void VideoRangeBar::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_ == Handle::none) return;
  // The last move must come before dragged_ is reset, since mouseMoveEvent ignores events without
  // a dragged handle.
  mouseMoveEvent(event);
  const Handle released = dragged_;
  dragged_ = Handle::none;
  emit handleReleased(released == Handle::lower ? lower_ : upper_);
}

}  // namespace kelvo
