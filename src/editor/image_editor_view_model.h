#pragma once

#include "core/analytics_service.h"
#include "core/image_dpi_helper.h"
#include "core/image_editor_service.h"
#include "core/localized_error.h"
#include "core/text_recognizer_service.h"
#include "editor/filters_manager.h"
#include "editor/image_editor_output.h"
#include "editor/outcome.h"
#include "editor/resize_scene.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace kelvo {

class AlertsPresenterService;
class AnnotationsManagingParts;
class Container;
class DirectoriesService;
class DispatchQueue;
class QueueRetirement;
class InputSettingsService;
class SettingsService;

class ImageEditorViewModelError final : public LocalizedError {
 public:
  enum class Kind {
    cantGetCanvasViewLayer,
    cantGetAnalyticsData,
    cantGetCanvasData,
    errorCopyingToPasteboard,
    cantGetNSImageFromImageData,
    errorRenderingImageToData,
  };
  explicit ImageEditorViewModelError(Kind kind) : kind(kind) {}
  // The generic text of a failed operation, with the error's number.
  QString localizedDescription() const override;

  Kind kind;
};

// How a finishing action was started, for analytics.
enum class ImageEditorActionTrigger { shortcut, contextMenu, shareService };
// "Shortcut", "Context Menu", "Share Service".
QString analyticsText(ImageEditorActionTrigger trigger);

// The editor window the model works for.
class ImageEditorCanvas {
 public:
  virtual ~ImageEditorCanvas() = default;
  // The annotation canvas's parts; none while there is no canvas.
  virtual AnnotationsManagingParts* annotationParts() = 0;
  // The editor window; its size places the redaction boxes.
  virtual QWidget* editorWindow() = 0;
  // Shows a new picture: the drawings go, the window fits the picture.
  virtual void showImage(const QImage& image) = 0;
};

class ImageEditorAnalyticsSource {
 public:
  virtual ~ImageEditorAnalyticsSource() = default;
  virtual AnalyticsProperties editorAnalyticsProperties() = 0;
};

class ImageEditorViewModelDelegate {
 public:
  virtual ~ImageEditorViewModelDelegate() = default;
  virtual void openEditor(const ImageEditorInputImageSource& source, const QRectF& frame, QScreen* screen,
                          ImageEditorMode mode, const ImageEditorOptions& options) = 0;
};

// A yes-or-no question the editor asks before it throws drawings away.
struct ImageEditorConfirmation {
  QString messageText;
  QString informativeText;
  QString confirmTitle;
  QString cancelTitle;
};

