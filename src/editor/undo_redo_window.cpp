/*
 * Hosts the undo and redo buttons in a frameless tool window and connects them to an annotation
 * overlay. Where no compositor runs, a content change makes the window recompute its mask from the
 * pixels the shown buttons draw. The controller owns the window and links both directions: the
 * overlay becomes the content's delegate, and the content becomes the overlay's undo and redo
 * view.
 */
#include "editor/undo_redo_window.h"

#include "controls/main_thread_check.h"
#include "core/annotation_window_controller.h"
#include "platform/screen/raw_pointer_listener.h"

#include <QLayout>
#include <QVBoxLayout>

namespace kelvo {

UndoRedoWindow::UndoRedoWindow(bool composited, UndoRedoViewController* content)
    : composited_(composited), content_(content) {
  checkMainThread("UndoRedoWindow::UndoRedoWindow");
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding it to the layout makes the content a child of this window, which then deletes it.
  layout->addWidget(content_);
  resize(100, 50);
  connect(content_, &UndoRedoViewController::contentChanged, this, &UndoRedoWindow::refreshShape);
  // The signal reports later changes only, so the first mask is set here.
  refreshShape();
}

void UndoRedoWindow::refreshShape() {
  if (composited_) return;
  QRegion region;
  // Asks whether the content would show if this window did, so the mask is right even before the
  // window is on screen.
  if (content_->isVisibleTo(this)) {
    UndoRedoButtonsView* buttons = content_->undoRedoButtonsView();
    // The buttons' places, laid out now rather than when the loop comes round.
    buttons->layout()->activate();
    for (UndoRedoButton* button : {buttons->undoButton(), buttons->redoButton()}) {
      if (!button->isEnabled() || button->isHidden()) continue;
      // Only the drawn pixels: the button's clear parts would show black.
      region += button->drawnShape().translated(button->mapTo(this, QPoint(0, 0)));
    }
  }
  // An empty mask would show the whole window: keep it outside instead.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  if (mask() != region) setMask(region);
}

StandardUndoRedoWindowController::StandardUndoRedoWindowController(std::unique_ptr<UndoRedoWindow> window)
    : window_(std::move(window)) {}

void StandardUndoRedoWindowController::setAnnotationController(AnnotationWindowController* annotation) {
  // Without an annotation controller the delegate is cleared and no overlay receives the view.
  AnnotationViewController* overlay = annotation ? annotation->viewController() : nullptr;
  contentViewController()->setDelegate(overlay);
  if (overlay) overlay->setUndoRedoView(contentViewController());
}

std::unique_ptr<StandardUndoRedoWindowController> makeUndoRedoWindowController() {
  auto window =
      std::make_unique<UndoRedoWindow>(RawPointerListener::compositorIsRunning(), new UndoRedoViewController);
  return std::make_unique<StandardUndoRedoWindowController>(std::move(window));
}

}  // namespace kelvo
