/*
 * Turns a plain QWidget into a button. The constructor lays out a logo and a title, and paintEvent
 * draws the coloured face behind them. The two mouse handlers share isMouseDown_: a left press
 * sets it, and a left release clears it and emits triggered().
 */
#include "onboarding/sign_in_button.h"

#include "controls/asset_catalogue.h"
#include "controls/image_button.h"
#include "onboarding/onboarding_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kelvo {

SignInButton::SignInButton(QWidget* parent) : QWidget(parent), titleLabel_(new QLabel(QString())) {
  setObjectName(QStringLiteral("SignInButton"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);

  titleLabel_->setObjectName(QStringLiteral("titleLabel"));
  titleLabel_->setFont(OnboardingFonts::font(QStringLiteral("OpenSans-Bold"), 14));
  QPalette palette = titleLabel_->palette();
  // QLabel draws its text in the WindowText role, so this colours the title alone.
  palette.setColor(QPalette::WindowText, Qt::white);
  titleLabel_->setPalette(palette);
  titleLabel_->setText(qtTrId("login_sign_in_with_pellig"));

  auto* logo = new QLabel;
  logo->setObjectName(QStringLiteral("logo"));
  logo->setFixedSize(25, 25);
  logo->setPixmap(AssetCatalogue::requiredImage(QStringLiteral("logo")).pixmap(QSize(25, 25)));
  logo->setScaledContents(true);

  // The logo and the title side by side, centred in the button.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  // The labels are made without a parent; adding them to this layout makes the button their owner.
  layout->addWidget(logo, 0, Qt::AlignVCenter);
  layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
}

void SignInButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintLayerBackground(painter, rect(), AssetCatalogue::color(QStringLiteral("kelvo_orange_color")), 10);
}

void SignInButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) isMouseDown_ = true;
  event->accept();
}

void SignInButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !isMouseDown_) return;
  // Cleared before the signal, so a slot that runs an event loop finds the button disarmed.
  isMouseDown_ = false;
  emit triggered();
}

}  // namespace kelvo