// The model behind one editor window: its pictures (original, rotated,
// filtered), the filter presets, e-mail redaction, rotation, the hand-off of
// resized pictures, and the flattening and writing of the output. Main
// thread.
class ImageEditorViewModel final : public FiltersManagerDelegate,
                                   public ResizeSceneImageDataSource,
                                   public ResizedImageReceiver {
 public:
  // A closed editor's recognition still running is cancelled and ends on
  // `endingRecognitions`, which belongs to the editors' service and waits
  // for it when that service goes; without one the editor makes its own.
  ImageEditorViewModel(QByteArray originalImageData, QImage image, ImageEditorMode mode, ImageEditorOptions options,
                       Container& container, std::shared_ptr<QueueRetirement> endingRecognitions = nullptr);
  ~ImageEditorViewModel() override;

  ImageEditorCanvas* canvas = nullptr;
  ImageEditorAnalyticsSource* analyticsSource = nullptr;
  ImageEditorViewModelDelegate* delegate = nullptr;
  std::function<void(const ImageEditorOutputResult&)> resultCallback;
  // Asks the user; true confirms. By default a modal message box.
  std::function<bool(const ImageEditorConfirmation&)> confirm;

  // Call once the canvas is set: follows the filters and redaction.
  void bind();

  // The pictures.
  const QImage& originalImage() const { return originalImage_; }
  const std::optional<QImage>& updatedImage() const { return updatedImage_; }
  const std::optional<QImage>& imageWithFilters() const { return imageWithFilters_; }
  QImage displayedImage() const override;
  QImage imageForFiltering() const override;
  PassthroughSubject<QImage>& visibleImageUpdated() { return visibleImageUpdated_; }

  ImageEditorMode mode() const { return mode_; }
  const ImageEditorOptions& options() const { return options_; }
  FiltersManager& filtersManager() { return *filtersManager_; }

  CurrentValueSubject<bool>& redactEmailsEnabled() { return redactEmailsEnabled_; }
  CurrentValueSubject<bool>& redactEmailsIsBeingRecognized() { return redactEmailsIsBeingRecognized_; }
  CurrentValueSubject<std::optional<QList<RecognizedEmail>>>& recognizedEmails() { return recognizedEmails_; }
  // Redaction boxes in the editor window's own coordinates (top left).
  CurrentValueSubject<std::optional<QList<QRectF>>>& rectanglesToHide() { return rectanglesToHide_; }
  CurrentValueSubject<bool>& blockingLoadingSubject() { return blockingLoadingSubject_; }

  // The editor flattened into PNG bytes.
  Outcome<QByteArray, TextError> render() override;
  AlertsPresenterService* alertsPresenter() override;
  // Renders, writes the output file and reports it. Gives the bytes, or
  // none after a failure that was already shown.
  std::optional<QByteArray> renderAndFinish(ImageEditorActionTrigger trigger, bool upload);
  void copyImage(bool fromShortcut);
  void copyText(bool fromShortcut);
  // Whether the picture differs from what the editor opened.
  bool imageChanged() const;

  void requestRotation(double degrees);
  void openResizedImage(const QImage& image, QWidget* window, const QSize& size) override;
  void close();

 private:
  struct Alive {};

  std::optional<QByteArray> finish(ImageEditorActionTrigger trigger, bool upload, bool byCopyAction);
  void filterSelectionChanged(const SelectorFilterValue& value);
  void applyFilterSelection(const SelectorFilterValue& value);
  void filteredImageRendered(const QImage& image);
  void filterFailed(const FilterManagerError& error);
  void redactEmailsChanged(bool enabled);
  void recognizeEmails(const QImage& image);
  void handleRecognizedEmails(const EmailsResult& result);
  std::optional<QList<QRectF>> rectangles(const std::optional<QList<RecognizedEmail>>& emails) const;
  void rotate(double degrees);
  bool hasAnnotations() const;
  void presentError(const QString& text);

  std::shared_ptr<DirectoriesService> directoriesService_;
  std::shared_ptr<InputSettingsService> inputSettings_;
  std::shared_ptr<AnalyticsService> analyticsService_;
  std::shared_ptr<AlertsPresenterService> alertPresenterService_;
  std::shared_ptr<TextRecognizerService> textRecognizerService_;
  std::shared_ptr<SettingsService> settingsService_;
  std::function<void(const QImage&)> recognizeTextAndCopy_;
  ImageDPIHelper imageDPIHelper_;

  QByteArray originalImageData_;
  QImage originalImage_;
  std::optional<QImage> updatedImage_;
  std::optional<QImage> imageWithFilters_;
  PassthroughSubject<QImage> visibleImageUpdated_;
  ImageEditorMode mode_;
  ImageEditorOptions options_;
  std::unique_ptr<FiltersManager> filtersManager_;

  CurrentValueSubject<bool> redactEmailsEnabled_{false};
  CurrentValueSubject<bool> redactEmailsIsBeingRecognized_{false};
  CurrentValueSubject<std::optional<QList<RecognizedEmail>>> recognizedEmails_{std::nullopt};
  CurrentValueSubject<std::optional<QList<QRectF>>> rectanglesToHide_{std::nullopt};
  CurrentValueSubject<bool> blockingLoadingSubject_{false};
  std::vector<Cancellable> cancellables_;

  // The filter choice whose picture is shown, and the last choice seen.
  SelectorFilterValue appliedFilter_ = SelectorFilterValue::originalImage();
  SelectorFilterValue lastSelection_ = SelectorFilterValue::originalImage();
  // The preset being rendered.
  std::optional<SelectorFilterValue> pendingFilter_;
  // While set, a change of redaction is not stored as the user's setting.
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  std::unique_ptr<DispatchQueue> recognitionQueue_;
  std::shared_ptr<QueueRetirement> endingRecognitions_;

 public:
  // For tests: waits for queued recognitions and filter renderings.
  void waitForBackgroundWork();
  // Tests replace how copied text is recognised and put on the clipboard.
  void setTextRecognition(std::function<void(const QImage&)> recognizeTextAndCopy) {
    recognizeTextAndCopy_ = std::move(recognizeTextAndCopy);
  }
};

}  // namespace kelvo
