/*
 * Drives one editor window: it keeps the opened, rotated and filtered pictures and reacts to
 * filter choices, the e-mail redaction switch, rotation requests and the finishing actions.
 * Filters and recognition work in the background, and their results come back through the main
 * queue, where the picture state changes. Finishing and rotating both go through render, which
 * flattens the picture, drawings and redaction into PNG bytes. A new picture drops the recognised
 * e-mails of the old one and, while redaction is on, starts a new recognition. The canvas has to
 * be set before bind is called.
 */
#include "editor/image_editor_view_model.h"

#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/humanized.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/text_recognition_flow_manager.h"
#include "editor/image_canvas_renderer.h"
#include "editor/rotate_processor.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUuid>
#include <QWidget>

namespace kelvo {

// The number is the position in Kind, counted from 0, so cantGetCanvasData reads "error 2".
// Reordering the enum changes the text users see.
QString ImageEditorViewModelError::localizedDescription() const {
  return QStringLiteral("The operation couldn't be completed. (Kelvo.ImageEditorViewModelError error %1.)")
      .arg(static_cast<int>(kind));
}

QString analyticsText(ImageEditorActionTrigger trigger) {
  switch (trigger) {
    case ImageEditorActionTrigger::shortcut:
      return humanized(QStringLiteral("shortcut"));
    case ImageEditorActionTrigger::contextMenu:
      return humanized(QStringLiteral("contextMenu"));
    case ImageEditorActionTrigger::shareService:
      return humanized(QStringLiteral("shareService"));
  }
  return {};
}

namespace {

// Blocks in a nested event loop until the user answers. Closing the box without choosing a button
// counts as a refusal, since only a click on the confirm button gives true.
bool askWithMessageBox(const ImageEditorConfirmation& question) {
  QMessageBox alert;
  alert.setText(question.messageText);
  alert.setInformativeText(question.informativeText);
  QPushButton* confirm = alert.addButton(question.confirmTitle, QMessageBox::AcceptRole);
  alert.addButton(question.cancelTitle, QMessageBox::RejectRole);
  alert.setDefaultButton(confirm);
  alert.exec();
  return alert.clickedButton() == confirm;
}

}  // namespace

// The container is kept by pointer for the first text copy, so it must outlive this model.
ImageEditorViewModel::ImageEditorViewModel(QByteArray originalImageData, QImage image, ImageEditorMode mode,
                                           ImageEditorOptions options, Container& container,
                                           std::shared_ptr<QueueRetirement> endingRecognitions)
    : directoriesService_(container.resolve<DirectoriesService>(service_keys::directoriesService)),
      inputSettings_(container.resolve<InputSettingsService>(service_keys::inputSettingsService)),
      analyticsService_(container.resolve<AnalyticsService>(service_keys::analyticsService)),
      alertPresenterService_(container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)),
      textRecognizerService_(container.resolve<TextRecognizerService>(service_keys::textRecognizerService)),
      settingsService_(container.resolve<SettingsService>(service_keys::settingsService)),
      originalImageData_(std::move(originalImageData)),
      originalImage_(std::move(image)),
      mode_(mode),
      options_(std::move(options)),
      filtersManager_(std::make_unique<FiltersManager>()),
      recognitionQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.emailsRecognition"))),
      endingRecognitions_(endingRecognitions ? std::move(endingRecognitions) : std::make_shared<QueueRetirement>()) {
  // A plain default: the owner can replace it after construction, and an emptied function counts
  // as a "no" wherever a question is asked.
  confirm = askWithMessageBox;
  // Made when text is first copied: it brings the notification and
  // clipboard services with it.
  recognizeTextAndCopy_ = [container = &container, flow = std::shared_ptr<TextRecognitionFlowManager>()](
                              const QImage& picture) mutable {
    // The flow lives in the lambda's own captured state, which is why the lambda is mutable; later
    // copies reuse the same one.
    if (!flow) flow = std::make_shared<TextRecognitionFlowManager>(*container);
    flow->recognizeText(picture);
  };
  // Nothing is subscribed yet, so loading the stored setting neither writes it back nor starts a
  // recognition here.
  if (settingsService_) redactEmailsEnabled_.send(settingsService_->redactEmailsEnabled());
}

