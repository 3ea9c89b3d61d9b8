/*
 * Puts together the settings window: view model, rows and top-level widget. The view model is made
 * as a shared_ptr because it later registers itself through weak_from_this().
 */
#include "recording/actions/screencast_actions_scene_assembler.h"

#include "recording/actions/screencast_actions_view_controller.h"

#include <QVBoxLayout>

namespace kelvo {

ScreencastActionsWindowController::ScreencastActionsWindowController(ScreencastActionsViewController* content)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      content_(content) {
  // Closing deletes the window, and with it the content that the layout makes its child.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
}

ScreencastActionsWindowController* ScreencastActionsSceneAssembler::assemble() {
  auto viewModel = std::make_shared<ScreencastActionsViewModel>(defaults_);
  auto* window = new ScreencastActionsWindowController(new ScreencastActionsViewController(viewModel));
  window->setWindowTitle(qtTrId("screencast_actions_title"));
  // Only the starting limit; the content lowers it when first shown.
  window->setMinimumSize(300, 200);
  window->resize(300, 200);
  return window;
}

}  // namespace kelvo
