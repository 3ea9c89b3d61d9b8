/*
 * Measures and recolours icons. pixmapSizes() supplies the list of sizes that the rest builds on:
 * imageSize() picks the smallest, pixelSize() renders the icon at that size, and tinted()
 * recolours a copy at each size in the list. tintedTemplate() adds only the mask flag.
 */
#include "controls/image_helpers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "controls/main_thread_check.h"

namespace kelvo {
namespace {

QList<QSize> pixmapSizes(const QIcon& image) {
  QList<QSize> sizes = image.availableSizes();
  if (sizes.isEmpty() && !image.isNull()) {
    // A scalable image keeps no pixmaps of its own: take one large enough
    // for any control.
    const QSize actual = image.actualSize(QSize(256, 256));
    if (!actual.isEmpty()) sizes.append(actual);
  }
  return sizes;
}

QPixmap tintedPixmap(const QPixmap& source, const QColor& color) {
  QPixmap result = source;
  // The copy shares its pixels with the source until detached; the tint must not reach the source.
  result.detach();
  QPainter painter(&result);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  const QSizeF logical = result.deviceIndependentSize();
  painter.fillRect(QRectF(QPointF(0, 0), logical), color);
  return result;
}

}  // namespace

QSize imageSize(const QIcon& image) {
  const QList<QSize> sizes = pixmapSizes(image);
  if (sizes.isEmpty()) return {};
  // Sizes are compared by area: of 16x16 and 32x32, the first wins with 256 against 1024.
  return *std::min_element(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
    return a.width() * a.height() < b.width() * b.height();
  });
}

std::optional<QSize> pixelSize(const QIcon& image) {
  const QSize size = imageSize(image);
  if (size.isEmpty()) return std::nullopt;
  // Without an application object there is no screen ratio to ask for, so 1 is used.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const QPixmap pixmap = image.pixmap(size, ratio);
  if (pixmap.isNull()) return std::nullopt;
  return pixmap.size();
}

QIcon tinted(const QIcon& image, const QColor& color) {
  checkMainThread("tinted");
  if (image.isMask()) return image;
  QIcon result;
  for (const QSize& size : pixmapSizes(image)) {
    result.addPixmap(tintedPixmap(image.pixmap(size, 1.0), color));
    // Keeps the double-density version ("name@2x.png") for such screens.
    const QPixmap dense = image.pixmap(size, 2.0);
    // The pixmap's size is in real pixels, so a 16x16 entry with a dense version gives 32x32 here.
    // An equal size means the icon had nothing denser, and adding it would only repeat the pixmap
    // above.
    if (dense.size() != size) result.addPixmap(tintedPixmap(dense, color));
  }
  result.setIsMask(false);
  return result;
}

QIcon tintedTemplate(const QIcon& image, const QColor& color) {
  // An icon that is already a mask passes through tinted() without taking the colour.
  QIcon result = tinted(image, color);
  result.setIsMask(true);
  return result;
}

}  // namespace kelvo
