#include "app/signed_in_view.h"

#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_bar_view_controller_delegate.h"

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
  gearButton_->setPopupMode(QToolButton::InstantPopup);
  gearButton_->setAutoRaise(true);
  auto* menu = new QMenu(gearButton_);
  menu->addAction(qtTrId("main_menu_settings"), [&menuDelegate] { menuDelegate.openSettingsFromMenu(); });
  menu->addSeparator();
  menu->addAction(qtTrId("main_menu_previous_selection"),
                  [&menuDelegate] { menuDelegate.capturePreviousSelectionFromMenu(); });
  menu->addAction(qtTrId("main_menu_capture_window"), [&menuDelegate] { menuDelegate.captureWindowFromMenu(); });
  menu->addAction(qtTrId("main_menu_record_window"), [&menuDelegate] { menuDelegate.recordWindowFromMenu(); });
  menu->addSeparator();
  menu->addAction(qtTrId("main_menu_check_for_updates"), [&menuDelegate] { menuDelegate.checkForUpdates(); });
  menu->addAction(qtTrId("main_menu_logout"), [&menuDelegate] { menuDelegate.logout(); });
  menu->addAction(qtTrId("main_menu_quit"), qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  gearButton_->setMenu(menu);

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
