/*
 * Runs crop mode from start to result. startCrop lays the overlay over the image and puts the Crop
 * and Cancel controls into the bar, and selection changes come back as size label updates.
 * applyCrop scales the selection from view units to image pixels, has the processor cut the piece
 * and hands it to the delegate. Success and cancelling both end in finishCrop, while a failed crop
 * leaves the mode open.
 */
#include "editor/crop_scene.h"

#include "editor/image_editor_bar.h"
#include "platform/logging/log.h"

#include <QLabel>

#include <cmath>

namespace kelvo {

QString CropSceneProcessorError::localizedDescription() const {
  return kind == Kind::cantGetCGImageFromNSImage ? qtTrId("cropsceneprocessor_cantGetCGImage")
                                                 : qtTrId("cropsceneprocessor_cantCropCGImage");
}

Outcome<QImage, CropSceneProcessorError> CropSceneProcessor::crop(const QImage& image, const QRectF& rectInPixels) const {
  if (image.isNull()) return CropSceneProcessorError(CropSceneProcessorError::Kind::cantGetCGImageFromNSImage);
  // QRect corners are inclusive, hence the minus one on the far side: a left of 10.4 and a right
  // of 30.6 give pixels 10 to 30, which is 21 columns.
  const QRect whole(QPoint(int(std::floor(rectInPixels.left())), int(std::floor(rectInPixels.top()))),
                    QPoint(int(std::ceil(rectInPixels.right())) - 1, int(std::ceil(rectInPixels.bottom())) - 1));
  const QRect clipped = whole.intersected(image.rect());
  if (clipped.isEmpty()) return CropSceneProcessorError(CropSceneProcessorError::Kind::cantCropCGImage);
  return image.copy(clipped);
}

void CropScene::presentError(const LocalizedError& error) {
  if (errorHandler) errorHandler->present(error);
}

void CropScene::startCrop(QWidget* container, const QRect& frame) {
  if (cropView_) {
    finishCrop();
    return;
  }
  auto* view = new CropSelectedAreaView(frame, container);
  if (delegate) delegate->setControlsHiddenForCrop(true);
  view->delegate = this;
  view->show();
  view->raise();
  cropView_ = view;
  showCropSettings();
  Log::info(QStringLiteral("The image editor crops, from %1x%2").arg(frame.width()).arg(frame.height()));
}

void CropScene::showCropSettings() {
  if (!cropView_) return;
  auto* settings = new CropSettingsView;
  settings->delegate = this;
  if (settingsView) settingsView->showAnotherContent(settings);
  else settings->deleteLater();
  cropSettingsControl_ = settings;
  // The overlay placed its selection before this label existed, so the first size is written here.
  updateSizeLabel(cropView_->selection());
}

void CropScene::updateSizeLabel(const QRect& rect) {
  if (cropSettingsControl_) {
    cropSettingsControl_->sizeLabel()->setText(QStringLiteral("%1 x %2").arg(rect.width()).arg(rect.height()));
  }
}

void CropScene::finishCrop() {
  if (!cropView_) return;
  if (settingsView) {
    QPointer<QWidget> shown = settingsView->anotherContentView();
    settingsView->removeAnotherContent();
    // Not deleted directly: this can run inside the click of a button that belongs to this view.
    if (shown) shown->deleteLater();
  }
  cropView_->hide();
  cropView_->deleteLater();
  // The overlay lives until the event loop deletes it; clearing the pointer now makes isActive
  // false and lets a new startCrop begin at once.
  cropView_.clear();
  if (delegate) delegate->setControlsHiddenForCrop(false);
}

bool CropScene::handleKeyPress(quint32 carbonKeyCode, quint32 carbonModifiers) {
  if (carbonModifiers != 0) return false;
  if (carbonKeyCode == 36 || carbonKeyCode == 76) {
    applyCrop();
    return true;
  }
  if (carbonKeyCode == 53) {
    finishCrop();
    return true;
  }
  return false;
}

void CropScene::applyCrop() {
  if (!cropView_ || !dataSource) {
    presentError(TextError(qtTrId("crop_scene_error_commonError")));
    return;
  }
  const QRect selection = cropView_->selection();
  const double viewWidth = cropView_->width();
  const std::optional<QImage> image = dataSource->imageToCrop();
  if (!image) return;
  if (image->isNull() || viewWidth <= 0) {
    presentError(TextError(qtTrId("crop_scene_error_cantGetCGImage")));
    return;
  }
  // The image fills the crop view at its own proportions: the widths give
  // the ratio for both axes.
  const double ratio = image->width() / viewWidth;
  // A 2000 pixel wide image in a 1000 wide view has ratio 2, so a 100 by 80 selection at 50, 30
  // becomes 200 by 160 at 100, 60.
  const QRectF pixels(selection.x() * ratio, selection.y() * ratio, selection.width() * ratio, selection.height() * ratio);
  auto cropped = processor_.crop(*image, pixels);
  if (!cropped) {
    presentError(cropped.error());
    return;
  }
  if (delegate) delegate->openCroppedImage(cropped.value(), QSize(int(pixels.width()), int(pixels.height())));
  finishCrop();
}

}  // namespace kelvo
