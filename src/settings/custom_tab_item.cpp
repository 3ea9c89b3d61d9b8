/*
 * Draws a clickable tab item, an icon above a caption, whose colours follow its state. setupView()
 * builds the child widgets and must run before apply() has any effect. From then on apply()
 * colours the icon, caption and background, hovering changes the background alone, and pressing
 * dims the content. A click is reported through both the signal and the delegate; the item doesn't
 * select itself in response.
 */
#include "settings/custom_tab_item.h"

#include "controls/image_helpers.h"
#include "controls/view_helpers.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

CustomTabItem::CustomTabItem(QIcon image, QString text, QColor notSelectedColor, QColor selectedColor, QWidget* parent)
    : QWidget(parent),
      image_(std::move(image)),
      text_(std::move(text)),
      notSelectedColor_(std::move(notSelectedColor)),
      selectedColor_(std::move(selectedColor)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::ArrowCursor);
}

QColor CustomTabItem::highlightColor() {
  QColor color(0xaa, 0xaa, 0xaa);  // light grey
  color.setAlphaF(0.25);
  return color;
}

void CustomTabItem::setupView() {
  // The stack doubles as the "already built" mark, so repeated calls add no second layout.
  if (stackView_) return;
  stackView_ = new QWidget(this);
  auto* stack = new QVBoxLayout(stackView_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  imageView_ = new QLabel;
  imageView_->setFixedSize(imageSize, imageSize);
  imageView_->setAlignment(Qt::AlignCenter);
  label_ = new QLabel(text_);
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(systemFont(11));
  label_->setAlignment(Qt::AlignCenter);
  stack->addWidget(imageView_, 0, Qt::AlignHCenter);
  stack->addWidget(label_, 0, Qt::AlignHCenter);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(5, 5, 5, 5);
  outer->addWidget(stackView_, 0, Qt::AlignCenter);
  // Brings the new labels in line with a state that may have been set before they existed.
  apply(state_);
}

void CustomTabItem::apply(CustomTabItemState state) {
  if (!label_) return;
  QColor color;
  switch (state) {
    case CustomTabItemState::notSelected:
      color = notSelectedColor_;
      background_ = Qt::transparent;
      break;
    case CustomTabItemState::selected:
      color = selectedColor_;
      background_ = highlightColor();
      break;
    case CustomTabItemState::disabled:
      // Leaves the colours and background from the last applied state as they are.
      return;
  }
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, color);
  label_->setPalette(palette);
  // The icon is rendered at the screen's pixel ratio: with a ratio of 2 the pixmap may have twice
  // `imageSize` pixels per side, yet it fills the same space.
  imageView_->setPixmap(tinted(image_, color).pixmap(QSize(imageSize, imageSize), devicePixelRatioF()));
  update();
}

void CustomTabItem::paintEvent(QPaintEvent*) {
  if (background_.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(background_);
  painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void CustomTabItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // Hover feedback belongs to unselected items; a selected one already has this background and
  // must keep it when the pointer leaves.
  if (state_ != CustomTabItemState::notSelected) return;
  background_ = highlightColor();
  update();
}

void CustomTabItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (state_ != CustomTabItemState::notSelected) return;
  background_ = Qt::transparent;
  update();
}

void CustomTabItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setStackOpacity(0.5);
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Comes before the bounds check, because Qt delivers the release to the pressed widget even when
  // the pointer has left it, and the item would otherwise stay dimmed.
  setStackOpacity(1.0);
  // Released outside the item: nothing is selected.
  if (!rect().contains(event->position().toPoint())) return;
  // The item is still used after the signal, so a directly connected slot must not delete it on
  // the spot.
  emit clicked(tag_);
  if (delegate_) delegate_->customTabItemDidClick(*this);
}

void CustomTabItem::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The colours follow appearance changes.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    const QColor keep = background_;
    apply(state_);
    // apply() has just made the background transparent; putting the old one back keeps the
    // highlight if the pointer is over the item. Painting happens later, so no flicker results.
    if (state_ == CustomTabItemState::notSelected) background_ = keep;
  }
}

void CustomTabItem::setStackOpacity(qreal opacity) {
  stackOpacity_ = opacity;
  if (!stackView_) return;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(stackView_->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(stackView_);
    stackView_->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
  // Switched off at full opacity so that the content is painted directly, without the effect's
  // detour; the effect object stays for the next press.
  effect->setEnabled(opacity < 1.0);
}

}  // namespace kelvo
