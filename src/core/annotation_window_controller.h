#pragma once

#include "core/annotation_color.h"
#include "core/annotation_mode.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kelvo {

class AnnotationViewController;

// What the overlay asks of the capture session.
class AnnotationViewControllerDelegate {
 public:
  virtual ~AnnotationViewControllerDelegate() = default;
  virtual void selectAnnotationMode(AnnotationMode mode) { (void)mode; }
  virtual void toggleAnnotationMode() {}
  virtual void annotationSettingsDidChange(const std::vector<AnnotationColor>& colors) { (void)colors; }
  virtual void didChangeAnnotationColor(const AnnotationColor& color) { (void)color; }
  virtual void didBeginTextEditing() {}
  virtual void didEndTextEditing() {}
  virtual void prepareForCapture(std::function<void()> completion) { (void)completion; }
  // 0 share, 1 copy, 2 recognise text.
  virtual void captureSelection(int action) { (void)action; }
  virtual void pinSelection() {}
  virtual void recordButtonPressedByShortcut() {}
  virtual void trackCaptureAction(const QString& action) { (void)action; }
};

// Told what is chosen in an annotation menu: a tool, or the colour swatch
// at a position of the colour list.
class AnnotationMenuDelegate {
 public:
  virtual ~AnnotationMenuDelegate() = default;
  virtual void didSelectMenuTool(AnnotationMode mode) = 0;
  virtual void didSelectMenuColor(const QColor& color, int position) = 0;
};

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
  // Whether clicks go through the window to what lies beneath; the window
  // keeps its keyboard either way. False keeps the pointer.
  virtual void setIgnoresMouseEvents(bool ignores) { (void)ignores; }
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
  // The colours of the overlay's menu and digit keys, in key order; the
  // requests delegate hears annotationSettingsDidChange with them.
  virtual void setAnnotationColors(std::vector<AnnotationColor> colors) { (void)colors; }
  // Picks the colour at a position of the list, as its digit key does.
  virtual void selectAnnotationColor(int position) { (void)position; }
  // Where the choices of the overlay's menu go; none drops them.
  virtual void setMenuDelegate(AnnotationMenuDelegate* delegate) { (void)delegate; }
  // Where the overlay's shortcuts and tool changes go; none drops them.
  virtual void setRequestsDelegate(AnnotationViewControllerDelegate* delegate) { (void)delegate; }
  // The toolbars' tool rows: a tool or a colour was picked.
  virtual void didSelectAnnotationMode(AnnotationMode mode) { (void)mode; }
  virtual void didSelectAnnotationColor(const ModelColor& color) { (void)color; }
  // What the canvas holds, for the analytics: each annotation type once,
  // and for each colour of the overlay's list how many annotations use it.
  virtual QStringList annotationTypes() const { return {}; }
  virtual QList<qint64> annotationColorTypes() const { return {}; }
  // Whether undo or redo was used since the last read; reading resets it.
  virtual bool undoAnalyticsTapped() { return false; }
  virtual bool redoAnalyticsTapped() { return false; }
};

// Makes the annotation window with its view controller over a new canvas.
using MakeAnnotationWindowController = std::function<std::unique_ptr<AnnotationWindowController>()>;

}  // namespace kelvo
