#pragma once

#include "core/draggable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace kelvo {

class AnnotationsFloatingColorPickerView;
class AnnotationsFloatingView;
class ButtonWithImageInsets;
class DraggableControl;
class DrawableCanvasView;
class SettingsService;
class UndoRedoButtonsView;

// How many floating controls an editor shows, from its size.
enum class ImageEditorMainViewMode { full, small, noControls };

// What the main view's buttons ask of the editor.
class ImageEditorMainViewDelegate {
 public:
  virtual ~ImageEditorMainViewDelegate() = default;
  virtual void showSharePicker(QWidget* button) = 0;
  virtual void showFiltersMenu(QWidget* button) = 0;
  virtual void toggleEmailsRedaction() = 0;
  virtual void copyTextFromButton() = 0;
  // The bar was moved by its handle.
  virtual void barDidMove() = 0;
};

// The image container: holds the image and the canvas over it, and reports
// presses that reach it.
class ImageEditorImageContainer final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageEditorImageContainer(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(QMouseEvent*)> onMouseDown;
  // Rounds the corners (radius 20) when set.
  bool roundedCorners = false;
  QImage image;
  QRectF imageFrame;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The content of an editor window: the image with the annotation canvas
// over it, the floating bar (drag handle, tool row, share, filter and
// redaction buttons), the colour picker, undo and redo at the top right and
// the recognise-text button at the bottom right. Main thread.
class ImageEditorMainView final : public QWidget {
  Q_OBJECT

 public:
  ImageEditorMainView(const QImage& image, DrawableCanvasView* canvasView, const QRect& frame,
                      std::shared_ptr<SettingsService> settings, QWidget* parent = nullptr);
  ~ImageEditorMainView() override;

  // Weak; the view controller.
  ImageEditorMainViewDelegate* delegate = nullptr;
  std::function<void(QMouseEvent*)> onMouseDown;

  ImageEditorMainViewMode mode() const { return mode_; }
  // The mode for a size: no controls when the smaller side is below the
  // small bar's side + 20, the small bar when narrower than the full bar +
  // 20, else everything.
  ImageEditorMainViewMode modeForSize(const QSize& size) const;
  // Full bar width and small bar side for the current spacing.
  qreal fullBarWidth() const;
  qreal smallBarSide() const;

  ImageEditorImageContainer* imageContainerView() const { return imageContainerView_; }
  // Where the image is drawn (image view's frame), view coordinates.
  QRect imageViewFrame() const { return imageViewFrame_; }
  void setImageViewFrame(const QRect& frame);
  const QImage& image() const { return imageContainerView_->image; }
  void setImage(const QImage& image);
  DrawableCanvasView* canvasView() const { return canvasView_; }
  QWidget* annotationsContainerView() const { return annotationsContainerView_; }
  AnnotationsFloatingView* annotationsView() const { return annotationsView_; }
  UndoRedoButtonsView* undoRedoView() const { return undoRedoView_; }
  DraggableControl* dragControl() const { return dragControl_; }
  ButtonWithImageInsets* shareButton() const { return shareButton_; }
  ButtonWithImageInsets* pickFilterButton() const { return pickFilterButton_; }
  ButtonWithImageInsets* redactEmailsButton() const { return redactEmailsButton_; }
  ButtonWithImageInsets* ocrTextButton() const { return ocrTextButton_; }
  AnnotationsFloatingColorPickerView* colorsPickerView() const { return colorsPickerView_; }

  // Places the container, image and canvas: the image fitted in the view;
  // with keepSmall an image smaller than that keeps its own size, centred.
  void layoutImage(const QImage& image, bool keepSmall);
  // After a resize of the window: image, mode and bar placed anew.
  void relayout();
  // The window became key.
  void showControls();
  // The window stopped being key (or editors were deactivated).
  void hideControls();
  void applyMode(ImageEditorMainViewMode mode);
  QRect defaultBarFrame(ImageEditorMainViewMode mode) const;

  void toggleColorsPicker();
  bool placeColorsPicker();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ButtonWithImageInsets* makeButton(const QString& imageName, qreal inset, bool tint);
  void moveBar(const DraggableEvent& event);
  void placeUndoRedoAndOCR();
  bool experimental() const;

  std::shared_ptr<SettingsService> settings_;
  ImageEditorImageContainer* imageContainerView_;
  DrawableCanvasView* canvasView_;
  QWidget* annotationsContainerView_ = nullptr;
  QHBoxLayout* barLayout_ = nullptr;
  AnnotationsFloatingView* annotationsView_ = nullptr;
  UndoRedoButtonsView* undoRedoView_ = nullptr;
  DraggableControl* dragControl_ = nullptr;
  ButtonWithImageInsets* shareButton_ = nullptr;
  ButtonWithImageInsets* pickFilterButton_ = nullptr;
  ButtonWithImageInsets* redactEmailsButton_ = nullptr;
  ButtonWithImageInsets* ocrTextButton_ = nullptr;
  AnnotationsFloatingColorPickerView* colorsPickerView_ = nullptr;
  ImageEditorMainViewMode mode_ = ImageEditorMainViewMode::full;
  QRect imageViewFrame_;
  bool needDoInitialLayout_ = true;
  bool laidOut_ = false;
};

}  // namespace kelvo
