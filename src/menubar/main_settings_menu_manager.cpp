/*
 * Builds the settings menu from the services the container has at that moment and carries out its
 * entries. Most entries are passed to the delegate; the desktop icons and quitting are handled
 * here. Account, previous selection and icon state are read once per build, so a menu has to be
 * built anew to show a change. Opening and closing the menu switch the global hot keys off and on
 * as a pair.
 */
#include "menubar/main_settings_menu_manager.h"

#include "core/analytics_service.h"
#include "core/desktop_hide_icons_service.h"
#include "core/global_hot_keys_service.h"
#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/previous_selection_service.h"
#include "core/service_keys.h"
#include "core/shortcut_key.h"
#include "core/user_account_store_service.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace kelvo {

MainSettingsMenuManager::MainSettingsMenuManager(Container& container, QObject* parent)
    : QObject(parent), container_(&container) {}

MainSettingsMenuManager::~MainSettingsMenuManager() = default;

// Asks hasFactory first, so a service that isn't registered comes back as null instead of being
// resolved. Callers have to check for null.
template <class Service>
std::shared_ptr<Service> MainSettingsMenuManager::service(const QString& key) const {
  return container_->hasFactory(key) ? container_->resolve<Service>(key) : nullptr;
}

QMenu* MainSettingsMenuManager::buildMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("mainSettingsMenu"));
  // popUp keeps no pointer to the menu, so closing is what frees it. Don't hold on to the returned
  // menu past that point.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto helper = service<MenuItemsHelperService>(service_keys::menuItemWithShortcutHelper);
  // Takes `helper` by reference, which holds because the lambda is called only inside buildMenu.
  // The inner handler outlives this call and therefore copies `action`.
  const auto addShortcutItem = [this, menu, &helper](const char* key, void (MainSettingsMenuManager::*action)(),
                                                     ShortcutKey shortcut) {
    // Without the helper the entry is a plain action that shows no shortcut, and its signal is
    // connected below. With it the handler is passed in, so connecting here as well would run the
    // command twice.
    QAction* item = helper ? helper->makeMenuItem(qtTrId(key), menu, [this, action] { (this->*action)(); }, shortcut)
                           : new QAction(qtTrId(key), menu);
    if (!helper) connect(item, &QAction::triggered, this, action);
    menu->addAction(item);
    return item;
  };

  if (const auto account = service<UserAccountStoreService>(service_keys::userAccountStoreService)) {
    if (const auto user = account->user()) {
      QAction* label = menu->addAction(user->email);
      label->setObjectName(QStringLiteral("accountItem"));
      // Disabled because it is a label and not a command. With nobody signed in, both the label
      // and its separator are left out.
      label->setEnabled(false);
      menu->addSeparator();
    }
  }
  menu->addAction(qtTrId("main_menu_settings"), this, &MainSettingsMenuManager::settingsPressed);
  menu->addSeparator();
  QAction* previous = addShortcutItem("main_menu_previous_selection",
                                      &MainSettingsMenuManager::capturePreviousSelectionPressed,
                                      ShortcutKey::capturePreviousArea);
  const auto previousSelection = service<PreviousSelectionService>(service_keys::previousSelectionService);
  // The entry is always made but hidden when there is no service or no stored rectangle.
  previous->setVisible(previousSelection && previousSelection->previousSelectionRect().has_value());
  menu->addSeparator();
  addShortcutItem("main_menu_capture_window", &MainSettingsMenuManager::captureWindowPressed, ShortcutKey::captureWindow);
  menu->addSeparator();
  addShortcutItem("main_menu_record_window", &MainSettingsMenuManager::recordWindowPressed, ShortcutKey::recordWindow);
  menu->addSeparator();
  const auto icons = service<DesktopHideIconsService>(service_keys::desktopHideIconsService);
  // Cover windows exist while the icons are hidden, so a non-empty list makes the entry offer to
  // show them.
  const bool covered = icons && !icons->coverWindows().isEmpty();
  menu->addAction(qtTrId(covered ? "main_menu_show_desktop_icons" : "main_menu_hide_desktop_icons"), this,
                  &MainSettingsMenuManager::showDesktopIconsPressed);
  menu->addSeparator();
  menu->addAction(qtTrId("main_menu_check_for_updates"), this, &MainSettingsMenuManager::checkUpdatesPressed);
  menu->addSeparator();
  menu->addAction(qtTrId("main_menu_logout"), this, &MainSettingsMenuManager::logoutPressed);
  menu->addSeparator();
  menu->addAction(qtTrId("main_menu_quit"), this, &MainSettingsMenuManager::quitPressed);

  // These two must stay together: without the second, the global hot keys would remain off after
  // the menu closes.
  connect(menu, &QMenu::aboutToShow, this, &MainSettingsMenuManager::menuWillOpen);
  connect(menu, &QMenu::aboutToHide, this, &MainSettingsMenuManager::menuDidClose);
  return menu;
}

void MainSettingsMenuManager::popUp(QWidget* button) {
  QMenu* menu = buildMenu(button);
  // The point is the button's lower left corner: for a button 24 high, (0, 24) in its own
  // coordinates. Without a button the menu opens at the pointer. popup() returns at once, while
  // the menu is still open.
  menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void MainSettingsMenuManager::settingsPressed() {
  if (delegate_) delegate_->openSettingsFromMenu();
}
void MainSettingsMenuManager::capturePreviousSelectionPressed() {
  if (delegate_) delegate_->capturePreviousSelectionFromMenu();
}
void MainSettingsMenuManager::captureWindowPressed() {
  if (delegate_) delegate_->captureWindowFromMenu();
}
void MainSettingsMenuManager::recordWindowPressed() {
  if (delegate_) delegate_->recordWindowFromMenu();
}
void MainSettingsMenuManager::checkUpdatesPressed() {
  if (delegate_) delegate_->checkForUpdates();
}
void MainSettingsMenuManager::logoutPressed() {
  if (delegate_) delegate_->logout();
}

void MainSettingsMenuManager::showDesktopIconsPressed() {
  const auto icons = service<DesktopHideIconsService>(service_keys::desktopHideIconsService);
  if (!icons) return;
  // The state is read again at the press instead of being taken from the entry's title, as it may
  // have changed since the menu was built. It also has to be read before the switch below: the
  // tracked value is true when the icons are about to be hidden.
  const bool hide = icons->coverWindows().isEmpty();
  if (const auto analytics = service<AnalyticsService>(service_keys::analyticsService)) {
    analytics->track(ActionType::hideDesktopIcons, {{ActionProperty::hideIcons, hide}});
  }
  if (hide) {
    icons->hideIcons();
  } else {
    icons->showIcons();
  }
}

void MainSettingsMenuManager::quitPressed() {
  // Quits from a later turn of the event loop, so the menu can finish handling the choice first.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainSettingsMenuManager::menuWillOpen() {
  if (const auto hotKeys = service<GlobalHotKeysService>(service_keys::globalHotKeysService)) hotKeys->unregisterHotKeys();
}

void MainSettingsMenuManager::menuDidClose() {
  if (const auto hotKeys = service<GlobalHotKeysService>(service_keys::globalHotKeysService)) hotKeys->registerHotKeys();
}

}  // namespace kelvo
