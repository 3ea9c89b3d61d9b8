#include "editor/rotate_processor.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace kelvo {

namespace {

// A size from a bounding box, whole pixels by truncation; values a rounding
// error below a whole number count as that number, so a right angle gives
// the exact swapped size.
int wholePixels(double value) {
  const double nearest = std::round(value);
  return static_cast<int>(std::abs(value - nearest) < 1e-6 ? nearest : std::trunc(value));
}

}  // namespace

std::optional<QImage> RotateProcessor::rotate(const QImage& image, double degrees) const {
  if (image.isNull()) return std::nullopt;
  const double w = image.width();
  const double h = image.height();
  const double radians = degrees * 0.017453292519943295;
  const double cosine = std::abs(std::cos(radians));
  const double sine = std::abs(std::sin(radians));
  const int newWidth = wholePixels(w * cosine + h * sine);
  const int newHeight = wholePixels(w * sine + h * cosine);
  if (newWidth < 1 || newHeight < 1) return std::nullopt;

  QImage rotated(newWidth, newHeight, QImage::Format_RGBA8888_Premultiplied);
  if (rotated.isNull()) return std::nullopt;
  rotated.fill(Qt::transparent);
  QPainter painter(&rotated);
  if (!painter.isActive()) return std::nullopt;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(newWidth * 0.5, newHeight * 0.5);
  // Qt's y axis points down, so counter-clockwise on screen is a negative
  // turn here.
  painter.rotate(-degrees);
  painter.drawImage(QRectF(-w * 0.5, -h * 0.5, w, h), image);
  painter.end();
  return rotated;
}

}  // namespace kelvo
