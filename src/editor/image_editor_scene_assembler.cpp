/*
 * Builds a complete editor from an image source, up to but not including showing it. The image is
 * first loaded or reduced and held both as pixels and as encoded bytes, then a window size is
 * worked out from its DPI and the screen, and last the window, canvas, views and view model are
 * made and joined. Image and size come before any window, so a failure in either leaves nothing to
 * undo. Errors from the inner steps are wrapped as ImageEditorError with their text, which the
 * caller can show.
 */
#include "editor/image_editor_scene_assembler.h"

#include "core/settings.h"
#include "editor/image_editor_main_view.h"
#include "editor/image_editor_view_controller.h"
#include "editor/image_editor_view_model.h"
#include "editor/image_editor_window.h"
#include "editor/resize_processor.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"

#include <QBuffer>
#include <QFile>

#include <cmath>

namespace kelvo {

// The two kinds that concern a file add its local path; the other two arise from an image in
// memory and have none to name.
QString ImageInputResultError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetDataFromImageURL:
      return qtTrId("ie_sourcehandler_error_cantGetBitmap") + QStringLiteral(": ") + url.toLocalFile();
    case Kind::cantGetImageFromURLData:
      return qtTrId("ie_sourcehandler_error_cantGetImageFromData") + QStringLiteral(": ") + url.toLocalFile();
    case Kind::cantCreateCGImageFromImage:
      return qtTrId("ie_sourcehandler_error_cantCreateCGImage");
    case Kind::cantGetBitmapRepresentation:
      return qtTrId("ie_sourcehandler_error_cantGetBitmap");
  }
  return {};
}

QString ImageEditorWindowSizeError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetCurrentScreen:
      return qtTrId("ie_windowsizeerror_cantGetCurrentScreen");
    case Kind::cantGetCGImageToCalculateWindowSize:
      return qtTrId("ie_windowsizeerror_cantGetCGImage");
  }
  return {};
}

// Below scale 2 the image is returned as it is, even a null one, which pngData then rejects. At
// scale 2 an image of 2001 x 1000 is requested as 1000.5 x 500, and the fraction is left to the
// resize processor.
Outcome<QImage, TextError> ImageEditorImageSourceHandler::downscaledImage(const QImage& image, int scale) {
  if (scale < 2) return image;
  if (image.isNull()) {
    return TextError(ResizeProcessorError(ResizeProcessorError::Kind::cantGetCGImageFromNSImage).localizedDescription());
  }
  auto resized = ResizeProcessor().resize(image, double(image.width()) / scale, double(image.height()) / scale);
  if (!resized) return TextError(resized.error().localizedDescription());
  return resized.value();
}

// Encodes in memory. A null image is reported apart from a failed encoding.
Outcome<QByteArray, ImageInputResultError> ImageEditorImageSourceHandler::pngData(const QImage& image) {
  if (image.isNull()) return ImageInputResultError(ImageInputResultError::Kind::cantCreateCGImageFromImage);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    return ImageInputResultError(ImageInputResultError::Kind::cantGetBitmapRepresentation);
  }
  return bytes;
}

// A file's bytes are kept exactly as read, and mode and scale play no part. An image from memory
// is encoded as PNG after any reduction, so the bytes match the pixels; it carries no file DPI.
Outcome<PreparedImage, ImageEditorError> ImageEditorImageSourceHandler::prepare(const ImageEditorInputImageSource& source,
                                                                                ImageEditorMode mode, int scale) {
  PreparedImage prepared;
  if (const QUrl* url = std::get_if<QUrl>(&source)) {
    const auto fail = [](const ImageInputResultError& error) {
      return ImageEditorError(ImageEditorError::Kind::cantCreateImageFromInputURL, error.localizedDescription());
    };
    QFile file(url->toLocalFile());
    // A URL that is not local yields an empty path, so it is turned away before an open is tried.
    if (!url->isLocalFile() || !file.open(QIODevice::ReadOnly)) {
      return fail(ImageInputResultError(ImageInputResultError::Kind::cantGetDataFromImageURL, *url));
    }
    prepared.data = file.readAll();
    prepared.image = QImage::fromData(prepared.data);
    if (prepared.image.isNull()) {
      return fail(ImageInputResultError(ImageInputResultError::Kind::cantGetImageFromURLData, *url));
    }
    QBuffer buffer(&prepared.data);
    // Not being able to open the buffer is no error: the image is still returned, without a DPI
    // from the file.
    if (buffer.open(QIODevice::ReadOnly)) prepared.fileDPI = ImageDPIHelper().imageDPI(buffer);
    return prepared;
  }
  QImage image = std::get<QImage>(source);
  // In other modes the pixels stay as passed, whatever the scale says.
  if (mode == ImageEditorMode::captureScreenshot) {
    auto reduced = downscaledImage(image, scale);
    if (!reduced) return ImageEditorError(ImageEditorError::Kind::imageEditorError, reduced.error().localizedDescription());
    image = reduced.value();
  }
  auto png = pngData(image);
  if (!png) return ImageEditorError(ImageEditorError::Kind::cantCreateImageFromInputURL, png.error().localizedDescription());
  prepared.image = image;
  prepared.data = png.value();
  return prepared;
}

