/*
 * Draws a round drag handle and turns left-button mouse events into drag steps for its listener. A
 * press stores the pointer's position in lastMouseLocation, each move sends the difference from it
 * and then replaces it, and the release clears it. The knob does not move itself.
 */
#include "capture/round_knob.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace kelvo {

RoundKnob::RoundKnob(ResizeSide side, QWidget* parent) : QWidget(parent), resizeSide_(side) {
  setGeometry(0, 0, qRound(KnobDragGeometry::knobSize.width()), qRound(KnobDragGeometry::knobSize.height()));
  setAttribute(Qt::WA_Hover);
}

std::optional<QCursor> RoundKnob::hoverCursor(RoundKnobCursorType type) {
  const QString name = type == RoundKnobCursorType::bottomToTop ? QStringLiteral("resize_view_inversed")
                                                                : QStringLiteral("resize_view");
  const QIcon image = AssetCatalogue::image(name);
  if (image.isNull()) return std::nullopt;
  // The pixmap is requested at a device pixel ratio of 1.0, so the hot spot counts in the image's
  // own pixels from its top left.
  return QCursor(image.pixmap(imageSize(image), 1.0), 9, 9);
}

void RoundKnob::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half of the pen's width falls outside the path it follows, so the ellipse below is inset by
  // 0.5 on each side.
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::white);
  // The border lies inside the bounds, as a layer's border does.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void RoundKnob::mousePressEvent(QMouseEvent* event) {
  checkMainThread("RoundKnob.mouseDown");
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Scene coordinates stay put when the listener moves the knob during the drag; positions local
  // to the knob would shift with it and distort the next vector.
  const QPointF location = event->scenePosition();
  lastMouseLocation = location;
  send(DraggableEvent::mouseDown(location));
}

void RoundKnob::mouseMoveEvent(QMouseEvent* event) {
  checkMainThread("RoundKnob.mouseDragged");
  // A move without a recorded press has no starting point to measure from.
  if (!lastMouseLocation || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF location = event->scenePosition();
  // From (100, 50) to (104, 47) the vector is (4, -3): right and up, as y grows downwards.
  const QPointF vector = location - *lastMouseLocation;
  lastMouseLocation = location;
  send(DraggableEvent::mouseDragged(vector));
}

void RoundKnob::mouseReleaseEvent(QMouseEvent* event) {
  checkMainThread("RoundKnob.mouseUp");
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  lastMouseLocation.reset();
  send(DraggableEvent::mouseUp(event->scenePosition()));
}

void RoundKnob::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!roundKnobCursorType_) return;
  // A missing image leaves the cursor as it is.
  if (const std::optional<QCursor> resize = hoverCursor(*roundKnobCursorType_)) setCursor(*resize);
}

void RoundKnob::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (roundKnobCursorType_) setCursor(Qt::ArrowCursor);
}

// Runs a copy of the closure, so a listener that replaces or clears draggableEventClosure during
// the call does not destroy the function being executed.
void RoundKnob::send(const DraggableEvent& event) {
  // The closure may remove this knob; it is held by its parent until the
  // event loop deletes it.
  if (const auto closure = draggableEventClosure) closure(event);
}

}  // namespace kelvo
