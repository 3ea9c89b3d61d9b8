#pragma once

#include "platform/reactive/passthrough_subject.h"

#include <QWidget>

#include <variant>

namespace kelvo {

// The popover's root view. It only tells its owner that the look of the
// desktop (light or dark palette, theme) has changed, one value per change.
class MenuBarView final : public QWidget {
  Q_OBJECT

 public:
  explicit MenuBarView(QWidget* parent = nullptr);

  PassthroughSubject<std::monostate> appearanceChanged;

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace kelvo
