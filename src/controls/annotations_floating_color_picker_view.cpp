/*
 * Draws colour swatches in a rounded bar, as a row or a column, and reports the one clicked.
 * Painting and hit testing both take their positions from swatchRect, and sizeHint adds up the
 * same constants, so a change to one must suit the others. Showing and hiding the view starts and
 * stops the watch for clicks outside it.
 */
#include "controls/annotations_floating_color_picker_view.h"

#include "controls/main_thread_check.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kelvo {

AnnotationsFloatingColorPickerView::AnnotationsFloatingColorPickerView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  setCursor(Qt::PointingHandCursor);
}

void AnnotationsFloatingColorPickerView::updateColors(const QList<AnnotationColor>& colors) {
  checkMainThread("AnnotationsFloatingColorPickerView::updateColors");
  colors_ = colors;
  // The size hint depends on the number of colours, so a surrounding layout has to ask for it
  // again.
  updateGeometry();
  update();
}

void AnnotationsFloatingColorPickerView::selectColor(const ModelColor& color) {
  checkMainThread("AnnotationsFloatingColorPickerView::selectColor");
  selectedColor_ = color;
  update();
}

QRect AnnotationsFloatingColorPickerView::swatchRect(int index) const {
  // Swatch 2 starts at 6 + 2 * (24 + 4) = 62 along the bar and (36 - 24) / 2 = 6 across it.
  const int along = padding + index * (swatchSize + spacing);
  const int across = (thickness - swatchSize) / 2;
  return orientation_ == Qt::Horizontal ? QRect(along, across, swatchSize, swatchSize)
                                        : QRect(across, along, swatchSize, swatchSize);
}

QSize AnnotationsFloatingColorPickerView::sizeHint() const {
  const int count = static_cast<int>(colors_.size());
  // Five colours give 12 + 120 + 16 = 148. With none, the clamped gap count and the minimum leave
  // a 36 by 36 bar.
  const int length = std::max(thickness, 2 * padding + count * swatchSize + std::max(0, count - 1) * spacing);
  return orientation_ == Qt::Horizontal ? QSize(length, thickness) : QSize(thickness, length);
}

void AnnotationsFloatingColorPickerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor grey(0x2c, 0x2c, 0x2e);
  grey.setAlphaF(0.9f);
  painter.setBrush(grey);
  painter.drawRoundedRect(rect(), thickness / 2.0, thickness / 2.0);
  for (int index = 0; index < colors_.size(); ++index) {
    // The circle is 18 wide, which leaves room for the selection outline, while the whole 24
    // square takes clicks.
    const QRectF swatch = QRectF(swatchRect(index)).adjusted(3, 3, -3, -3);
    const bool selected = selectedColor_ && *selectedColor_ == colors_[index].color;
    painter.setPen(selected ? QPen(Qt::white, 2.5) : Qt::NoPen);
    painter.setBrush(colors_[index].color.toColor());
    painter.drawEllipse(swatch);
  }
}

void AnnotationsFloatingColorPickerView::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  for (int index = 0; index < colors_.size(); ++index) {
    if (!swatchRect(index).contains(event->position().toPoint())) continue;
    // A copy, so the value stays valid even if the delegate replaces the colours during the call.
    const ModelColor chosen = colors_[index].color;
    selectColor(chosen);
    if (auto target = delegate.lock()) target->colorPickerViewDidSelectColor(chosen);
    return;
  }
}

void AnnotationsFloatingColorPickerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startMonitoringClicksOutside();
}

void AnnotationsFloatingColorPickerView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopMonitoringClicksOutside();
}

}  // namespace kelvo
