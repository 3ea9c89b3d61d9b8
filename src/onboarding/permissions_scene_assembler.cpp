/*
 * Hosts the permissions list in a fixed-size window that rereads the permissions on activation;
 * the assembler builds a new, parentless window for each call, and closing it deletes it.
 */
#include "onboarding/permissions_scene_assembler.h"

#include "onboarding/permissions_view_controller.h"

#include <QEvent>

namespace kelvo {

PermissionsWindowController::PermissionsWindowController(Permission::Backends backends, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      viewController_(new PermissionsViewController(std::make_shared<PermissionsViewModel>(std::move(backends)), this)) {
  setObjectName(QStringLiteral("permissionsWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(qtTrId("permissions_title"));
  setMinimumSize(initialSize);
  setFixedSize(initialSize);
  viewController_->setGeometry(rect());
}

bool PermissionsWindowController::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) viewController_->viewModel()->refresh();
  return QWidget::event(event);
}

void PermissionsWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manager stretches the list, so it must be refitted here, notably after it has
  // enlarged the window on first show.
  viewController_->setGeometry(rect());
}

QWidget* PermissionsSceneAssembler::assemble() { return new PermissionsWindowController(backends_); }

}  // namespace kelvo
