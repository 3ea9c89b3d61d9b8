#pragma once

#include "platform/reactive/any_publisher.h"
#include "platform/reactive/passthrough_subject.h"

#include <QWidget>

#include <variant>

namespace kelvo {

class ButtonWithImageInsets;

// The recognise-text button in the selection's bottom-right corner. Each
// press is published on ocrButtonPressed (on the main thread). Main thread.
class OCRToolbarViewController final : public QWidget {
  Q_OBJECT

 public:
  explicit OCRToolbarViewController(QWidget* parent = nullptr);
  ~OCRToolbarViewController() override;

  // One value per press of the button; no initial value, never fails.
  AnyPublisher<std::monostate> ocrButtonPressed() const { return ocrButtonPressed_.eraseToAnyPublisher(); }

  // Made on first use.
  ButtonWithImageInsets* ocrTextButton();

  void ocrTextButtonPressed();

 private:
  PassthroughSubject<std::monostate> ocrButtonPressed_;
  ButtonWithImageInsets* ocrTextButton_ = nullptr;
};

}  // namespace kelvo
