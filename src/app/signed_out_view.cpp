/*
 * Lays out the signed-out popover and turns its presses into calls: sign-in and privacy go to the
 * delegate, quit goes to the application. The view holds no sign-in state, so whoever owns it must
 * replace it once the user is signed in.
 */
#include "app/signed_out_view.h"

#include "core/login_view_controller_delegate.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

// The delegate is not owned and may be null, in which case the two buttons do nothing. One that is
// given must outlive the view, since each press uses the plain pointer.
SignedOutView::SignedOutView(LoginViewControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent),
      delegate_(delegate),
      loginButton_(new QPushButton(qtTrId("login_sign_in_with_pellig"))),
      privacyButton_(new QPushButton(qtTrId("login_data_usage_privacy"))) {
  setObjectName(QStringLiteral("SignedOutView"));

  auto* logo = new QLabel(QStringLiteral("Kelvo"));
  QFont logoFont = logo->font();
  logoFont.setBold(true);
  logoFont.setPointSizeF(logoFont.pointSizeF() * 2.4);
  logo->setFont(logoFont);
  logo->setAlignment(Qt::AlignCenter);

  auto* description = new QLabel(qtTrId("login_get_started_desc"));
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignCenter);
  description->setForegroundRole(QPalette::PlaceholderText);

  loginButton_->setObjectName(QStringLiteral("loginButton"));
  loginButton_->setDefault(true);
  loginButton_->setMinimumHeight(40);
  privacyButton_->setObjectName(QStringLiteral("privacyButton"));
  privacyButton_->setFlat(true);
  privacyButton_->setCursor(Qt::PointingHandCursor);
  auto* quitButton = new QPushButton(qtTrId("login_quit_kelvo"));
  quitButton->setObjectName(QStringLiteral("quitButton"));
  quitButton->setFlat(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 40, 28, 20);
  layout->setSpacing(16);
  // The stretches share the spare height 2 : 3 : 1, so 60 spare pixels become 20 above the name,
  // 30 above the sign-in button and 10 above quit.
  layout->addStretch(2);
  layout->addWidget(logo);
  layout->addWidget(description);
  layout->addStretch(3);
  layout->addWidget(loginButton_);
  layout->addWidget(privacyButton_);
  layout->addStretch(1);
  layout->addWidget(quitButton, 0, Qt::AlignRight);

  connect(loginButton_, &QPushButton::clicked, this, [this] {
    if (delegate_) delegate_->didTapLogin();
  });
  connect(privacyButton_, &QPushButton::clicked, this, [this] {
    if (delegate_) delegate_->didTapPrivacy();
  });
  // Queued, so the application quits from the event loop after the click has been fully handled,
  // not from inside the button's own signal.
  connect(quitButton, &QPushButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace kelvo
