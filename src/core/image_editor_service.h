#pragma once

#include "core/analytics_service.h"
#include "core/image_dpi_helper.h"
#include "platform/logging/log.h"
#include "platform/screen/screen.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QUrl>

#include <optional>

namespace kelvo {

// Why an editor opens: a window capture, a selection pinned on screen, a
// stored file opened for editing, an area just captured, or the result of
// cropping or resizing in another editor.
enum class ImageEditorMode { capturedWindow, pinnedWindow, editExistingImage, captureScreenshot, croppedImage, resizedImage };

// All three may be absent.
struct ImageEditorOptions {
  std::optional<ImageDPI> imageDPI;
  // The divisor of a fresh capture's pixel size before editing.
  std::optional<int> scale;
  std::optional<AnalyticsProperties> annotateProperties;
};

// The image editors. Container key `imageEditorService`.
class ImageEditorService {
 public:
  virtual ~ImageEditorService() = default;

  // For every open editor: clears its key and annotation state, deselects
  // its tool, hides its controls and removes its bar windows.
  virtual void deactivateEditors() = 0;
  // While false, editor windows do not react to becoming key.
  virtual bool enableBecomeKeyEvents() const = 0;
  virtual void setEnableBecomeKeyEvents(bool enabled) = 0;

  // Opens a new editor window for the image; `rect` (global coordinates)
  // is where the image stood on `screen`. The editor reports its own
  // failures.
  virtual void openEditor(const QImage& image, const std::optional<QRectF>& rect, const Screen& screen,
                          ImageEditorMode mode, const ImageEditorOptions& options) {
    (void)image, (void)rect, (void)screen, (void)mode, (void)options;
    Log::error(QStringLiteral("This build has no image editor to open the image in"));
  }
  // Opens a stored image file for editing; the edited copy replaces it.
  virtual void openEditor(const QUrl& fileURL, const std::optional<Screen>& screen) {
    (void)fileURL, (void)screen;
    Log::error(QStringLiteral("This build has no image editor to open the file in"));
  }
};

}  // namespace kelvo
