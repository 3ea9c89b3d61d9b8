#pragma once

#include "controls/button_with_image_insets.h"

#include <QColor>
#include <QObject>

#include <concepts>

namespace kelvo {

// The look of the recognise-text button of the image editor and of the
// capture session's text button.
namespace ocr_text_button {
inline constexpr qreal imageInset = 6.5;
inline constexpr int size = 27;
inline constexpr qreal cornerRadius = 13.5;
// The colour "ocr_button_background_color".
QColor backgroundColor();
}  // namespace ocr_text_button

// The recognise-text button, not yet connected: a round 27 x 27 button
// with the white "recognize_text_ocr" image inset by 6.5 on both axes over
// the "ocr_button_background_color" background.
ButtonWithImageInsets* makeOCRTextButton();

// The recognise-text button whose press calls the target's
// ocrTextButtonPressed(); the button stops calling once the target is gone.
template <class Target>
  requires std::derived_from<Target, QObject> && requires(Target& target) { target.ocrTextButtonPressed(); }
ButtonWithImageInsets* makeOCRTextButton(Target* target) {
  ButtonWithImageInsets* button = makeOCRTextButton();
  QObject::connect(button, &QAbstractButton::clicked, target, [target] { target->ocrTextButtonPressed(); });
  return button;
}

}  // namespace kelvo
