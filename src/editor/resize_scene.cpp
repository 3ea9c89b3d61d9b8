/*
 * Runs resize mode for one editor, from opening the panel to passing on the resized picture.
 * start() takes the shown image's size as the reference, and edits in the panel then come back
 * through isValidPartialString() and valueChanged(), which keep the two wanted sides here and push
 * them to the fields. resizePressed() renders the editor to PNG, decodes and scales it, gives it
 * to the delegate's receiver and calls finish(). A failure on the way returns early and leaves the
 * panel open for another try.
 */
#include "editor/resize_scene.h"

#include "core/alerts_presenter.h"
#include "editor/image_editor_view_model.h"
#include "editor/resize_settings_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>

namespace kelvo {

QString ResizeSceneError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetImageDimensionsAfterResizing:
      return qtTrId("resize_scene_error_cantGetImageDimensions");
    case Kind::dataSourceIsAbsent:
      return qtTrId("resize_scene_error_dataSourceAbsent");
    case Kind::newDimensionsAreIncorrect:
      return qtTrId("resize_scene_error_newDimensionsAreIncorrect");
  }
  return {};
}

ResizeScene::ResizeScene() = default;

ResizeScene::~ResizeScene() {
  if (resizeSettingsView_ && !resizeSettingsView_->parent()) delete resizeSettingsView_;
}

void ResizeScene::presentError(const LocalizedError& error) {
  if (errorHandler != nullptr) errorHandler->present(error);
}

void ResizeScene::start() {
  if (isActive()) return;
  if (dataSource == nullptr) {
    presentError(ResizeSceneError(ResizeSceneError::Kind::dataSourceIsAbsent));
    return;
  }
  auto* panel = new ResizeSettingsView(this);
  const QImage image = dataSource->displayedImage();
  // Without a picture both sides become 0, which makes valueChanged() skip the proportional branch
  // and so avoids dividing by zero.
  initialWidth_ = image.isNull() ? 0 : image.width();
  initialHeight_ = image.isNull() ? 0 : image.height();
  resizeWidth_ = initialWidth_;
  resizeHeight_ = initialHeight_;
  resizeSettingsView_ = panel;
  updatePanel();
  if (settingsParentView != nullptr) settingsParentView->hostResizeSettings(panel);
}

void ResizeScene::finish() {
  if (settingsParentView != nullptr) settingsParentView->removeResizeSettings();
  // Tested only after the host has let go: should the host delete the panel itself, the QPointer
  // is null by now and nothing is deleted twice.
  if (resizeSettingsView_) {
    if (resizeSettingsView_->parent() == nullptr) delete resizeSettingsView_;
    else resizeSettingsView_->deleteLater();
  }
  // Cleared at once, so isActive() is already false and start() can build a new panel while the
  // old one waits for its deferred deletion.
  resizeSettingsView_ = nullptr;
}

void ResizeScene::updatePanel() {
  if (resizeSettingsView_) resizeSettingsView_->update(resizeWidth_, resizeHeight_, scaleProportionally_);
}

// With proportions kept, the other side is worked out from the initial size and not from the
// current fields, so rounding does not build up from edit to edit. For a 1600 x 900 picture a
// width of 800 gives 800 * 900 / 1600 = 450, and 801 also gives 450 because the division
// truncates. The product is formed in 64 bits so that it cannot overflow an int first.
void ResizeScene::valueChanged(ResizeProportion proportion, int value) {
  if (!scaleProportionally_ || initialWidth_ <= 0 || initialHeight_ <= 0) {
    (proportion == ResizeProportion::width ? resizeWidth_ : resizeHeight_) = value;
  } else if (proportion == ResizeProportion::width) {
    resizeWidth_ = value;
    // A very flat picture would round its short side away; one pixel is the
    // least an image can keep.
    resizeHeight_ = std::max<qint64>(1, qint64(value) * initialHeight_ / initialWidth_);
  } else {
    resizeHeight_ = value;
    resizeWidth_ = std::max<qint64>(1, qint64(value) * initialWidth_ / initialHeight_);
  }
  updatePanel();
}

bool ResizeScene::isValidPartialString(const QString& text) {
  if (text.isEmpty()) {
    reset();
    return true;
  }
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
  if (!digits.match(text).hasMatch()) return false;
  const int value = text.toInt();
  // The pattern already limits the text to four digits, so in effect this turns away zero: "0" and
  // "0000" fail, while "007" passes as 7.
  return value >= 1 && value <= 9999;
}

void ResizeScene::reset() {
  resizeWidth_.reset();
  resizeHeight_.reset();
  // The field being edited is still validating its own text: the panel is
  // emptied right after.
  if (resizeSettingsView_)
    QMetaObject::invokeMethod(
        resizeSettingsView_.data(),
        [view = resizeSettingsView_, this] {
          // The sides are read when the queued call runs, so a value typed in the meantime is
          // shown and not wiped. Qt drops the call if the view is destroyed first.
          if (view) view->update(resizeWidth_, resizeHeight_, scaleProportionally_);
        },
        Qt::QueuedConnection);
}

void ResizeScene::resizePressed() {
  // Emptying one field clears both sides. With proportions off, a value then has to be typed into
  // each field before this passes.
  if (!resizeWidth_ || !resizeHeight_) {
    presentError(ResizeSceneError(ResizeSceneError::Kind::newDimensionsAreIncorrect));
    return;
  }
  if (dataSource == nullptr) {
    presentError(ResizeSceneError(ResizeSceneError::Kind::dataSourceIsAbsent));
    return;
  }
  auto rendered = dataSource->render();
  QImage flattened;
  if (rendered) flattened = QImage::fromData(rendered.value(), "PNG");
  if (!rendered || flattened.isNull()) {
    const QString text = rendered ? ImageEditorViewModelError(ImageEditorViewModelError::Kind::cantGetNSImageFromImageData).localizedDescription()
                                  : rendered.error().localizedDescription();
    // Rendering and decoding failures go to the data source's alerts as plain text, whereas the
    // scene's own errors and those of the processor go through errorHandler.
    if (auto* alerts = dataSource->alertsPresenter()) alerts->presentError(text);
    return;
  }
  auto resized = processor_.resize(flattened, *resizeWidth_, *resizeHeight_);
  if (!resized) {
    presentError(resized.error());
    return;
  }
  const QImage& image = resized.value();
  if (image.isNull()) {
    presentError(ResizeSceneError(ResizeSceneError::Kind::cantGetImageDimensionsAfterResizing));
    return;
  }
  // Without a delegate the result is dropped and the panel stays. With one, the panel closes even
  // if it offers no receiver.
  if (delegate != nullptr) {
    if (auto* receiver = delegate->resizedImageReceiver())
      receiver->openResizedImage(image, delegate->resizeSceneWindow(), image.size());
    finish();
  }
}

}  // namespace kelvo
