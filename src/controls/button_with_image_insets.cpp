/*
 * Shrinks the rectangle that the image is fitted into.
 */
#include "controls/button_with_image_insets.h"

#include "controls/main_thread_check.h"

namespace kelvo {

ButtonWithImageInsets::ButtonWithImageInsets(qreal dx, qreal dy, QWidget* parent)
    : ImageButton(parent), dx_(dx), dy_(dy) {
  checkMainThread("ButtonWithImageInsets");
}

QRectF ButtonWithImageInsets::imageRect() const {
  // A 40 x 30 button with dx 8 and dy 5 leaves 24 x 20 at (8, 5).
  return QRectF(rect()).adjusted(dx_, dy_, -dx_, -dy_);
}

}  // namespace kelvo