Outcome<QSizeF, ImageEditorWindowSizeError> ImageEditorWindowSizeCalculator::windowSize(
    const QImage& image, const std::optional<Screen>& screen, const std::optional<ImageDPI>& imageDPI,
    const ImageEditorScreenDPIHelper* screenDPIHelper) {
  if (!screen) return ImageEditorWindowSizeError(ImageEditorWindowSizeError::Kind::cantGetCurrentScreen);
  if (image.isNull()) return ImageEditorWindowSizeError(ImageEditorWindowSizeError::Kind::cantGetCGImageToCalculateWindowSize);
  // Cut to a whole number as in the manager's open, so a factor of 1.5 counts as 1.
  const double s = std::max(1, int(screen->backingScaleFactor));
  double width = image.width() / s;
  double height = image.height() / s;
  // Shows the image at its physical size. An image of 1800 x 1200 at factor 2 starts as 900 x 600;
  // with 72 DPI on a 144 DPI screen it becomes 1800 x 1200. A DPI of zero or less skips this and
  // avoids the division.
  if (imageDPI && screenDPIHelper && imageDPI->width > 0 && imageDPI->height > 0) {
    const QSizeF dpi = screenDPIHelper->screenDPI(*screen);
    width = width * dpi.width() / imageDPI->width;
    height = height * dpi.height() / imageDPI->height;
  }
  const double maxWidth = 0.9 * screen->visibleFrame.width();
  const double maxHeight = 0.9 * screen->visibleFrame.height();
  // Both sides shrink by one factor, which keeps the proportions. With a visible frame of 1000 x
  // 800 the limits are 900 x 720, so 1800 x 1200 is halved to 900 x 600. An empty visible frame
  // sets no limit.
  if (width > maxWidth && maxWidth > 0) {
    const double f = width / maxWidth;
    width /= f;
    height /= f;
  }
  // Runs on the result of the width step and can only shrink it further, so the width limit still
  // holds afterwards.
  if (height > maxHeight && maxHeight > 0) {
    const double f = height / maxHeight;
    width /= f;
    height /= f;
  }
  // Rounded up to whole numbers, so the later casts to int lose nothing and a very thin image
  // still gets at least one pixel.
  return QSizeF(std::ceil(width), std::ceil(height));
}

Outcome<AssembledEditor, ImageEditorError> ImageEditorSceneAssembler::assemble(const ImageEditorSceneInputParts& input,
                                                                               const std::optional<Screen>& screen,
                                                                               Container& container) {
  const int scale = input.imageEditorOptions.scale.value_or(1);
  auto prepared = ImageEditorImageSourceHandler::prepare(input.inputImageSource, input.imageEditorMode, scale);
  if (!prepared) return prepared.error();
  const PreparedImage& picture = prepared.value();
  // A DPI set by the caller wins over the one read from the file.
  const std::optional<ImageDPI> dpi =
      input.imageEditorOptions.imageDPI ? input.imageEditorOptions.imageDPI : picture.fileDPI;
  auto size = ImageEditorWindowSizeCalculator::windowSize(picture.image, screen, dpi,
                                                          input.dependencies.screenDPIHelper.get());
  if (!size) return ImageEditorError(ImageEditorError::Kind::cantGetWindowSize, size.error().localizedDescription());
  const QSizeF windowSize = size.value();
  const QSize whole(int(windowSize.width()), int(windowSize.height()));

  auto window = std::make_unique<ImageEditorWindow>(whole);
  window->setAspectRatio(QSizeF(whole));
  // "addShadowToPinnedWindow": X11 windows get their shadow, if any, from
  // the desktop's compositor; there is none to switch here.
  const auto& settings = input.dependencies.settingsService;
  // The controller takes over the window here, before the main view is made, because that needs
  // the window in its constructor.
  auto controller = std::make_unique<ImageEditorWindowController>(std::move(window));

  AnnotationsCanvas canvas = AnnotationsCanvasFactory::create();
  auto* mainView = new ImageEditorMainView(picture.image, canvas.canvasView, QRect(QPoint(0, 0), whole), settings,
                                           controller->window());
  // The canvas is split: its view has gone to the main view, and the remaining parts move into the
  // view controller.
  auto viewController = std::make_unique<ImageEditorViewController>(mainView, input.dependencies.screenDPIHelper,
                                                                    std::move(canvas.parts), container);
  // Set before the view controller moves into the window controller, since the local pointer is
  // empty after that.
  viewController->setViewModel(std::make_unique<ImageEditorViewModel>(picture.data, picture.image, input.imageEditorMode,
                                                                      input.imageEditorOptions, container,
                                                                      input.dependencies.endingRecognitions));
  controller->setContentViewController(std::move(viewController));
  // Corners are rounded when the setting is on, and also when there is no settings service.
  if (!settings || settings->pinnedWindowCornerRadius()) controller->window()->setCornerRadius(20.0);
  return AssembledEditor{std::move(controller), windowSize};
}

}  // namespace kelvo
