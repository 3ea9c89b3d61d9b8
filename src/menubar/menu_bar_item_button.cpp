/*
 * Draws an icon that can turn without end, and reports the pointer's coming and going to a
 * delegate. The animation writes angle_ and paintEvent reads it. A new image, each step of the
 * turn and its end emit appearanceChanged, so that a listener can follow what the button looks
 * like.
 */
#include "menubar/menu_bar_item_button.h"

#include "controls/asset_catalogue.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kelvo {

MenuBarItemButton::MenuBarItemButton(QWidget* parent) : QAbstractButton(parent), rotation_(new QVariantAnimation(this)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  rotation_->setStartValue(0.0);
  // Negative angles turn anticlockwise in QPainter. -360 looks the same as 0, so the loop has no
  // visible jump.
  rotation_->setEndValue(-360.0);
  rotation_->setDuration(rotationPeriodMs);
  // -1 repeats until stop() is called.
  rotation_->setLoopCount(-1);
  connect(rotation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toDouble();
    update();
    emit appearanceChanged();
  });
}

void MenuBarItemButton::setImageName(const QString& name) {
  imageName_ = name;
  // Looked up each time, so an image of the moment's appearance is used.
  image_ = name.isEmpty() ? QIcon() : AssetCatalogue::image(name);
  update();
  emit appearanceChanged();
}

void MenuBarItemButton::startRotationAnimation() {
  // start() has no effect on a running animation, so stopping first is what makes the turn begin
  // again at 0.
  rotation_->stop();
  angle_ = 0;
  rotation_->start();
}

void MenuBarItemButton::removeRotationAnimation() {
  // Already at rest and upright: no repaint and no signal.
  if (rotation_->state() == QAbstractAnimation::Stopped && angle_ == 0) return;
  rotation_->stop();
  angle_ = 0;
  update();
  emit appearanceChanged();
}

bool MenuBarItemButton::isRotating() const { return rotation_->state() == QAbstractAnimation::Running; }

void MenuBarItemButton::pointerEntered() {
  if (delegate_) delegate_->menuBarItemButtonMouseEntered(this);
}

void MenuBarItemButton::pointerExited() {
  if (delegate_) delegate_->menuBarItemButtonMouseExited(this);
}

void MenuBarItemButton::enterEvent(QEnterEvent*) { pointerEntered(); }

void MenuBarItemButton::leaveEvent(QEvent*) { pointerExited(); }

void MenuBarItemButton::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // QRectF gives the exact middle: (10, 10) for a 20 by 20 button, where QRect's whole-number
  // centre is (9, 9) and the icon would wobble as it turns.
  const QPointF centre = QRectF(rect()).center();
  // QPainter rotates about its origin, so the origin is moved to the centre, turned and moved
  // back. The order of the three calls matters.
  painter.translate(centre);
  painter.rotate(angle_);
  painter.translate(-centre);
  // The same image while disabled: a disabled button keeps its icon.
  image_.paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal);
}

}  // namespace kelvo
