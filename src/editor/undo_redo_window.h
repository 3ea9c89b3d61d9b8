#pragma once

#include "core/undo_redo_window_controller.h"
#include "editor/undo_redo_view_controller.h"

#include <QWidget>

#include <memory>

namespace kelvo {

// The undo and redo window: frameless, outside the window manager,
// translucent, 100 x 50 when made. Where no compositor runs it is cut to the
// buttons it shows. Main thread.
class UndoRedoWindow final : public QWidget {
  Q_OBJECT

 public:
  UndoRedoWindow(bool composited, UndoRedoViewController* content);
  UndoRedoViewController* contentViewController() const { return content_; }
  bool isComposited() const { return composited_; }
  void refreshShape();

 private:
  const bool composited_;
  UndoRedoViewController* content_;
};

class StandardUndoRedoWindowController final : public UndoRedoWindowController {
 public:
  explicit StandardUndoRedoWindowController(std::unique_ptr<UndoRedoWindow> window);

  UndoRedoViewController* contentViewController() const { return window_->contentViewController(); }

  QWidget* window() const override { return window_.get(); }
  bool isHidden() const override { return contentViewController()->isHidden(); }
  void setHidden(bool hidden) override { contentViewController()->setHidden(hidden); }
  void setAnnotationController(AnnotationWindowController* annotation) override;

 private:
  std::unique_ptr<UndoRedoWindow> window_;
};

std::unique_ptr<StandardUndoRedoWindowController> makeUndoRedoWindowController();

}  // namespace kelvo
