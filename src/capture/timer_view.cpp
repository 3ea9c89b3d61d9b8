/*
 * Paints the countdown pill and shows its Cancel button according to hover. Enter and leave events
 * both go through setHoverState, which keeps the flag and the button's visibility in step.
 */
#include "capture/timer_view.h"

#include "controls/main_thread_check.h"
#include "controls/view_helpers.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

TimerView::TimerView(QWidget* parent)
    : QWidget(parent),
      stackView_(new QVBoxLayout),
      timerLabel_(new QLabel(QStringLiteral("12"))),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"))) {
  // A virtual call from a constructor runs this class's version, even when a subclass overrides
  // it.
  setupView();
}

void TimerView::setupView() {
  setAttribute(Qt::WA_Hover);
  stackView_->setContentsMargins(0, 0, 0, 0);
  // Label and button sit close together, as one block.
  stackView_->setSpacing(0);
  // Equal stretches above and below centre the block. A hidden button takes no room in the layout,
  // so the label then stands in the middle alone and moves up when the button appears.
  stackView_->addStretch(1);
  stackView_->addWidget(timerLabel_, 0, Qt::AlignHCenter);
  stackView_->addWidget(cancelButton_, 0, Qt::AlignHCenter);
  stackView_->addStretch(1);
  // Label and button were made without a parent; installing the layout makes them children of this
  // view, which then owns them.
  setLayout(stackView_);

  cancelButton_->setFlat(true);
  cancelButton_->setFocusPolicy(Qt::NoFocus);
  cancelButton_->setCursor(Qt::PointingHandCursor);
  cancelButton_->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; color: white; padding: 0; }"));
  cancelButton_->setFont(systemFont(11));

  QPalette labelPalette = timerLabel_->palette();
  labelPalette.setColor(QPalette::WindowText, Qt::white);
  timerLabel_->setPalette(labelPalette);
  timerLabel_->setFont(systemFont(30));
  timerLabel_->setAlignment(Qt::AlignCenter);

  // The flag starts false, so the button is hidden until the mouse first enters.
  cancelButton_->setVisible(hoverState_);
}

void TimerView::setSeconds(int seconds) {
  checkMainThread("TimerView::setSeconds");
  timerLabel_->setText(QString::asprintf("%d", seconds));
}

void TimerView::paintEvent(QPaintEvent*) {
  // Corner radius half the height: a red pill, or a circle when square.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 59, 48));
  // At 60 by 24 the radius is 12 and the ends are half circles; at 40 by 40 it is 20, a full
  // circle.
  const qreal radius = height() / 2.0;
  painter.drawRoundedRect(rect(), radius, radius);
}

void TimerView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHoverState(true);
}

// Moving onto the Cancel button is no leave, as it is a child of this view, so the button stays up
// under the mouse.
void TimerView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHoverState(false);
}

void TimerView::setHoverState(bool hover) {
  hoverState_ = hover;
  cancelButton_->setVisible(hover);
}

}  // namespace kelvo
