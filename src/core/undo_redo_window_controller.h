#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace kelvo {

class AnnotationWindowController;

// The small undo and redo window inside the selection's top-right corner.
class UndoRedoWindowController {
 public:
  virtual ~UndoRedoWindowController() = default;

  virtual QWidget* window() const = 0;
  // The view controller's flag: hiding it also hides both buttons.
  virtual bool isHidden() const = 0;
  virtual void setHidden(bool hidden) = 0;
  // Links the buttons with the annotation view controller (its delegate and
  // its `undoRedoView`, both weak); none clears the delegate.
  virtual void setAnnotationController(AnnotationWindowController* annotation) = 0;
};

using MakeUndoRedoWindowController = std::function<std::unique_ptr<UndoRedoWindowController>()>;

}  // namespace kelvo
