/*
 * Builds the popover's scene in a fixed order: gear menu, view, scene, then the share entries
 * handed to the view. The scene passes its modal window calls on to the view model's router.
 */
#include "menubar/menu_bar_scene_assembler.h"

#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_file_promise_provider.h"
#include "menubar/menu_bar_view_controller.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/sharing_service_handler.h"

namespace kelvo {

MenuBarListScene::MenuBarListScene(std::shared_ptr<MenuBarViewModel> viewModel, QWidget* view)
    : viewModel_(std::move(viewModel)),
      sharingServices_(std::make_shared<MenuBarSharingServiceManager>()),
      filePromiseHandler_(std::make_unique<MenuBarFilePromiseProviderHandler>()),
      view_(view) {}

// The view is deleted in this body, while the view model and the sharing manager still exist. The
// QPointer is null if the view was destroyed elsewhere.
MenuBarListScene::~MenuBarListScene() {
  // Until the popover took the view over, the scene owns it.
  if (view_ && !view_->parent()) delete view_;
}

// Without a view model there is no router to ask, and the answer is false.
bool MenuBarListScene::modalWindowPresented() const {
  return viewModel_ && viewModel_->router().modalWindowPresented();
}

void MenuBarListScene::raiseModalWindow() {
  if (viewModel_) viewModel_->router().raiseModalWindow();
}

void MenuBarListScene::cancelModalWindow() {
  if (viewModel_) viewModel_->router().cancelModalWindow();
}

std::unique_ptr<MenuBarListScene> MenuBarSceneAssembler::assemble(std::shared_ptr<MenuBarViewModel> viewModel,
                                                                  MainSettingsMenuManagerDelegate* settingsMenuDelegate,
                                                                  const ViewMaker& makeView) {
  // Created without a parent because makeView() needs the menu before there is a view to own it.
  auto* settingsMenu = new MainSettingsMenuManager;
  if (settingsMenuDelegate) settingsMenu->setDelegate(settingsMenuDelegate);
  QWidget* view = makeView(*settingsMenu);
  settingsMenu->setParent(view);
  auto scene = std::make_unique<MenuBarListScene>(std::move(viewModel), view);
  // The list's share picker offers the scene's own share entries.
  if (auto* controller = qobject_cast<MenuBarViewController*>(view)) {
    // The scene's constructor creates this manager, so the hand-over has to follow make_unique.
    controller->setSharingServicesManager(scene->sharingServicesManager());
  }
  return scene;
}

}  // namespace kelvo
