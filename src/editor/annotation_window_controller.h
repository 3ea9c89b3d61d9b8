#pragma once

#include "app/annotation_mode.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kelvo {

class AnnotationViewController;

// The transparent annotation window over a capture session's selection, with
// its annotation canvas, as the session drives it.
class AnnotationWindowController {
 public:
  virtual ~AnnotationWindowController();

  // The window itself: placed, stacked and closed by the session.
  virtual QWidget* window() const = 0;

  // The tool of the window and of its view controller; none while the
  // session is not annotating. The view controller sends it to the canvas.
  virtual void setAnnotationMode(std::optional<AnnotationMode> mode) = 0;
  // Whether the view controller's image view shows an image already.
  virtual bool showsImage() const = 0;
  // Shows the selection's pixels in the view controller's image view.
  virtual void showImage(const QImage& image) = 0;
  // Sends the selection's pixels into the canvas's background image subject.
  virtual void publishBackgroundImage(const QImage& image) = 0;
  // Deselects every annotation of the canvas, which also ends text editing.
  virtual void deselectAllAnnotations() = 0;
  // The overlay's own global shortcuts.
  virtual void registerHotKeys() = 0;
  virtual void unregisterHotKeys() = 0;
  // The overlay's view controller, which the undo and redo buttons drive.
  virtual AnnotationViewController* viewController() const { return nullptr; }
};

// Makes the annotation window with its view controller over a new canvas.
using MakeAnnotationWindowController = std::function<std::unique_ptr<AnnotationWindowController>()>;

}  // namespace kelvo
