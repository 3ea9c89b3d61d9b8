#include "controls/annotations_button.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

#include <iterator>

namespace kelvo {

namespace {

// The image of a tool's button: "icon_annotation_arrow" and so on, by the
// mode's raw value.
QString toolImageName(AnnotationMode mode) {
  static const char* const names[] = {"arrow", "rectangle", "pen", "text", "credentials", "highlight", "number"};
  const int rawValue = static_cast<int>(mode);
  if (rawValue < 0 || rawValue >= static_cast<int>(std::size(names))) return {};
  return QStringLiteral("icon_annotation_%1").arg(QLatin1String(names[rawValue]));
}

}  // namespace

AnnotationsButton::AnnotationsButton(AnnotationMode mode, QWidget* parent)
    : QPushButton(parent),
      mode_(mode),
      image_(AssetCatalogue::image(toolImageName(mode))) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(28, 28);
  setIconSize(QSize(20, 20));
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  setProperty("tag", tag());
  setSelected(false);
}

void AnnotationsButton::setSelected(bool selected) {
  checkMainThread("AnnotationsButton::setSelected");
  isSelected_ = selected;
  if (!image_.isNull()) setIcon(tinted(image_, selected ? selectedColor() : unselectedColor()));
}

QColor AnnotationsButton::selectedColor() { return QColor(0xff, 0x7a, 0x1a); }

QColor AnnotationsButton::unselectedColor() { return QColor(0xff, 0xff, 0xff); }

}  // namespace kelvo
