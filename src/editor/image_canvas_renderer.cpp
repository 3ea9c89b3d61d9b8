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

namespace {

// The PNG without its pHYs chunk; bytes that are not a well-formed chunk
// sequence are returned as they are.
QByteArray withoutPhysicalDimensions(const QByteArray& png) {
  constexpr qsizetype signature = 8;
  QByteArray out = png.left(signature);
  qsizetype at = signature;
  while (at + 12 <= png.size()) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
    const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    const qsizetype chunk = 12 + qsizetype(length);
    if (length > quint32(png.size()) || at + chunk > png.size()) return png;
    if (png.mid(at + 4, 4) != "pHYs") out.append(png.mid(at, chunk));
    at += chunk;
  }
  return at == png.size() ? out : png;
}

}  // namespace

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

  constexpr double metresPerInch = 0.0254;
  if (input.imageDPI) {
    bitmap.setDotsPerMeterX(static_cast<int>(std::lround(input.imageDPI->width / metresPerInch)));
    bitmap.setDotsPerMeterY(static_cast<int>(std::lround(input.imageDPI->height / metresPerInch)));
  }

  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "PNG") || bytes.isEmpty())
    return ImageCanvasRendererError(ImageCanvasRendererError::Kind::cantCreateCGImageDestinationToSaveImage);
  // Without a known resolution the file states none, so readers apply their
  // own default (the encoder always writes one).
  if (!input.imageDPI) bytes = withoutPhysicalDimensions(bytes);
  return bytes;
}

}  // namespace kelvo
