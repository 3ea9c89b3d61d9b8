/*
 * Looks up the images and colours of the mode controls by name, reporting an unknown name through
 * a null icon or an invalid colour.
 */
#include "capture/mode_selection_assets.h"

#include <QHash>
#include <QImageReader>
#include <QPixmap>

namespace kelvo::mode_selection_assets {

QIcon image(const QString& name) {
  const QString path = QStringLiteral(":/assets/%1.svg").arg(name);
  QImageReader reader(path);
  const QSize size = reader.size();
  if (!reader.canRead() || size.isEmpty()) return {};
  QIcon icon;
  for (const int density : {1, 2}) {
    // Each density gets its own reader, with the size set before reading. A 24 x 24 image gives
    // pixmaps of 24 and 48 pixels; the pixel ratio makes both count as 24 x 24.
    QImageReader scaled(path);
    scaled.setScaledSize(size * density);
    QPixmap pixmap = QPixmap::fromImage(scaled.read());
    if (pixmap.isNull()) return {};
    pixmap.setDevicePixelRatio(density);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QColor color(const QString& name) {
  static const QHash<QString, QColor> colors{
      {QStringLiteral("kelvo_grey_color"), QColor(0x2c, 0x2c, 0x2e)},
      {QStringLiteral("mode_selected_color"), QColor(0xff, 0x7a, 0x1a)},
      {QStringLiteral("mode_not_selected_color"), QColor(0xff, 0xff, 0xff)},
      {QStringLiteral("input_selection_enabled_color"), QColor(0xff, 0xff, 0xff)},
      {QStringLiteral("settings_header_color"), QColor(0x8e, 0x8e, 0x93)},
  };
  // An unknown name yields a default-constructed QColor, which is invalid.
  return colors.value(name);
}

}  // namespace kelvo::mode_selection_assets
