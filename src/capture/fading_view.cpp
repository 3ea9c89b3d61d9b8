#include "capture/fading_view.h"

#include "controls/main_thread_check.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace kelvo {

FadingView::FadingView(QWidget* parent) : QWidget(parent) {}

void FadingView::setHidden(bool hidden) {
  checkMainThread("FadingView::setHidden");
  if (hidden == isHidden_) return;
  isHidden_ = hidden;
  if (!opacity_) {
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    opacity_->setEnabled(false);
    connect(opacity_, &QGraphicsOpacityEffect::opacityChanged, this,
            [this](qreal opacity) { opacity_->setEnabled(opacity < 1.0); });
    setGraphicsEffect(opacity_);
  }
  if (fade_) fade_->stop();
  auto* animation = new QPropertyAnimation(opacity_, "opacity", this);
  animation->setDuration(fadeDurationMs);
  animation->setStartValue(opacity_->opacity());
  animation->setEndValue(hidden ? 0.0 : 1.0);
  fade_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  emit isHiddenChanged(hidden);
}

qreal FadingView::alphaValue() const {
  if (fade_) return fade_->endValue().toReal();
  return currentAlpha();
}

qreal FadingView::currentAlpha() const { return opacity_ ? opacity_->opacity() : 1.0; }

}  // namespace kelvo
