/*
 * Animates a view's opacity as its hidden flag flips, and takes the window around such a view off
 * the screen once it has faded out. FadingView announces the start of a fade and its undisturbed
 * end by signals; FadedOutWindowUnmapper hides the window on the end of a fade-out and shows it on
 * the start of a fade-in. It acts only between windowWillShow() and windowDidClose().
 */
#include "capture/fading_view.h"

#include "controls/main_thread_check.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <utility>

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
  // Stopping leaves the opacity where it is, and the new fade starts from there: turned round at
  // 0.4, it runs from 0.4 to 1 over the full duration.
  if (fade_) fade_->stop();
  auto* animation = new QPropertyAnimation(opacity_, "opacity", this);
  animation->setDuration(fadeDurationMs);
  animation->setStartValue(opacity_->opacity());
  animation->setEndValue(hidden ? 0.0 : 1.0);
  fade_ = animation;
  connect(animation, &QAbstractAnimation::finished, this, [this, hidden] { emit fadeDidFinish(hidden); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  // Sent after the start, so that a listener already finds isFading() true and alphaValue() at the
  // target.
  emit isHiddenChanged(hidden);
}

qreal FadingView::alphaValue() const {
  if (fade_) return fade_->endValue().toReal();
  return currentAlpha();
}

qreal FadingView::currentAlpha() const { return opacity_ ? opacity_->opacity() : 1.0; }

FadedOutWindowUnmapper::FadedOutWindowUnmapper(FadingView& view, QWidget& window,
                                               std::function<void(bool)> changed)
    : QObject(&view), view_(&view), window_(&window), changed_(std::move(changed)) {
  connect(&view, &FadingView::fadeDidFinish, this, [this](bool hidden) {
    if (hidden && isOpen_ && !isFadedOut_) setFadedOut(true);
  });
  connect(&view, &FadingView::isHiddenChanged, this, [this](bool hidden) {
    if (!hidden && isOpen_ && isFadedOut_) setFadedOut(false);
  });
}

bool FadedOutWindowUnmapper::windowWillShow() {
  isOpen_ = true;
  // A fade-out still running does not count: the window shows, and fadeDidFinish takes it off
  // later.
  isFadedOut_ = view_ && view_->isHidden() && !view_->isFading();
  return !isFadedOut_;
}

bool FadedOutWindowUnmapper::windowDidClose() {
  isOpen_ = false;
  return std::exchange(isFadedOut_, false);
}

void FadedOutWindowUnmapper::setFadedOut(bool fadedOut) {
  // Set first, so that isFadedOut() gives the new value while the callback and the window calls
  // run.
  isFadedOut_ = fadedOut;
  if (fadedOut) {
    if (changed_) changed_(true);
    if (window_) window_->hide();
    return;
  }
  if (window_) {
    window_->show();
    window_->raise();
  }
  if (changed_) changed_(false);
}

}  // namespace kelvo
