/*
 * Scales a bitmap by drawing it over the full area of a new canvas, and turns error kinds into
 * translated messages. The requested sides are checked before the canvas is allocated. The caller
 * gets either the finished image or an error naming the step that failed.
 */
#include "editor/resize_processor.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <limits>

namespace kelvo {

QString ResizeProcessorError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetCGImageFromNSImage:
      return qtTrId("resize_processor_error_cantGetCGImage");
    case Kind::cantGetColorspace:
      return qtTrId("resize_processor_error_colorspace");
    case Kind::cantInstantiateContextForResizing:
      return qtTrId("resize_processor_error_instantiateContext");
    case Kind::cantMakeCGImageFromContext:
      return qtTrId("resize_processor_error_cgImageFromContext");
  }
  return {};
}

Outcome<QImage, ResizeProcessorError> ResizeProcessor::resize(const QImage& image, double width, double height) const {
  using Kind = ResizeProcessorError::Kind;
  if (image.isNull()) return ResizeProcessorError(Kind::cantGetCGImageFromNSImage);
  constexpr double largest = 1 << 15;  // QImage's own limit on a side
  // These checks come before the casts because converting a double that is not finite or does not
  // fit an int is undefined. A side of 0.9 truncates to 0 and is refused, while 640.9 becomes 640.
  if (!std::isfinite(width) || !std::isfinite(height) || std::trunc(width) < 1 || std::trunc(height) < 1 ||
      width > largest || height > largest)
    return ResizeProcessorError(Kind::cantInstantiateContextForResizing);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);

  QImage resized(w, h, QImage::Format_RGBA8888_Premultiplied);
  if (resized.isNull()) return ResizeProcessorError(Kind::cantInstantiateContextForResizing);
  resized.setColorSpace(image.colorSpace());
  // A new QImage starts with uninitialised pixels, which would show through wherever the picture
  // is translucent.
  resized.fill(Qt::transparent);
  QPainter painter(&resized);
  if (!painter.isActive()) return ResizeProcessorError(Kind::cantMakeCGImageFromContext);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, w, h), image);
  // Painting has to end before the image is copied into the result, while the painter object is
  // still in scope.
  painter.end();
  return resized;
}

}  // namespace kelvo
