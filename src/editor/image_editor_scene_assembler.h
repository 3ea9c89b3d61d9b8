#pragma once

#include "core/image_dpi_helper.h"
#include "core/image_editor_screen_dpi_helper.h"
#include "core/image_editor_service.h"
#include "core/localized_error.h"
#include "editor/image_editor_output.h"
#include "editor/outcome.h"
#include "platform/screen/screen.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace kelvo {

class Container;
class ImageEditorWindowController;
class QueueRetirement;
class SettingsService;

// Preparing the editor's image failed.
class ImageInputResultError final : public LocalizedError {
 public:
  enum class Kind { cantGetDataFromImageURL, cantGetImageFromURLData, cantCreateCGImageFromImage, cantGetBitmapRepresentation };
  ImageInputResultError(Kind kind, QUrl url = {}) : kind(kind), url(std::move(url)) {}
  QString localizedDescription() const override;
  Kind kind;
  QUrl url;
};

// The window size could not be computed.
class ImageEditorWindowSizeError final : public LocalizedError {
 public:
  enum class Kind { cantGetCurrentScreen, cantGetCGImageToCalculateWindowSize };
  explicit ImageEditorWindowSizeError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;
  Kind kind;
};

// An editor could not be built; its text is the wrapped error's.
class ImageEditorError final : public LocalizedError {
 public:
  enum class Kind { cantCreateImageFromInputURL, cantGetWindowSize, imageEditorError };
  ImageEditorError(Kind kind, QString description) : kind(kind), description(std::move(description)) {}
  QString localizedDescription() const override { return description; }
  Kind kind;
  QString description;
};

struct ImageEditorSceneDependencies {
  std::shared_ptr<const ImageEditorScreenDPIHelper> screenDPIHelper;
  std::shared_ptr<SettingsService> settingsService;
  // Where closed editors' recognitions end.
  std::shared_ptr<QueueRetirement> endingRecognitions;
};

struct ImageEditorSceneInputParts {
  ImageEditorInputImageSource inputImageSource;
  ImageEditorMode imageEditorMode = ImageEditorMode::captureScreenshot;
  ImageEditorOptions imageEditorOptions;
  ImageEditorSceneDependencies dependencies;
};

// The image an editor opens and its bytes.
struct PreparedImage {
  QImage image;
  QByteArray data;
  // The file's own resolution, for sizing the window only.
  std::optional<ImageDPI> fileDPI;
};

class ImageEditorImageSourceHandler {
 public:
  // A fresh capture's pixels divided by the scale (2 and more); smaller
  // scales leave it as it is.
  static Outcome<QImage, TextError> downscaledImage(const QImage& image, int scale);
  static Outcome<QByteArray, ImageInputResultError> pngData(const QImage& image);
  // The image and its bytes: a file's as read, an image's as PNG.
  static Outcome<PreparedImage, ImageEditorError> prepare(const ImageEditorInputImageSource& source, ImageEditorMode mode,
                                                          int scale);
};

class ImageEditorWindowSizeCalculator {
 public:
  // Points: pixels over the screen's whole scale factor, corrected by the
  // screen's DPI over the image's, then fitted into 90% of the visible frame
  // and rounded up.
  static Outcome<QSizeF, ImageEditorWindowSizeError> windowSize(const QImage& image, const std::optional<Screen>& screen,
                                                                const std::optional<ImageDPI>& imageDPI,
                                                                const ImageEditorScreenDPIHelper* screenDPIHelper);
};

struct AssembledEditor {
  std::unique_ptr<ImageEditorWindowController> windowController;
  QSizeF windowSize;
};

// Builds one editor: image, window of the computed size, canvas, main view,
// view controller and view model, joined. Main thread.
class ImageEditorSceneAssembler {
 public:
  static Outcome<AssembledEditor, ImageEditorError> assemble(const ImageEditorSceneInputParts& input,
                                                             const std::optional<Screen>& screen, Container& container);
};

}  // namespace kelvo
