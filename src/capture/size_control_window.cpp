/*
 * Animates the window's geometry to a new frame over a fixed 3000 milliseconds, one animation at a
 * time.
 */
#include "capture/size_control_window.h"

#include "controls/main_thread_check.h"

#include <QPropertyAnimation>

namespace kelvo {

SizeControlWindow::SizeControlWindow(QWidget* parent) : QWidget(parent) {}

std::chrono::milliseconds SizeControlWindow::animationResizeTime(const QRect&) const {
  return std::chrono::milliseconds(3000);
}

void SizeControlWindow::setGeometryAnimated(const QRect& frame) {
  checkMainThread("SizeControlWindow::setGeometryAnimated");
  // A stopped animation deletes itself and leaves the window partway; the next takes that geometry
  // as its start, so a change of target causes no jump.
  if (frameAnimation_) frameAnimation_->stop();
  auto* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setDuration(static_cast<int>(animationResizeTime(frame).count()));
  animation->setStartValue(geometry());
  animation->setEndValue(frame);
  frameAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kelvo
