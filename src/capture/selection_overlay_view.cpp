/*
 * Turns the pointer's path over one screen into a selection rectangle and paints it on the frozen
 * picture. The whole drag state is two optional points, the origin and the current one;
 * selectionRect() derives the rectangle from them for the label, the painting and the reported
 * result alike. mouseDown() has to come first, since drags and releases without an origin are
 * ignored. Both points stay set after a completed selection, so the rectangle remains until
 * reset() or the next mouseDown().
 */
#include "capture/selection_overlay_view.h"

#include "platform/logging/log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include <cmath>

namespace kelvo {

QString describeRect(const QRectF& rect) {
  return QStringLiteral("(%1, %2, %3, %4)")
      .arg(rect.x(), 0, 'f', 1)
      .arg(rect.y(), 0, 'f', 1)
      .arg(rect.width(), 0, 'f', 1)
      .arg(rect.height(), 0, 'f', 1);
}

SelectionOverlayView::SelectionOverlayView(QImage screenPicture, QWidget* parent)
    : QWidget(parent), screenPicture_(std::move(screenPicture)), dimensionLabel_(new DimensionLabelView(this)) {
  // Qt then skips erasing the background, because paintEvent() covers the whole widget with the
  // picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  dimensionLabel_->hide();
}

void SelectionOverlayView::setScreenPicture(QImage picture) {
  screenPicture_ = std::move(picture);
  update();
}

// Leaves a null image behind, so this view no longer shares the pixel buffer. No repaint is asked
// for.
QImage SelectionOverlayView::takeScreenPicture() { return std::exchange(screenPicture_, QImage()); }

void SelectionOverlayView::reset() {
  selectionOrigin_.reset();
  currentPoint_.reset();
  dimensionLabel_->hide();
  update();
}

// Works for a drag in any direction: from (300, 200) to (100, 50) it gives (100, 50, 200, 150).
QRectF SelectionOverlayView::selectionRect() const {
  if (!selectionOrigin_ || !currentPoint_) return {};
  const QPointF a = *selectionOrigin_;
  const QPointF b = *currentPoint_;
  return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y())};
}

void SelectionOverlayView::mouseDown(QPointF point) {
  selectionOrigin_ = point;
  currentPoint_ = point;
  dimensionLabel_->hide();
  update();
}

// The upper limits are the full width and height, not one less, so a drag can take in the last row
// and column. In a view 1920 wide, x = 2500 becomes 1920.
QPointF SelectionOverlayView::bounded(QPointF point) const {
  return {std::clamp(point.x(), 0.0, static_cast<double>(width())),
          std::clamp(point.y(), 0.0, static_cast<double>(height()))};
}

void SelectionOverlayView::mouseDragged(QPointF point) {
  if (!selectionOrigin_) return;
  currentPoint_ = bounded(point);
  update();
  updateLabel();
}

void SelectionOverlayView::mouseUp(QPointF point) {
  if (!selectionOrigin_) return;
  currentPoint_ = bounded(point);
  const QRectF selection = selectionRect();
  if (selection.width() > 1 && selection.height() > 1) {
    Log::info(QStringLiteral("Custom selection completed. Rect: %1").arg(describeRect(selection)));
    if (onSelectionComplete) onSelectionComplete(selection);
    return;
  }
  // Too small to be meant: ready for a new drag.
  selectionOrigin_.reset();
  currentPoint_.reset();
  dimensionLabel_->hide();
  update();
}

void SelectionOverlayView::keyDown(int key) {
  if (key != Qt::Key_Escape) return;
  Log::info(QStringLiteral("Custom selection cancelled by user (Escape)"));
  if (onSelectionCancelled) onSelectionCancelled();
}

void SelectionOverlayView::updateLabel() {
  const QRectF selection = selectionRect();
  // A purely horizontal or vertical drag has one side of 0 and shows no label.
  if (selection.width() <= 0 || selection.height() <= 0) {
    dimensionLabel_->hide();
    return;
  }
  // The size goes in before the move, as the position is worked out from the label's own size().
  dimensionLabel_->setSelectionSize(selection.size());
  dimensionLabel_->move(
      DimensionLabelView::origin(selection, QSizeF(dimensionLabel_->size()), QRectF(rect())).toPoint());
  dimensionLabel_->show();
}

void SelectionOverlayView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QRectF(rect()), screenPicture_);
  const QRectF selection = selectionRect();
  const bool hasSelection = selection.width() > 0 && selection.height() > 0;
  // Dimmed everywhere but the selection, which shows the screen as it is.
  QRegion dimmed(rect());
  // toAlignedRect() rounds outwards to whole pixels: a span from 10.4 to 20.2 is left clear from
  // 10 to 21.
  if (hasSelection) dimmed -= QRegion(selection.toAlignedRect());
  painter.setClipRegion(dimmed);
  painter.fillRect(rect(), overlayColor);
  painter.setClipping(false);
  if (!hasSelection) return;
  QPen dashed(borderColor, borderWidth);
  dashed.setDashPattern(dashPattern);
  dashed.setDashOffset(0);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  // Half the pen's 1.5 width, so the white line lies just outside the selection; the dark line
  // below starts where it ends.
  painter.drawRect(selection.adjusted(-0.75, -0.75, 0.75, 0.75));
  painter.setPen(QPen(QColor(0, 0, 0, static_cast<int>(0.3 * 255)), 1));
  painter.drawRect(selection.adjusted(-2, -2, 2, 2));
}

void SelectionOverlayView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouseDown(event->position());
}

void SelectionOverlayView::mouseMoveEvent(QMouseEvent* event) {
  // In a move event button() is always NoButton; the held buttons are in buttons(). Mouse tracking
  // also delivers moves with none held.
  if (event->buttons() & Qt::LeftButton) mouseDragged(event->position());
}

void SelectionOverlayView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouseUp(event->position());
}

void SelectionOverlayView::keyPressEvent(QKeyEvent* event) { keyDown(event->key()); }

}  // namespace kelvo
