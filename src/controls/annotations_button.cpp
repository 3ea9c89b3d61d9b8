/*
 * Shows one annotation tool as a small flat button whose icon is tinted afresh from the untinted
 * image_ on each selection change, so tints never build up.
 */
#include "controls/annotations_button.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {

AnnotationsButton::AnnotationsButton(AnnotationMode mode, QWidget* parent)
    : QPushButton(parent),
      mode_(mode),
      image_(AssetCatalogue::image(annotation_mode::imageName(mode))) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(28, 28);
  setIconSize(QSize(20, 20));
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  setProperty("tag", tag());
  // Gives the button its first icon, as the constructor only stores the image.
  setSelected(false);
}

void AnnotationsButton::setSelected(bool selected) {
  checkMainThread("AnnotationsButton::setSelected");
  isSelected_ = selected;
  // Without an image the selected state still changes, but no icon is set.
  if (!image_.isNull()) setIcon(tinted(image_, selected ? selectedColor() : unselectedColor()));
}

QColor AnnotationsButton::selectedColor() { return QColor(0xff, 0x7a, 0x1a); }

QColor AnnotationsButton::unselectedColor() { return QColor(0xff, 0xff, 0xff); }

}  // namespace kelvo
