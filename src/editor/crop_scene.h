#pragma once

#include "core/localized_error.h"
#include "editor/crop_selected_area_view.h"
#include "editor/outcome.h"

#include <QImage>
#include <QPointer>
#include <QRect>

namespace kelvo {

class ImageEditorBarView;

class CropSceneProcessorError final : public LocalizedError {
 public:
  enum class Kind { cantGetCGImageFromNSImage, cantCropCGImage };
  explicit CropSceneProcessorError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;
  Kind kind;
};

// Cuts a rectangle of pixels (widened to whole pixels, clipped to the image)
// out of an image.
class CropSceneProcessor final {
 public:
  Outcome<QImage, CropSceneProcessorError> crop(const QImage& image, const QRectF& rectInPixels) const;
};

// The image to crop: the edited image with its drawings, or none after a
// failure the source has shown.
class CropSceneImageDataSource {
 public:
  virtual ~CropSceneImageDataSource() = default;
  virtual std::optional<QImage> imageToCrop() = 0;
};

// The editor crop mode runs in.
class CropSceneDelegate {
 public:
  virtual ~CropSceneDelegate() = default;
  // The annotation bar and undo/redo go while cropping.
  virtual void setControlsHiddenForCrop(bool hidden) = 0;
  // The piece, and its size in pixels, to open in a new editor.
  virtual void openCroppedImage(const QImage& image, const QSize& pixels) = 0;
};

class CropSceneErrorHandler {
 public:
  virtual ~CropSceneErrorHandler() = default;
  virtual void present(const LocalizedError& error) = 0;
};

// Crop mode of one editor: a dimmed overlay with a selection over the image,
// Crop and Cancel in the bar; Return crops, Escape cancels. The piece opens
// in a new editor; this one keeps its image. Main thread.
class CropScene final : public CropSelectedAreaViewDelegate, public CropSettingsViewDelegate {
 public:
  CropSelectedAreaView* cropView() const { return cropView_; }
  bool isActive() const { return !cropView_.isNull(); }

  CropSceneImageDataSource* dataSource = nullptr;
  CropSceneDelegate* delegate = nullptr;
  CropSceneErrorHandler* errorHandler = nullptr;
  // The bar the settings go into; weak.
  QPointer<ImageEditorBarView> settingsView;
  CropSettingsView* cropSettingsControl() const { return cropSettingsControl_; }

  // A second start leaves the mode.
  void startCrop(QWidget* container, const QRect& frame);
  void finishCrop();
  void showCropSettings();
  void updateSizeLabel(const QRect& rect);
  // Key presses while cropping, in the stored encoding (lock keys and the
  // keypad already left out): Return or keypad Enter crop, Escape cancels,
  // each only without modifier keys. True when the key did something.
  bool handleKeyPress(quint32 carbonKeyCode, quint32 carbonModifiers);
  void applyCrop();

  void selectionFrameDidChange(const QRect& frame) override { updateSizeLabel(frame); }
  void cropButtonPressed() override { applyCrop(); }
  void cancelButtonPressed() override { finishCrop(); }

 private:
  void presentError(const LocalizedError& error);

  QPointer<CropSelectedAreaView> cropView_;
  QPointer<CropSettingsView> cropSettingsControl_;
  CropSceneProcessor processor_;
};

}  // namespace kelvo