// The order matters. Subscriptions go first, because the one on recognizedEmails_ uses this
// without checking the token. Then the token goes, so blocks already waiting on the main queue
// find it expired and leave the dead model alone.
ImageEditorViewModel::~ImageEditorViewModel() {
  cancellables_.clear();
  alive_.reset();
  // A recognition still running stops between two words (the editor is no
  // longer alive) on its own thread, its result dropped: closing the editor
  // never waits for it.
  endingRecognitions_->retire(std::move(recognitionQueue_));
  // Destroyed by hand while the other members still exist, because the manager holds this model as
  // its delegate.
  filtersManager_.reset();
}

// Waits for the work only. Results are posted to the main queue, so a caller on the main thread
// still has to let that queue run before it sees them.
void ImageEditorViewModel::waitForBackgroundWork() {
  recognitionQueue_->sync([] {});
  filtersManager_->waitUntilIdle();
}

// Call it once: a second call would add every subscription again, and each change would be handled
// twice.
void ImageEditorViewModel::bind() {
  std::weak_ptr<Alive> alive = alive_;
  // Turns a member function into a subscriber that copies the value and calls the function on the
  // main queue. The token is tested there, on the thread that destroys the model, so the model
  // can't vanish between the test and the call.
  const auto onMain = [alive, this](auto block) {
    return [alive, this, block](const auto& value) {
      MainQueue::async([alive, this, block, value] {
        if (alive.lock()) (this->*block)(value);
      });
    };
  };
  filtersManager_->delegate = this;
  cancellables_.push_back(filtersManager_->isBeingRendered().sink([alive, this](bool busy) {
    MainQueue::async([alive, this, busy] {
      if (alive.lock()) blockingLoadingSubject_.send(busy);
    });
  }));
  // The current choice is not news; a repeated one is ignored.
  cancellables_.push_back(filtersManager_->selectorValue().sink([alive, this](const SelectorFilterValue& value) {
    if (!MainQueue::isMainThread()) return;
    if (!alive.lock()) return;
    // Code that puts the menu back sets lastSelection_ first and then sends the same value, so its
    // own send ends here instead of starting another change.
    if (value == lastSelection_) return;
    lastSelection_ = value;
    filterSelectionChanged(value);
  }));
  cancellables_.push_back(
      filtersManager_->renderedImagePublisher().sink(onMain(&ImageEditorViewModel::filteredImageRendered)));
  cancellables_.push_back(filtersManager_->errorPublisher().sink(onMain(&ImageEditorViewModel::filterFailed)));
  cancellables_.push_back(recognizedEmails_.sink(
      // Boxes show only while redaction is on, also when a recognition that
      // started before it was switched off ends afterwards.
      [this](const std::optional<QList<RecognizedEmail>>& emails) {
        rectanglesToHide_.send(redactEmailsEnabled_.value() ? rectangles(emails) : std::nullopt);
      }));
  // Posted rather than run in place, so whoever flips the switch finishes its own work first.
  // rotate relies on this: its state is complete before the handler runs.
  cancellables_.push_back(redactEmailsEnabled_.sink([alive, this](bool enabled) {
    MainQueue::async([alive, this, enabled] {
      if (alive.lock()) redactEmailsChanged(enabled);
    });
  }));
}

// The filtered picture wins over the rotated one, and that over the original.
QImage ImageEditorViewModel::displayedImage() const {
  if (imageWithFilters_) return *imageWithFilters_;
  return imageForFiltering();
}

// Leaves out the current filter, so a new preset replaces the old one instead of stacking on it. A
// filter applied before a rotation is included, since rotate flattens what was displayed.
QImage ImageEditorViewModel::imageForFiltering() const { return updatedImage_ ? *updatedImage_ : originalImage_; }

AlertsPresenterService* ImageEditorViewModel::alertsPresenter() { return alertPresenterService_.get(); }

