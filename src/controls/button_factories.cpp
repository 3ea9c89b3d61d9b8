/*
 * Builds round image buttons and recolours the image of an existing button, both on the main
 * thread.
 */
#include "controls/button_factories.h"

namespace kelvo {

ButtonWithImageInsets* roundImageButton(const QIcon& image, const QColor& background, qreal dx,
                                        qreal dy, qreal size) {
  checkMainThread("roundImageButton");
  auto* button = new ButtonWithImageInsets(dx, dy);
  button->setImage(image);
  const int side = qRound(size);
  button->setFixedSize(side, side);
  // Half the side as radius turns the square into a circle: size 40 gives radius 20.
  button->setCornerRadius(size * 0.5);
  button->setBackgroundColor(background);
  return button;
}

void tintImage(ImageButton* button, const std::optional<QColor>& color) {
  checkMainThread("tintImage");
  if (!color || !button || button->image().isNull()) return;
  button->setImage(tinted(button->image(), *color));
}

}  // namespace kelvo
