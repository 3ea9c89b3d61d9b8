/*
 * Draws one row of the permissions window and reports its button presses. A model goes in through
 * configure(), which stores the row's id, fills the child widgets and places them by hand, as
 * there is no layout manager. Presses go out to the delegate with that id alone, so the row knows
 * nothing of the permission behind it.
 */
#include "onboarding/permission_item_view.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace kelvo {

PermissionCircleView::PermissionCircleView(QWidget* parent) : QWidget(parent) { resize(sizeHint()); }

void PermissionCircleView::setColor(const QColor& color) {
  color_ = color;
  update();
}

void PermissionCircleView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  // Half the width as corner radius: a circle.
  const qreal side = std::min(width(), height());
  // The circle takes the shorter side and is centred on the longer: in a 20 × 15 widget it is 15
  // across and starts at x = 2.5.
  painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

PermissionItemView::PermissionItemView(QWidget* parent)
    : QWidget(parent),
      titleLabel_(new QLabel(this)),
      statusLabel_(new QLabel(this)),
      circleView_(new PermissionCircleView(this)),
      resetButton_(new QPushButton(QStringLiteral("Reset"), this)),
      permissionsButton_(new QPushButton(QString(), this)) {
  setObjectName(QStringLiteral("permissionItemView"));
  titleLabel_->setObjectName(QStringLiteral("permissionTitle"));
  statusLabel_->setObjectName(QStringLiteral("permissionStatus"));
  statusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  resetButton_->setObjectName(QStringLiteral("permissionResetButton"));
  permissionsButton_->setObjectName(QStringLiteral("permissionActionButton"));
  // An auto-default button can answer the Return key in a dialog; neither of these should.
  resetButton_->setAutoDefault(false);
  permissionsButton_->setAutoDefault(false);
  connect(resetButton_, &QPushButton::clicked, this, [this] { resetButtonPressed(); });
  connect(permissionsButton_, &QPushButton::clicked, this, [this] { permissionsButtonPressed(); });
  resize(sizeHint());
}

void PermissionItemView::configure(const PermissionItemModel& model) {
  id_ = model.id;
  titleLabel_->setText(model.permissionTitle);
  statusLabel_->setText(model.permissionStatusDescription);
  circleView_->setColor(model.statusColor);
  permissionsButton_->setText(model.permissionButtonTitle);
  resetButton_->setHidden(!model.displayResetButton);
  // New texts change the size hints but not the row's own size, so Qt sends no resize event; the
  // layout is run directly instead.
  QResizeEvent event(size(), size());
  resizeEvent(&event);
}

void PermissionItemView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Integer halves: in a row 25 high the middle is 12, and the 15 high dot starts at 12 - 7 = 5.
  const int middle = height() / 2;
  const auto centred = [middle](QWidget* view, int x, QSize size) {
    view->setGeometry(x, middle - size.height() / 2, size.width(), size.height());
  };
  // Title 12 in from the left; the status 100 wide in the middle; the dot
  // 12 before the status; the action button 12 in from the right; reset
  // 150 in from the right.
  centred(titleLabel_, 12, titleLabel_->sizeHint());
  const QSize status(100, statusLabel_->sizeHint().height());
  // In a row 600 wide the status starts at 250 and the dot at 250 - 12 - 15 = 223.
  const int statusLeft = (width() - status.width()) / 2;
  centred(statusLabel_, statusLeft, status);
  centred(circleView_, statusLeft - 12 - 15, QSize(15, 15));
  const QSize action = permissionsButton_->sizeHint();
  centred(permissionsButton_, width() - 12 - action.width(), action);
  const QSize reset = resetButton_->sizeHint();
  // The 150 is measured to the button's right edge: at 600 wide it ends at 450, which leaves the
  // action button up to 138 before the two meet.
  centred(resetButton_, width() - 150 - reset.width(), reset);
}

void PermissionItemView::resetButtonPressed() {
  if (delegate_) delegate_->handlePermissionReset(id_);
}

void PermissionItemView::permissionsButtonPressed() {
  if (delegate_) delegate_->handlePermissionAction(id_);
}

}  // namespace kelvo
