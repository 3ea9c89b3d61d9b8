/*
 * Renders SVG resources into icons for two pixel densities and maps a tool's number to its
 * resource name, which image accepts.
 */
#include "editor/annotation_assets.h"

#include <QImageReader>
#include <QPixmap>

namespace kelvo::annotation_assets {

QIcon image(const QString& name) {
  const QString path = QStringLiteral(":/assets/%1.svg").arg(name);
  QImageReader probe(path);
  const QSize size = probe.size();
  if (!probe.canRead() || size.isEmpty()) return {};
  QIcon icon;
  for (const int density : {1, 2}) {
    QImageReader scaled(path);
    scaled.setScaledSize(size * density);
    QPixmap pixmap = QPixmap::fromImage(scaled.read());
    if (pixmap.isNull()) return {};
    // Makes both pixmaps count as one logical size: a 24-pixel image is read at 48, and ratio 2
    // brings it back to 24.
    pixmap.setDevicePixelRatio(density);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString toolImageName(int annotationModeRawValue) {
  static const char* const names[] = {"arrow", "rectangle", "pen", "text", "credentials", "highlight", "number"};
  if (annotationModeRawValue < 0 || annotationModeRawValue >= 7) return {};
  return QStringLiteral("icon_annotation_%1").arg(QLatin1String(names[annotationModeRawValue]));
}

}  // namespace kelvo::annotation_assets
