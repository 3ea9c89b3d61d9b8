#pragma once

#include "platform/container/container.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

namespace kelvo {

class AnalyticsService;
class DesktopHideIconsService;
class GlobalHotKeysService;
class MainSettingsMenuManagerDelegate;
class MenuItemsHelperService;
class PreviousSelectionService;
class UserAccountStoreService;

// The popover's gear menu: the signed-in account, settings, the capture
// commands with their global shortcuts, desktop icons, the update check, log
// out and quit. Built anew for every showing; while it is open the global
// hot keys are off, so a shortcut pressed then starts nothing. Main thread.
class MainSettingsMenuManager final : public QObject {
  Q_OBJECT

 public:
  // Takes the services it needs from `container` when a menu is built; a
  // service this build does not have leaves its entry out of work.
  explicit MainSettingsMenuManager(Container& container = Container::shared(), QObject* parent = nullptr);
  ~MainSettingsMenuManager() override;

  // Not owned; outlives the manager. Without one, the entries that need it
  // do nothing (quit and the desktop-icons entry still work).
  void setDelegate(MainSettingsMenuManagerDelegate* delegate) { delegate_ = delegate; }
  MainSettingsMenuManagerDelegate* delegate() const { return delegate_; }

  // A new menu (deleted when it closes) with this manager behind every
  // entry.
  QMenu* buildMenu(QWidget* parent = nullptr);
  // Builds a menu and shows it under `button`.
  void popUp(QWidget* button);

  void settingsPressed();
  void capturePreviousSelectionPressed();
  void captureWindowPressed();
  void recordWindowPressed();
  void showDesktopIconsPressed();
  void checkUpdatesPressed();
  void logoutPressed();
  void quitPressed();

  void menuWillOpen();
  void menuDidClose();

 private:
  template <class Service>
  std::shared_ptr<Service> service(const QString& key) const;

  Container* container_;
  MainSettingsMenuManagerDelegate* delegate_ = nullptr;
};

}  // namespace kelvo
