#pragma once

#include "core/annotation_color.h"
#include "core/annotation_mode.h"
#include "core/annotation_window_controller.h"
#include "core/key_combo.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

class AnnotationMenu;
class HotKey;
class HotKeySettingsService;
class InputSettingsService;

// A new canvas without shared history; its view goes to whoever lays it out.
std::unique_ptr<AnnotationsManagingParts> makeAnnotationsCanvas();

// The tool index of the canvas for a mode; none gives noTool.
int canvasToolIndex(std::optional<AnnotationMode> mode);

// What the overlay uses of the undo and redo buttons.
class UndoRedoView {
 public:
  virtual ~UndoRedoView() = default;
  virtual bool isHidden() const = 0;
  virtual void setHidden(bool hidden) = 0;
  virtual void setUndoEnabled(bool enabled) = 0;
  virtual void setRedoEnabled(bool enabled) = 0;
};

// What the undo and redo buttons call.
class UndoRedoViewControllerDelegate {
 public:
  virtual ~UndoRedoViewControllerDelegate() = default;
  virtual void didTapUndo() = 0;
  virtual void didTapRedo() = 0;
};

// The overlay's view controller inside the annotation window: the canvas
// with the hidden image view of the selection's pixels above it, the tool it
// sends to the canvas and the overlay's global shortcuts. Main thread.
class AnnotationViewController : public QWidget, public UndoRedoViewControllerDelegate {
  Q_OBJECT

 public:
  AnnotationViewController(std::unique_ptr<AnnotationsManagingParts> parts, Container& container = Container::shared());
  ~AnnotationViewController() override;

  AnnotationsManagingParts& annotationsParts() const { return *parts_; }
  // Where the canvas has drawn something, in this view's coordinates.
  QRegion paintedRegion() const;
  // For each colour of annotationColors, how many annotations use it.
  QList<qint64> analyticsColorTypes() const;
  QLabel* imageView() const { return imageView_; }
  bool showsImage() const { return !image_.isNull(); }
  const QImage& image() const { return image_; }
  // Puts the selection's pixels into the image view.
  void setImage(const QImage& image);

  std::optional<AnnotationMode> annotationMode() const { return annotationMode_; }
  void setAnnotationMode(std::optional<AnnotationMode> mode) { annotationMode_ = mode; }
  // Sends the current tool to the canvas.
  void sendAnnotationMode();

  AnnotationViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(AnnotationViewControllerDelegate* delegate) { delegate_ = delegate; }
  UndoRedoView* undoRedoView() const { return undoRedoView_; }
  void setUndoRedoView(UndoRedoView* view);

  // The overlay's menu of tools and colours, made on first use; shown on a
  // right click into the overlay.
  AnnotationMenu* annotationMenu();

  const std::vector<AnnotationColor>& annotationColors() const { return annotationColors_; }
  void setAnnotationColors(std::vector<AnnotationColor> colors);
  void selectColor(const AnnotationColor& color);

  // The floating tool rows: picking the current tool again turns annotating
  // off; any other tool becomes current. A colour picked there is the list's
  // entry of that colour.
  void didSelectAnnotationMode(AnnotationMode mode);
  void didSelectColor(const ModelColor& color);

  // The overlay's hot keys: the tools, capture shortcuts, undo, redo,
  // delete, the colour digits and Space. Combinations with a modifier are
  // system-wide hot keys; plain keys (the tool letters, the digits, Space)
  // are not grabbed from the desktop but taken by the overlay's window while
  // it has the keyboard focus (handleKeyPress). The system-wide ones are
  // grabbed only while the overlay's window is key (windowIsKey).
  void registerHotKeys();
  void unregisterHotKeys();
  bool hasHotKeys() const { return hotkeys_.has_value(); }
  // Whether the window holding the overlay has the keyboard. While it has
  // not, the registered combinations with a modifier are released, so that
  // another program focused meanwhile gets its own Control-Z; they are
  // grabbed again when the window becomes key. True until the window says.
  bool windowIsKey() const { return windowIsKey_; }
  void setWindowIsKey(bool key);
  const std::vector<std::unique_ptr<HotKey>>* hotkeys() const { return hotkeys_ ? &*hotkeys_ : nullptr; }
  // The plain keys in force, in registration order.
  std::vector<KeyCombo> localKeys() const;
  // A key pressed in the overlay's window: runs the action of a plain key
  // in force and says whether the press was taken.
  bool handleKeyPress(const KeyCombo& combo);

  // Read-once flags of the analytics.
  bool undoAnalyticsTapped();
  bool redoAnalyticsTapped();

  void didTapUndo() override;
  void didTapRedo() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 signals:
  // What the window shows changed (the image, or the canvas's drawings).
  void contentChanged();

 private:
  void grabSystemKeys();

  std::unique_ptr<AnnotationsManagingParts> parts_;
  Container& container_;
  QLabel* imageView_;
  QImage image_;
  std::optional<AnnotationMode> annotationMode_;
  AnnotationViewControllerDelegate* delegate_ = nullptr;
  UndoRedoView* undoRedoView_ = nullptr;
  std::vector<AnnotationColor> annotationColors_;
  std::optional<std::vector<std::unique_ptr<HotKey>>> hotkeys_;
  struct LocalKey {
    KeyCombo combo;
    std::function<void()> action;
  };
  std::vector<LocalKey> localKeys_;
  // The registered combinations with a modifier, grabbed while the window
  // is key.
  std::vector<LocalKey> systemKeys_;
  bool windowIsKey_ = true;
  bool undoTapped_ = false;
  bool redoTapped_ = false;
  std::vector<Cancellable> cancellables_;
  AnnotationMenu* annotationMenu_ = nullptr;
};

}  // namespace kelvo