void ImageEditorViewModel::presentError(const QString& text) {
  if (alertPresenterService_) alertPresenterService_->presentError(text);
}

// Without a canvas or its parts the answer is false, so callers then ask no question about
// drawings.
bool ImageEditorViewModel::hasAnnotations() const {
  auto* parts = canvas ? canvas->annotationParts() : nullptr;
  return parts != nullptr && parts->canvasModel().hasAnnotations();
}

Outcome<QByteArray, TextError> ImageEditorViewModel::render() {
  auto* parts = canvas ? canvas->annotationParts() : nullptr;
  if (parts == nullptr)
    return TextError(ImageEditorViewModelError(ImageEditorViewModelError::Kind::cantGetCanvasViewLayer).localizedDescription());
  // A lasting side effect: the user's selection is gone afterwards, also when the rendering fails
  // or only serves a rotation.
  parts->canvasModel().deselectAll();

  ImageCanvasRendererInput input;
  input.layer = &parts->canvasModel();
  input.image = displayedImage();
  input.scale = options_.scale;
  // A resolution given in the options wins; otherwise it is read from the bytes the editor was
  // opened with, which still describe the source after filtering or rotating.
  if (options_.imageDPI) {
    input.imageDPI = options_.imageDPI;
  } else {
    QByteArray data = originalImageData_;
    QBuffer buffer(&data);
    if (buffer.open(QIODevice::ReadOnly)) input.imageDPI = imageDPIHelper_.imageDPI(buffer);
  }
  // The list survives switching redaction off, so the switch has to be tested here too. The
  // renderer gets the e-mails themselves, not rectanglesToHide_, whose boxes are scaled to the
  // window.
  if (redactEmailsEnabled_.value()) input.obfuscatedEmails = recognizedEmails_.value();
  auto rendered = ImageCanvasRenderer().render(input);
  if (!rendered) return TextError(rendered.error().localizedDescription());
  return rendered.value();
}

// Going back to the unfiltered picture undoes a filter's change, but a rotation stays counted:
// turning by 90 and then by -90 still leaves updatedImage_ set.
bool ImageEditorViewModel::imageChanged() const {
  // Boxes count only while they are drawn into the picture; an address that
  // was merely found changes nothing.
  const auto& emails = recognizedEmails_.value();
  const bool redacted = redactEmailsEnabled_.value() && emails && !emails->isEmpty();
  return hasAnnotations() || redacted || updatedImage_.has_value() || imageWithFilters_.has_value();
}

// Gives none when rendering fails or the analytics source or canvas is absent. When only the
// folder or the file fails, the error is shown and resultCallback is not called, yet the bytes are
// still returned, so copyText can go on with them.
std::optional<QByteArray> ImageEditorViewModel::finish(ImageEditorActionTrigger trigger, bool upload, bool byCopyAction) {
  auto rendered = render();
  if (!rendered) {
    presentError(rendered.error().localizedDescription());
    return std::nullopt;
  }
  if (analyticsSource == nullptr) {
    presentError(ImageEditorViewModelError(ImageEditorViewModelError::Kind::cantGetAnalyticsData).localizedDescription());
    return std::nullopt;
  }
  AnalyticsProperties properties = analyticsSource->editorAnalyticsProperties();
  if (canvas == nullptr) {
    presentError(ImageEditorViewModelError(ImageEditorViewModelError::Kind::cantGetCanvasData).localizedDescription());
    return std::nullopt;
  }
  const bool changed = imageChanged();
  const QByteArray& bytes = rendered.value();

  const DirectoryResult folder = directoriesService_ ? directoriesService_->appDirectory()
                                                     : DirectoryResult::failure(QStringLiteral("No internal folder"));
  if (!folder) {
    presentError(folder.error()->localizedDescription());
    return bytes;
  }
  // The result is not looked at: if the folder could not be made, opening the file below fails and
  // that error is shown.
  QDir().mkpath(folder.path());
  const QString path = QDir(folder.path())
                           .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                     QStringLiteral("_annotated.png"));
  // QSaveFile writes to a temporary file and puts it in place on commit, so an early return leaves
  // no half-written picture at the path.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    presentError(file.errorString());
    return bytes;
  }

  // Replaces a value the analytics source may have set under the same key.
  properties.insert_or_assign(ActionProperty::actionTrigger, analyticsText(trigger));
  if (options_.scale) {
    const bool large = inputSettings_ && inputSettings_->screenshotQuality() == ScreenshotSize::large;
    properties.insert_or_assign(ActionProperty::screencastQuality,
                                large ? QStringLiteral("Retina") : QStringLiteral("Regular"));
  }
  ImageEditorOutput output;
  // Being unchanged outranks the upload wish, but only for an existing picture: with upload true
  // and no changes, editExistingImage gives closedWithoutChanges, while another mode gives
  // closeAndUpload. The file is written and its URL passed on in both cases.
  if (!changed && mode_ == ImageEditorMode::editExistingImage) output.type = ImageEditorResultType::closedWithoutChanges;
  else output.type = upload ? ImageEditorResultType::closeAndUpload : ImageEditorResultType::closeAndSaveWithoutUpload;
  output.mode = mode_;
  output.imageFileURL = QUrl::fromLocalFile(path);
  output.analyticsProperties = std::move(properties);
  // Runs in place, and copyText still uses the model after it returns, so the receiver must not
  // destroy the model inside the callback.
  if (resultCallback) resultCallback(OutputGenerated{output, byCopyAction});
  return bytes;
}

