#include "app/signed_in_view.h"

#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "menubar/main_settings_menu_manager.h"
#include "platform/container/container.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvo {

SignedInView::SignedInView(MenuBarViewControllerDelegate& listDelegate, MainSettingsMenuManagerDelegate& menuDelegate,
                           QWidget* parent)
    : QWidget(parent), captureButton_(new QPushButton(qtTrId("popover_capture_area"))), gearButton_(new QToolButton) {
  setObjectName(QStringLiteral("SignedInView"));

  auto* title = new QLabel(QStringLiteral("Kelvo"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  title->setFont(titleFont);

  gearButton_->setObjectName(QStringLiteral("gearButton"));
  gearButton_->setText(QStringLiteral("⚙"));
  gearButton_->setAutoRaise(true);
  // The gear menu is built anew for every press, so it shows the state of
  // that moment (account, previous selection, desktop icons, shortcuts).
  auto* settingsMenu = new MainSettingsMenuManager(Container::shared(), this);
  settingsMenu->setDelegate(&menuDelegate);
  connect(gearButton_, &QToolButton::clicked, settingsMenu, [this, settingsMenu] { settingsMenu->popUp(gearButton_); });

  auto* header = new QHBoxLayout;
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(gearButton_);

  auto* placeholder = new QLabel(qtTrId("popover_no_captures"));
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setWordWrap(true);
  placeholder->setForegroundRole(QPalette::PlaceholderText);

  captureButton_->setObjectName(QStringLiteral("captureButton"));
  captureButton_->setDefault(true);
  captureButton_->setMinimumHeight(40);
  connect(captureButton_, &QPushButton::clicked, this, [&listDelegate] { listDelegate.selectScreenArea(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 16);
  layout->setSpacing(12);
  layout->addLayout(header);
  layout->addStretch(1);
  layout->addWidget(placeholder);
  layout->addStretch(1);
  layout->addWidget(captureButton_);
}

SignedInScene::SignedInScene(MenuBarViewControllerDelegate& listDelegate,
                             MainSettingsMenuManagerDelegate& menuDelegate)
    : view_(new SignedInView(listDelegate, menuDelegate)) {}

SignedInScene::~SignedInScene() {
  // Until the popover took the view over, the scene owns it.
  if (view_ && !view_->parent()) delete view_;
}

}  // namespace kelvo
