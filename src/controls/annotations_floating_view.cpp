#include "controls/annotations_floating_view.h"

#include "controls/annotations_button.h"
#include "controls/main_thread_check.h"
#include "core/raw_value.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace kelvo {

namespace {

constexpr double swatchDiameter = 20;
constexpr double rowThickness = 36;

}  // namespace

AnnotationsColorSwatch::AnnotationsColorSwatch(QWidget* parent) : QWidget(parent) {
  setFixedSize(28, 28);
  setCursor(Qt::PointingHandCursor);
}

void AnnotationsColorSwatch::setBackgroundColor(const QColor& color) {
  checkMainThread("AnnotationsColorSwatch::setBackgroundColor");
  backgroundColor_ = color;
  update();
}

void AnnotationsColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle((width() - swatchDiameter) / 2, (height() - swatchDiameter) / 2, swatchDiameter, swatchDiameter);
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(backgroundColor_);
  painter.drawEllipse(circle);
}

void AnnotationsColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pressed) pressed();
}

AnnotationsFloatingView::AnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  stackView_ = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  stackView_->setContentsMargins(6, 4, 6, 4);
  stackView_->setSpacing(4);
  roundView_ = new AnnotationsColorSwatch(this);
  roundView_->pressed = [this] {
    if (colorPickerPressed) colorPickerPressed();
  };
  stackView_->addWidget(roundView_, 0, Qt::AlignCenter);
  for (const auto& [mode, raw] : RawValueTable<AnnotationMode>::cases) {
    (void)raw;
    auto* toolButton = new AnnotationsButton(mode, this);
    connect(toolButton, &QPushButton::clicked, this, [this, mode] {
      if (auto target = delegate.lock()) target->annotationsFloatingViewDidSelectMode(mode);
    });
    stackView_->addWidget(toolButton, 0, Qt::AlignCenter);
    buttons_.append(toolButton);
  }
  if (orientation == Qt::Horizontal) {
    setFixedHeight(static_cast<int>(rowThickness));
  } else {
    setFixedWidth(static_cast<int>(rowThickness));
  }
}

AnnotationsButton* AnnotationsFloatingView::button(AnnotationMode mode) const {
  for (AnnotationsButton* candidate : buttons_) {
    if (candidate->mode() == mode) return candidate;
  }
  return nullptr;
}

void AnnotationsFloatingView::reset() {
  checkMainThread("AnnotationsFloatingView::reset");
  for (AnnotationsButton* toolButton : buttons_) toolButton->setSelected(false);
}

void AnnotationsFloatingView::paintEvent(QPaintEvent*) {
  // The grey pill behind the row.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor grey(0x2c, 0x2c, 0x2e);
  grey.setAlphaF(0.8f);
  painter.setBrush(grey);
  const qreal radius = std::min(width(), height()) / 2.0;
  painter.drawRoundedRect(rect(), radius, radius);
}

AnnotationsFloatingView* makeAnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent) {
  return new AnnotationsFloatingView(orientation, parent);
}

}  // namespace kelvo
