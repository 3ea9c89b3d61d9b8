/*
 * Turns a selection's size into a pixel text, fits the widget around that text and paints the dark
 * box behind it. setSelectionSize() resizes the widget with each new text, so a size to be handed
 * to origin() has to be read after that call. origin() only computes a position from its arguments
 * and moves nothing itself.
 */
#include "capture/dimension_label_view.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvo {

DimensionLabelView::DimensionLabelView(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Digits of equal width, so the box does not wobble while dragging.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(12);
  font.setWeight(QFont::Medium);
  label_->setFont(font);
  label_->setAlignment(Qt::AlignCenter);
  label_->setTextInteractionFlags(Qt::NoTextInteraction);
  label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // Set once: setSelectionSize() changes only sizes, so the text keeps this distance from the
  // top-left corner.
  label_->move(padding().left(), padding().top());
}

void DimensionLabelView::setSelectionSize(const QSizeF& points) {
  const double ratio = window() ? window()->devicePixelRatioF() : 1.0;
  // At a ratio of 1.5, a width of 100.5 points gives 150.75 and shows as 150.
  const auto width = static_cast<long long>(std::trunc(points.width() * ratio));
  const auto height = static_cast<long long>(std::trunc(points.height() * ratio));
  label_->setText(QStringLiteral("%1 \u00d7 %2").arg(width).arg(height));
  // Asked for after setText(), since the hint follows the text now set.
  const QSize fitting = label_->sizeHint();
  label_->resize(fitting);
  resize(fitting.width() + padding().left() + padding().right(), fitting.height() + padding().top() + padding().bottom());
}

QString DimensionLabelView::text() const { return label_->text(); }

QPointF DimensionLabelView::origin(const QRectF& selection, const QSizeF& labelSize, const QRectF& bounds) {
  const double w = labelSize.width();
  const double h = labelSize.height();
  const double x = std::max(0.0, std::min(selection.x() + selection.width() - w, bounds.x() + bounds.width() - w));
  const double lowest = bounds.y() + bounds.height() - h;
  const double below = selection.y() + selection.height() + offset;
  double y;
  // With bounds from 0 to 300 and a label 20 high, lowest is 280. A selection ending at 280 puts
  // below at 288, so the label goes above: a selection top of 100 gives 72. The inner max there
  // keeps the clamp's upper limit from dropping under its lower one when the label is taller than
  // the bounds.
  if (below <= lowest) {
    y = std::max(bounds.y(), below);
  } else {
    // No room below: above the selection.
    y = std::clamp(selection.y() - offset - h, bounds.y(), std::max(bounds.y(), lowest));
  }
  return {x, y};
}

void DimensionLabelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(box, QColor(0, 0, 0, static_cast<int>(0.7 * 255)));
}

}  // namespace kelvo
