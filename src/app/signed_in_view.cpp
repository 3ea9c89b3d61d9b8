/*
 * Builds the popover's signed-in content and chooses between two forms of it. The function at the
 * end makes a view model when the capture library is registered, and hands the scene assembler a
 * callback that turns it into the list controller, or into the plain view when there is none. The
 * plain view keeps no state of its own: its two buttons lead straight to the list delegate and to
 * the settings menu.
 */
#include "app/signed_in_view.h"

#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/service_keys.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_scene_assembler.h"
#include "menubar/menu_bar_view_controller.h"
#include "menubar/menu_bar_view_model.h"
#include "platform/container/container.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvo {

// The delegate and the settings menu are kept by reference inside the click handlers, so both must
// be there for as long as the buttons can be pressed.
SignedInView::SignedInView(MenuBarViewControllerDelegate& listDelegate, MainSettingsMenuManager& settingsMenu,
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
  connect(gearButton_, &QToolButton::clicked, &settingsMenu, [this, &settingsMenu] { settingsMenu.popUp(gearButton_); });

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

  // The labels and buttons were made without a parent. Adding them to a layout that sits on this
  // widget makes them its children, so they are deleted with it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 16);
  layout->setSpacing(12);
  layout->addLayout(header);
  // Equal stretches above and below hold the placeholder midway between the header and the capture
  // button.
  layout->addStretch(1);
  layout->addWidget(placeholder);
  layout->addStretch(1);
  layout->addWidget(captureButton_);
}

std::unique_ptr<MenuBarScene> makeSignedInScene(MenuBarViewControllerDelegate& listDelegate,
                                                MainSettingsMenuManagerDelegate& menuDelegate, Container& container) {
  // With the capture library the popover shows its list of captures;
  // without it, the placeholder view.
  std::shared_ptr<MenuBarViewModel> viewModel;
  // Stays null without the store's factory, and the callback below reads that null as the sign to
  // show the placeholder view.
  if (container.hasFactory(service_keys::screenCaptureStoreService)) viewModel = MenuBarViewModel::create(container);
  // The callback shares the view model but only refers to the delegate and the container, which
  // must therefore outlive any call of it.
  return MenuBarSceneAssembler::assemble(
      viewModel, &menuDelegate, [&listDelegate, &container, viewModel](MainSettingsMenuManager& menu) -> QWidget* {
        if (viewModel) return new MenuBarViewController(viewModel, listDelegate, menu, container);
        return new SignedInView(listDelegate, menu);
      });
}

}  // namespace kelvo