std::optional<QByteArray> ImageEditorViewModel::renderAndFinish(ImageEditorActionTrigger trigger, bool upload) {
  return finish(trigger, upload, false);
}

// Does not touch the clipboard itself; the last argument tells the receiver of the output that
// this was a copy.
void ImageEditorViewModel::copyImage(bool fromShortcut) {
  finish(fromShortcut ? ImageEditorActionTrigger::shortcut : ImageEditorActionTrigger::shareService, false, true);
}

// Finishes like any other action first, so the output file is written and reported before
// recognition starts.
void ImageEditorViewModel::copyText(bool fromShortcut) {
  const auto bytes =
      renderAndFinish(fromShortcut ? ImageEditorActionTrigger::shortcut : ImageEditorActionTrigger::shareService, false);
  if (!bytes) {
    presentError(ImageEditorViewModelError(ImageEditorViewModelError::Kind::errorRenderingImageToData).localizedDescription());
    return;
  }
  // Recognition reads the flattened picture, with the drawings and filter in it, not the original.
  const QImage image = QImage::fromData(*bytes, "PNG");
  if (image.isNull()) {
    presentError(ImageEditorViewModelError(ImageEditorViewModelError::Kind::cantGetNSImageFromImageData).localizedDescription());
    return;
  }
  if (recognizeTextAndCopy_) recognizeTextAndCopy_(image);
}

// Reports the closing without rendering or asking, even if the picture was changed.
void ImageEditorViewModel::close() {
  if (resultCallback) resultCallback(ClosedWithoutGeneration{});
}

// Filters.

void ImageEditorViewModel::filterSelectionChanged(const SelectorFilterValue& value) {
  if (canvas == nullptr) return;
  if (value == appliedFilter_) return;
  if (!hasAnnotations()) {
    applyFilterSelection(value);
    return;
  }
  const bool confirmed = confirm && confirm({qtTrId("filter_alert_annotation_cleared_message"),
                                             qtTrId("filter_alert_annotation_cleared_informative_text"),
                                             qtTrId("filter_alert_annotation_cleared_confirm_btn"),
                                             qtTrId("filter_alert_annotation_cleared_cancel_btn")});
  if (!confirmed) {
    // The menu shows what the picture shows.
    lastSelection_ = appliedFilter_;
    // The subscription in bind ignores this send, because lastSelection_ already holds the value.
    filtersManager_->selectorValue().send(appliedFilter_);
    return;
  }
  if (auto* parts = canvas->annotationParts()) parts->canvasModel().removeAll();
  applyFilterSelection(value);
}

