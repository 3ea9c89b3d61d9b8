/*
 * Builds the round recognise-text button from the constants in the header. The button is created
 * without a parent, so the caller has to put it in a widget or delete it.
 */
#include "controls/ocr_text_button.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {

QColor ocr_text_button::backgroundColor() { return AssetCatalogue::color(QStringLiteral("ocr_button_background_color")); }

ButtonWithImageInsets* makeOCRTextButton() {
  checkMainThread("makeOCRTextButton");
  auto* button = new ButtonWithImageInsets(ocr_text_button::imageInset, ocr_text_button::imageInset);
  button->setObjectName(QStringLiteral("ocrTextButton"));
  button->setFixedSize(ocr_text_button::size, ocr_text_button::size);
  // Half of the 27 pixel side (13.5), which turns the square into a circle.
  button->setCornerRadius(ocr_text_button::cornerRadius);
  button->setFocusPolicy(Qt::NoFocus);
  button->setImage(tinted(AssetCatalogue::image(QStringLiteral("recognize_text_ocr")), Qt::white));
  button->setBackgroundColor(ocr_text_button::backgroundColor());
  return button;
}

}  // namespace kelvo
