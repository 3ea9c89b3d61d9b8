#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kelvo {

// The program's own images and colours, by the names the views ask for
// ("icon_shutter", "kelvo_orange_color", "resize_view"). The images are
// SVGs of our own compiled into the program; the colours are a table.
// Main thread.
class AssetCatalogue {
 public:
  AssetCatalogue() = delete;

  // The image "name" drawn at its own size and at double density; a null
  // icon when the program has no such image.
  static QIcon image(const QString& name);

  // The image "name" for a control that cannot be built without it: a
  // missing one stops the program with a fatal error naming the image.
  static QIcon requiredImage(const QString& name);

  // The colour "name"; an invalid colour when the program has no such
  // colour.
  static QColor color(const QString& name);
  // The colour "name" as it looks in a dark (true) or light appearance;
  // a colour without a dark form looks the same in both.
  static QColor color(const QString& name, bool darkAppearance);
};

}  // namespace kelvo
