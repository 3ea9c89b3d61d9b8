#pragma once

#include "core/image_dpi_helper.h"
#include "core/localized_error.h"
#include "core/text_recognizer_service.h"
#include "editor/outcome.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace kelvo {

class AnnotationsCanvasModel;

// What the editor shows, to be flattened into one PNG.
struct ImageCanvasRendererInput {
  // The annotations, drawn stretched over the whole image; none draws none.
  const AnnotationsCanvasModel* layer = nullptr;
  // The picture under the annotations, rendered at its full pixel size.
  QImage image;
  // Asked for by the caller; the output is PNG whatever it says.
  QString fileType = QStringLiteral("png");
  std::optional<int> scale;
  // Recorded in the file when known.
  std::optional<ImageDPI> imageDPI;
  // Addresses covered with black boxes; none when redaction is off.
  std::optional<QList<RecognizedEmail>> obfuscatedEmails;
};

class ImageCanvasRendererError final : public LocalizedError {
 public:
  enum class Kind {
    cantGetOriginalImageRepresentation,
    cantGetRGBColorSpace,
    cantCreateContextToGenerateImage,
    cantGetCGImageFromOriginalImage,
    cantGenerateImageFromContext,
    cantCreateCGImageDestinationToSaveImage,
  };
  explicit ImageCanvasRendererError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;
  bool operator==(const ImageCanvasRendererError& other) const { return kind == other.kind; }

  Kind kind;
};

using ImageCanvasRenderResult = Outcome<QByteArray, ImageCanvasRendererError>;

// Flattens image, annotations and redaction boxes into PNG bytes of the
// image's pixel size (premultiplied RGBA). Stateless; main thread, where the
// canvas lives.
class ImageCanvasRenderer final {
 public:
  ImageCanvasRenderResult render(const ImageCanvasRendererInput& input) const;
  // The flattened bitmap itself, before encoding.
  Outcome<QImage, ImageCanvasRendererError> renderImage(const ImageCanvasRendererInput& input) const;
};

// The box in image pixels (origin top left) of a rectangle given in
// normalised coordinates with the origin at the lower left.
QRectF imageRectForNormalizedRect(const QRectF& normalizedRect, int width, int height);

}  // namespace kelvo
