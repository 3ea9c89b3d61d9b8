#pragma once

#include "controls/button_with_image_insets.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QHBoxLayout;

namespace kelvo {

class ButtonWithImageInsets;
class SettingsService;

// What the bar's buttons ask of the editor (its view controller).
class ImageEditorBarDelegate {
 public:
  virtual ~ImageEditorBarDelegate() = default;
  virtual void barClosePressed() = 0;
  virtual void barCropPressed() = 0;
  virtual void barRotatePressed(double degrees) = 0;
  virtual void barResizePressed() = 0;
  // The pointer went down on the drag handle.
  virtual void barBeginDrag(QWidget* source) = 0;
};

// A settings view that crop mode puts into the bar.
class ImageEditorBarView final : public QWidget {
  Q_OBJECT

 public:
  ImageEditorBarView(std::shared_ptr<SettingsService> settings, QWidget* parent = nullptr);

  // Weak.
  ImageEditorBarDelegate* delegate = nullptr;

  QWidget* closeButton() const { return closeButton_; }
  QWidget* dragDropImageView() const { return dragDropImageView_; }
  // None with `experimentalFeatures` off.
  QWidget* centeredControlsView() const { return centeredControlsView_; }
  QWidget* cropButton() const { return cropButton_; }
  QWidget* rotateLeftButton() const { return rotateLeftButton_; }
  QWidget* rotateRightButton() const { return rotateRightButton_; }
  QWidget* resizePinnedButton() const { return resizePinnedButton_; }

  // Crop mode's settings in place of the centred group, and back.
  void showAnotherContent(QWidget* view);
  void removeAnotherContent();
  QWidget* anotherContentView() const { return anotherContentView_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ButtonWithImageInsets* makeButton(const QString& imageName, const QColor& tint, QWidget* parent);
  void layoutViews();

  ButtonWithImageInsets* closeButton_ = nullptr;
  QWidget* dragDropImageView_ = nullptr;
  QWidget* centeredControlsView_ = nullptr;
  ButtonWithImageInsets* cropButton_ = nullptr;
  ButtonWithImageInsets* rotateLeftButton_ = nullptr;
  ButtonWithImageInsets* rotateRightButton_ = nullptr;
  ButtonWithImageInsets* resizePinnedButton_ = nullptr;
  QPointer<QWidget> anotherContentView_;
};

// The bar's own window: borderless, clear, never takes the keyboard, and may
// stand above the top of the screen.
class ImageEditorBarWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageEditorBarWindow(QWidget* editorWindow);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The one bar above the key editor: shown when an editor becomes key, gone
// when it resigns, moved with it. Main thread.
class ImageEditorBarWindowManager final {
 public:
  // 30 high, the editor's width (at least 170) centred on it, its lower edge
  // 5 above the editor's upper edge. Qt's coordinates.
  static QRect barFrame(const QRect& editorFrame);

  ImageEditorBarView* showBar(QWidget* editorWindow, ImageEditorBarDelegate* delegate,
                              std::shared_ptr<SettingsService> settings);
  void hideBar(QWidget* editorWindow);
  void updateBarFrame(QWidget* editorWindow);
  ImageEditorBarView* currentBarView() const { return currentBarView_; }

 private:
  QPointer<ImageEditorBarView> currentBarView_;
};

}  // namespace kelvo