void ImageEditorViewModel::applyFilterSelection(const SelectorFilterValue& value) {
  // A preset finishes later, in filteredImageRendered or filterFailed, and appliedFilter_ keeps
  // naming the picture on screen until then. The unfiltered choice needs no rendering and is
  // applied at once below.
  if (value.filter()) {
    pendingFilter_ = value;
    filtersManager_->render(*value.filter());
    return;
  }
  appliedFilter_ = value;
  // The e-mails belong to the picture being replaced. Sending none also removes their boxes,
  // through the subscription in bind.
  recognizedEmails_.send(std::nullopt);
  imageWithFilters_.reset();
  const QImage base = imageForFiltering();
  visibleImageUpdated_.send(base);
  if (canvas) canvas->showImage(base);
  if (redactEmailsEnabled_.value()) recognizeEmails(displayedImage());
}

void ImageEditorViewModel::filteredImageRendered(const QImage& image) {
  // Only a successful rendering moves the pending choice to the applied one, which lets
  // filterFailed return to the earlier choice.
  if (pendingFilter_) appliedFilter_ = *pendingFilter_;
  recognizedEmails_.send(std::nullopt);
  imageWithFilters_ = image;
  visibleImageUpdated_.send(image);
  if (canvas) canvas->showImage(displayedImage());
  if (redactEmailsEnabled_.value()) recognizeEmails(displayedImage());
}

void ImageEditorViewModel::filterFailed(const FilterManagerError& error) {
  presentError(error.localizedDescription());
  // Back to the choice whose picture is still shown.
  lastSelection_ = appliedFilter_;
  filtersManager_->selectorValue().send(appliedFilter_);
}

// Redaction.

void ImageEditorViewModel::redactEmailsChanged(bool enabled) {
  if (settingsService_) settingsService_->setRedactEmailsEnabled(enabled);
  // Switching off hides the boxes but keeps the recognised e-mails, so switching on again can show
  // them without a new recognition.
  if (!enabled) {
    rectanglesToHide_.send(std::nullopt);
    return;
  }
  // The running recognition will publish its result, and the subscription in bind reads the switch
  // at that moment, so a second run is not needed.
  if (redactEmailsIsBeingRecognized_.value()) return;
  // An empty list counts as a result too: a picture in which nothing was found is not searched
  // again.
  if (const auto& emails = recognizedEmails_.value()) {
    rectanglesToHide_.send(rectangles(emails));
    return;
  }
  recognizeEmails(displayedImage());
}

void ImageEditorViewModel::recognizeEmails(const QImage& image) {
  // Raised before the early exit below, which lowers it again through handleRecognizedEmails.
  redactEmailsIsBeingRecognized_.send(true);
  if (image.isNull() || !textRecognizerService_) {
    handleRecognizedEmails(EmailsResult(QList<RecognizedEmail>{}));
    return;
  }
  std::weak_ptr<Alive> alive = alive_;
  auto recognizer = textRecognizerService_;
  // The block holds its own reference to the recogniser and its own copy of the image, so both
  // stay valid if the editor closes meanwhile.
  recognitionQueue_->async([alive, this, recognizer, image] {
    if (!alive.lock()) return;
    // Closing the editor stops the recognition under way.
    const OcrCancellationScope whileOpen([alive] { return alive.expired(); });
    recognizer->recognizeEmails(image, [alive, this](EmailsResult result) {
      MainQueue::async([alive, this, result] {
        if (alive.lock()) handleRecognizedEmails(result);
      });
    });
  });
}

void ImageEditorViewModel::handleRecognizedEmails(const EmailsResult& result) {
  // A failure is only logged and leaves recognizedEmails_ as it was. If that is none, switching
  // redaction off and on tries again.
  if (result.ok()) recognizedEmails_.send(result.value());
  else Log::error(QStringLiteral("Error emails obfuscation: %1").arg(result.error().localizedDescription()));
  // Sent after the result, so an observer that sees the flag drop already finds the new e-mails.
  redactEmailsIsBeingRecognized_.send(false);
}

