/*
 * Hosts a single centred button and publishes its presses as values without content; the
 * constructor already asks for the button, so it exists from the start.
 */
#include "capture/ocr_toolbar_view_controller.h"

#include "controls/main_thread_check.h"
#include "controls/ocr_text_button.h"

#include <QGridLayout>

namespace kelvo {

OCRToolbarViewController::OCRToolbarViewController(QWidget* parent) : QWidget(parent) {
  checkMainThread("OCRToolbarViewController::OCRToolbarViewController");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ocrTextButton(), 0, 0, Qt::AlignCenter);
}

OCRToolbarViewController::~OCRToolbarViewController() = default;

ButtonWithImageInsets* OCRToolbarViewController::ocrTextButton() {
  checkMainThread("OCRToolbarViewController::ocrTextButton");
  if (!ocrTextButton_) {
    ocrTextButton_ = makeOCRTextButton(this);
    // Parenting the button to this widget ties its lifetime to it, so the plain pointer needs no
    // delete.
    ocrTextButton_->setParent(this);
  }
  return ocrTextButton_;
}

void OCRToolbarViewController::ocrTextButtonPressed() {
  checkMainThread("OCRToolbarViewController::ocrTextButtonPressed");
  // The monostate carries no data; its arrival is the whole message.
  ocrButtonPressed_.send(std::monostate{});
}

}  // namespace kelvo
