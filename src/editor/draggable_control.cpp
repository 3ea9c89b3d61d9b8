/*
 * Draws a small round handle with an icon on it and turns mouse input into drag events for the
 * callback. A left press stores the screen position, each move reports the step since the last
 * stored one, and release clears it. Press and release carry a position in window coordinates,
 * moves only a vector.
 */
#include "editor/draggable_control.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

DraggableControl::DraggableControl(const QIcon& image, QWidget* parent)
    : QWidget(parent), imageView_(new QLabel(this)), image_(image) {
  // The label covers the whole handle; this leaves all mouse input to the handle itself.
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  imageView_->setAlignment(Qt::AlignCenter);
  setCursor(Qt::OpenHandCursor);
}

QPointF DraggableControl::windowLocation(const QMouseEvent* event) const {
  // Whole pixels are mapped and the rounding remainder is added back: x 10.6 maps as 11, then -0.4
  // restores the fraction.
  return mapTo(window(), event->position().toPoint()) + (event->position() - event->position().toPoint());
}

void DraggableControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Window coordinates would move with the window; the drag is measured on
  // the screen so that moving what holds the handle does not feed back.
  lastMouseLocation = event->globalPosition();
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseDown(windowLocation(event)));
  event->accept();
}

void DraggableControl::mouseMoveEvent(QMouseEvent* event) {
  // No stored position means no left press began here, or it has already ended.
  if (!lastMouseLocation) return;
  const QPointF vector = event->globalPosition() - *lastMouseLocation;
  lastMouseLocation = event->globalPosition();
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseDragged(vector));
  event->accept();
}

void DraggableControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  lastMouseLocation.reset();
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseUp(windowLocation(event)));
  event->accept();
}

void DraggableControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!background_.isValid()) return;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), width() / 2.0, height() / 2.0);
  painter.fillPath(path, background_);
}

void DraggableControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  imageView_->setGeometry(rect());
  // Leaves 4 pixels on each side of the shorter dimension: 30 x 24 gives 16. A handle of 8 or less
  // still asks for 1.
  const int side = qMax(1, qMin(width(), height()) - 8);
  imageView_->setPixmap(image_.pixmap(QSize(side, side), devicePixelRatioF()));
}

}  // namespace kelvo
