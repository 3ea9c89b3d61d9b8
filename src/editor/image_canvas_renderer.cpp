#include "editor/image_canvas_renderer.h"

#include "platform/annotations/annotations_canvas.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace kelvo {

QString ImageCanvasRendererError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetOriginalImageRepresentation:
      return qtTrId("icr_error_cantGetOriginalImageRepresentation");
    case Kind::cantGetRGBColorSpace:
      return qtTrId("icr_error_cantGetRGBColorSpace");
    case Kind::cantCreateContextToGenerateImage:
      return qtTrId("icr_error_cantCreateContextToGenerateImage");
    case Kind::cantGetCGImageFromOriginalImage:
      return qtTrId("icr_error_cantGetCGImageFromOriginalImage");
    case Kind::cantGenerateImageFromContext:
      return qtTrId("icr_error_cantGenerateImageFromContext");
    case Kind::cantCreateCGImageDestinationToSaveImage:
      return qtTrId("icr_error_cantCreateCGImageDestinationToSaveImage");
  }
  return {};
}

QRectF imageRectForNormalizedRect(const QRectF& normalizedRect, int width, int height) {
  // Normalised boxes count y upwards from the bottom edge; image rows count
  // downwards from the top.
  const double x = normalizedRect.x() * width;
  const double w = normalizedRect.width() * width;
  const double h = normalizedRect.height() * height;
  const double y = (1.0 - normalizedRect.y() - normalizedRect.height()) * height;
  return {x, y, w, h};
}

Outcome<QImage, ImageCanvasRendererError> ImageCanvasRenderer::renderImage(const ImageCanvasRendererInput& input) const {
  using Kind = ImageCanvasRendererError::Kind;
  if (input.image.isNull()) return ImageCanvasRendererError(Kind::cantGetOriginalImageRepresentation);
  const int width = input.image.width();
  const int height = input.image.height();

  QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (bitmap.isNull()) return ImageCanvasRendererError(Kind::cantCreateContextToGenerateImage);
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    if (!painter.isActive()) return ImageCanvasRendererError(Kind::cantCreateContextToGenerateImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(0, 0, width, height), input.image);

    // The canvas is sized in its own units (the view's points or the
    // image's pixels); it is drawn stretched over every pixel of the image,
    // each axis on its own.
    if (input.layer != nullptr) {
      painter.save();
      input.layer->render(painter, QRectF(0, 0, width, height));
      painter.restore();
    }

    if (input.obfuscatedEmails) {
      painter.setRenderHint(QPainter::Antialiasing, false);
      for (const RecognizedEmail& email : *input.obfuscatedEmails)
        painter.fillRect(imageRectForNormalizedRect(email.normalizedRect, width, height), Qt::black);
    }
  }
  return bitmap;
}

ImageCanvasRenderResult ImageCanvasRenderer::render(const ImageCanvasRendererInput& input) const {
  auto rendered = renderImage(input);
  if (!rendered) return rendered.error();
  QImage bitmap = rendered.value();

  // Without a known resolution the file states none (a zero density writes
  // no pHYs chunk), so readers apply their own default.
  constexpr double metresPerInch = 0.0254;
  bitmap.setDotsPerMeterX(input.imageDPI ? static_cast<int>(std::lround(input.imageDPI->width / metresPerInch)) : 0);
  bitmap.setDotsPerMeterY(input.imageDPI ? static_cast<int>(std::lround(input.imageDPI->height / metresPerInch)) : 0);

  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "PNG") || bytes.isEmpty())
    return ImageCanvasRendererError(ImageCanvasRendererError::Kind::cantCreateCGImageDestinationToSaveImage);
  return bytes;
}

}  // namespace kelvo
