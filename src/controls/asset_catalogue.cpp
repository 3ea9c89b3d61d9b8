/*
 * Looks up images and colours by name. Images are drawn from SVG resources afresh on each call,
 * while the colours sit in static tables built on first use. An unknown name comes back as a null
 * icon or an invalid colour, which callers can test; requiredImage() turns the null icon into a
 * fatal error.
 */
#include "controls/asset_catalogue.h"

#include <QHash>
#include <QImageReader>
#include <QPixmap>

#include "controls/main_thread_check.h"
#include "platform/logging/log.h"

namespace kelvo {

QIcon AssetCatalogue::image(const QString& name) {
  checkMainThread("AssetCatalogue::image");
  if (name.isEmpty()) return {};
  const QString path = QStringLiteral(":/assets/%1.svg").arg(name);
  QImageReader probe(path);
  const QSize size = probe.size();
  // An empty size leaves nothing to scale from, so it counts as a missing image.
  if (!probe.canRead() || size.isEmpty()) return {};
  QIcon icon;
  for (const int density : {1, 2}) {
    QImageReader scaled(path);
    // Scaling is set before reading so that each density is drawn from the vectors: a 24 x 24
    // image is read at 24 x 24, then at 48 x 48.
    scaled.setScaledSize(size * density);
    QPixmap pixmap = QPixmap::fromImage(scaled.read());
    if (pixmap.isNull()) return {};
    // Without the ratio the 48 x 48 pixmap would count as a larger image, not as the 24 x 24 one
    // at double density.
    pixmap.setDevicePixelRatio(density);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon AssetCatalogue::requiredImage(const QString& name) {
  QIcon icon = image(name);
  if (icon.isNull()) fatalError(QStringLiteral("The image \"%1\" is missing from the resources").arg(name));
  return icon;
}

QColor AssetCatalogue::color(const QString& name) {
  static const QHash<QString, QColor> colors{
      {QStringLiteral("kelvo_orange_color"), QColor(0xf5, 0x7c, 0x1f)},
      {QStringLiteral("kelvo_grey_color"), QColor(0x2c, 0x2c, 0x2e)},
      {QStringLiteral("mode_selected_color"), QColor(0xff, 0x7a, 0x1a)},
      {QStringLiteral("mode_not_selected_color"), QColor(0xff, 0xff, 0xff)},
      {QStringLiteral("input_selection_enabled_color"), QColor(0xff, 0xff, 0xff)},
      {QStringLiteral("settings_header_color"), QColor(0x8e, 0x8e, 0x93)},
      {QStringLiteral("ocr_button_background_color"), QColor(0x1c, 0x1c, 0x1e, 0xd9)},
      {QStringLiteral("tab_selected_color"), QColor(0xf5, 0x7c, 0x1f)},
      // The annotation menu's tool images and swatch numbers.
      {QStringLiteral("menu_images_color"), QColor(0x3a, 0x3a, 0x3c)},
      {QStringLiteral("kelvo_text_color"), QColor(0x1c, 0x1c, 0x1e)},
      // The login panel and its carousel.
      {QStringLiteral("login_bg_color"), QColor(0xf7, 0xf6, 0xf3)},
      {QStringLiteral("link_color"), QColor(0x2f, 0x6f, 0xde)},
      {QStringLiteral("secondary_text_color"), QColor(0x3a, 0x3a, 0x3c)},
      {QStringLiteral("page_control_unselected_color"), QColor(0xd8, 0xd6, 0xd2)},
      // The popover tutorial's decline button.
      {QStringLiteral("tutorial_button_default_color"), QColor(0x8e, 0x8e, 0x93)},
      // The outline of a popover mode button under the pointer.
      {QStringLiteral("finder_menu_color"), QColor(0xff, 0xff, 0xff)},
  };
  // For an unknown name value() returns a default-constructed QColor, which is invalid.
  return colors.value(name);
}

QColor AssetCatalogue::color(const QString& name, bool darkAppearance) {
  static const QHash<QString, QColor> dark{
      {QStringLiteral("kelvo_text_color"), QColor(0xf2, 0xf2, 0xf7)},
      {QStringLiteral("menu_images_color"), QColor(0xe5, 0xe5, 0xea)},
  };
  // "kelvo_text_color" has an entry here and changes when dark; "link_color" has none and falls
  // through to the common table.
  if (darkAppearance && dark.contains(name)) return dark.value(name);
  return color(name);
}

}  // namespace kelvo
