/*
 * Draws the camera picture in a masked top-level window and turns mouse input into callbacks.
 * Changes of size or layout type go through reshape(), which cuts the window to its outline, while
 * new pictures and spinner ticks merely schedule a repaint. A left press records the pointer's
 * position, moves report the steps since then, and a release ends the drag. The window never moves
 * itself here: it passes the steps on through its closures.
 */
#include "recording/webcam/webcam_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace kelvo {

WebcamView::WebcamView()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName(QStringLiteral("webcamView"));
  setCursor(Qt::OpenHandCursor);
  spinner_.setInterval(50);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    // 30 degrees every 50 ms makes 12 ticks, or 600 ms, for a full turn.
    spinnerAngle_ = (spinnerAngle_ + 30) % 360;
    update();
  });
  reshape();
}

WebcamView::~WebcamView() = default;

void WebcamView::setFrame(const QRect& frame) {
  setGeometry(frame);
  // Qt puts off the resize event of a hidden widget until it is shown, so the mask is renewed here
  // too.
  reshape();
}

void WebcamView::setLayoutType(WebcamViewLayoutType type) {
  if (type == layoutType_) return;
  layoutType_ = type;
  reshape();
  update();
}

double WebcamView::cornerRadius() const {
  // A view 120 high gets radius 60, which is a true circle only when the width is 120 as well.
  return layoutType_ == WebcamViewLayoutType::circular ? height() / 2.0 : roundedCornerRadius;
}

void WebcamView::setLoading(bool loading) {
  isLoading_ = loading;
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  update();
}

void WebcamView::showFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void WebcamView::reshape() {
  if (width() <= 0 || height() <= 0) return;
  QPainterPath path;
  const double radius = cornerRadius();
  path.addRoundedRect(QRectF(rect()), radius, radius);
  // The mask limits mouse input as well as painting, so clicks on the cut-off corners don't reach
  // this view.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void WebcamView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reshape();
}

void WebcamView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
  if (!frame_.isNull()) {
    // Aspect fill: the picture's middle, cut to the view's proportions.
    const QSizeF scaled = QSizeF(frame_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // The target may start at a negative offset: a 1280 x 720 picture in a 120 x 120 view scales
    // to about 213 x 120 and starts at x = -46.7.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, frame_);
  }
  if (isLoading_) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) / 4.0;
    const QRectF ring(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    painter.setPen(QPen(Qt::white, std::max(2.0, side / 8), Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // three-quarter ring clockwise.
    painter.drawArc(ring, -spinnerAngle_ * 16, 270 * 16);
  }
}

void WebcamView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  lastMouseLocation_ = event->globalPosition();
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseDown(upwards(event->position())));
}

// Qt sends this in place of the second press, so no drag position is recorded, yet the release
// that follows still reports a mouse-up and a completed movement.
void WebcamView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (doubleClickPerformed) doubleClickPerformed();
}

void WebcamView::mouseMoveEvent(QMouseEvent* event) {
  if (!lastMouseLocation_ || !(event->buttons() & Qt::LeftButton)) return;
  // Global coordinates keep the steps right while the window itself moves under the pointer; local
  // ones would shift with it.
  const QPointF location = event->globalPosition();
  const QPointF step = location - *lastMouseLocation_;
  lastMouseLocation_ = location;
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseDragged({step.x(), -step.y()}));
}

void WebcamView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  lastMouseLocation_.reset();
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseUp(upwards(event->position())));
  if (movementCompletedClosure) movementCompletedClosure();
}

}  // namespace kelvo
