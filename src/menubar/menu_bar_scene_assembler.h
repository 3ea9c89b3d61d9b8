#pragma once

#include "core/menu_bar_scene.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kelvo {

class MainSettingsMenuManager;
class MainSettingsMenuManagerDelegate;
class MenuBarViewControllerDelegate;
class MenuBarFilePromiseProviderHandler;
class MenuBarSharingServiceManager;
class MenuBarViewModel;

// The popover's list as one scene: its view model, its gear menu and the
// view that shows them, kept together for the life of the start-up service.
class MenuBarListScene final : public MenuBarScene {
 public:
  MenuBarListScene(std::shared_ptr<MenuBarViewModel> viewModel, QWidget* view);
  ~MenuBarListScene() override;

  QWidget* viewController() override { return view_; }
  // While the router shows its delete confirmation the popover stays.
  bool modalWindowPresented() const override;
  void raiseModalWindow() override;
  void cancelModalWindow() override;
  const std::shared_ptr<MenuBarViewModel>& viewModel() const { return viewModel_; }
  // The list's own share entries, for the share menus of its items.
  const std::shared_ptr<MenuBarSharingServiceManager>& sharingServicesManager() const { return sharingServices_; }
  // What captures dragged out of the list offer.
  const MenuBarFilePromiseProviderHandler& filePromiseHandler() const { return *filePromiseHandler_; }

 private:
  std::shared_ptr<MenuBarViewModel> viewModel_;
  std::shared_ptr<MenuBarSharingServiceManager> sharingServices_;
  std::unique_ptr<MenuBarFilePromiseProviderHandler> filePromiseHandler_;
  QPointer<QWidget> view_;
};

// Puts the popover's list together once: the view model, the gear menu with
// its delegate and the view.
class MenuBarSceneAssembler {
 public:
  // Builds the list's view around the gear menu (owned by the view).
  using ViewMaker = std::function<QWidget*(MainSettingsMenuManager& settingsMenu)>;

  // `viewModel` may be null while the capture library is not part of the
  // build; `settingsMenuDelegate` null leaves the gear menu's entries
  // without effect.
  static std::unique_ptr<MenuBarListScene> assemble(std::shared_ptr<MenuBarViewModel> viewModel,
                                                    MainSettingsMenuManagerDelegate* settingsMenuDelegate,
                                                    const ViewMaker& makeView);
};

}  // namespace kelvo
