/*
 * Paints a half-transparent black rounded background and leaves the white text on it to a child
 * label, which Qt draws over its parent.
 */
#include "menubar/duration_view.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

// In pixels, and independent of the badge's own width.
constexpr int labelWidth = 60;

}  // namespace

DurationView::DurationView(QWidget* parent) : QWidget(parent), durationTextField_(new QLabel(this)) {
  QFont font = durationTextField_->font();
  font.setPixelSize(10);
  durationTextField_->setFont(font);
  durationTextField_->setTextInteractionFlags(Qt::NoTextInteraction);
  durationTextField_->setFocusPolicy(Qt::NoFocus);
  durationTextField_->setAlignment(Qt::AlignCenter);
  QPalette palette = durationTextField_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  durationTextField_->setPalette(palette);
  durationTextField_->setText(QStringLiteral("00:00"));
}

// The label is placed again at each resize, as no layout does it. A badge 40 wide gives x = (40 -
// 60) / 2 = -10, so the label runs from -10 to 50, ten pixels past either edge.
void DurationView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centred and wider than the badge: a long text overhangs both edges alike.
  durationTextField_->setGeometry((width() - labelWidth) / 2, 0, labelWidth, height());
}

void DurationView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect(), 8, 8);
  painter.fillPath(path, QColor(0, 0, 0, 128));
}

}  // namespace kelvo