// None means there is no recognition result or no window to measure; an empty list means nothing
// was found. Boxes are scaled to the window's size at the time of the call. Picture changes call
// showImage before recognition, so the window has been told to fit the new picture first.
std::optional<QList<QRectF>> ImageEditorViewModel::rectangles(const std::optional<QList<RecognizedEmail>>& emails) const {
  if (!emails) return std::nullopt;
  QWidget* window = canvas ? canvas->editorWindow() : nullptr;
  if (window == nullptr) return std::nullopt;
  const int width = window->width();
  const int height = window->height();
  QList<QRectF> boxes;
  for (const RecognizedEmail& email : *emails) boxes.append(imageRectForNormalizedRect(email.normalizedRect, width, height));
  return boxes;
}

// Rotation.

void ImageEditorViewModel::requestRotation(double degrees) {
  if (canvas == nullptr) return;
  const bool annotations = hasAnnotations();
  // Looks at the boxes now shown rather than at the e-mails found, so addresses recognised while
  // redaction is off raise no question.
  const auto& boxes = rectanglesToHide_.value();
  const bool emails = boxes && !boxes->isEmpty();
  if (!annotations && !emails) {
    rotate(degrees);
    return;
  }
  const QString subject = annotations ? (emails ? qtTrId("rotation_annotations_emails_title") : qtTrId("rotation_annotation_title"))
                                      : qtTrId("rotation_obfuscated_emails_title");
  const bool confirmed =
      confirm && confirm({qtTrId("rotation_message_text_title").arg(subject), qtTrId("rotation_message_informative_text"),
                          qtTrId("rotation_message_first_button_title"), qtTrId("rotation_message_second_button_title")});
  if (confirmed) rotate(degrees);
}

void ImageEditorViewModel::rotate(double degrees) {
  // Flattens the filter, drawings and boxes into one picture, which is why the state below is
  // reset: keeping it would apply them a second time.
  auto rendered = render();
  if (!rendered) {
    presentError(rendered.error().localizedDescription());
    return;
  }
  const QImage flattened = QImage::fromData(rendered.value(), "PNG");
  const auto rotated = flattened.isNull() ? std::nullopt : RotateProcessor().rotate(flattened, degrees);
  if (!rotated) {
    // Nothing has been replaced yet, so after a failure the old picture, filter and drawings stay.
    presentError(QStringLiteral("Can't rotate image"));
    return;
  }
  // The boxes are part of the rotated picture now: redaction goes off, and
  // is stored off for the next editor too.
  redactEmailsEnabled_.send(false);
  // The handler of the switch runs later from the main queue, so the boxes are removed here,
  // before the rotated picture is shown.
  rectanglesToHide_.send(std::nullopt);
  recognizedEmails_.send(std::nullopt);
  imageWithFilters_.reset();
  // This is the new base for filters, and the opened original is not shown again in this editor.
  updatedImage_ = *rotated;
  visibleImageUpdated_.send(*rotated);
  if (canvas) canvas->showImage(*rotated);
  appliedFilter_ = SelectorFilterValue::originalImage();
  lastSelection_ = appliedFilter_;
  pendingFilter_.reset();
  // Both remembered choices were set to the original first, so this only moves the menu and does
  // not start applyFilterSelection.
  filtersManager_->selectorValue().send(SelectorFilterValue::originalImage());
}

// Resize hand-off.

void ImageEditorViewModel::openResizedImage(const QImage& image, QWidget* window, const QSize& size) {
  if (delegate == nullptr || window == nullptr || window->screen() == nullptr) return;
  const QRectF old = window->frameGeometry();
  QRectF frame(QPointF(0, 0), QSizeF(size));
  // Keeps the new editor centred on the old window: a frame at (100, 100) of 400 by 300 has its
  // centre at (300, 250), so a 200 by 100 picture opens at (200, 200).
  frame.moveCenter(old.center());
  // Default options are passed, so this editor's scale and resolution do not carry over to the
  // resized picture.
  delegate->openEditor(image, frame, window->screen(), ImageEditorMode::resizedImage, ImageEditorOptions{});
}

}  // namespace kelvo
