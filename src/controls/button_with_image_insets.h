#pragma once

#include "controls/image_button.h"

namespace kelvo {

// An image button that keeps a margin around its image: the image is fitted
// into the bounds inset by `dx` on the left and right and by `dy` at the top
// and bottom.
class ButtonWithImageInsets : public ImageButton {
  Q_OBJECT

 public:
  ButtonWithImageInsets(qreal dx, qreal dy, QWidget* parent = nullptr);

  qreal dx() const { return dx_; }
  qreal dy() const { return dy_; }

  QRectF imageRect() const override;

 private:
  const qreal dx_;
  const qreal dy_;
};

}  // namespace kelvo
