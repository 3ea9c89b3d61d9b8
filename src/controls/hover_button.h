#pragma once

#include <functional>

#include "controls/image_button.h"

namespace kelvo {

// An image button that reports the pointer entering (true) and leaving
// (false) it, whether or not its window is active.
class HoverButton : public ImageButton {
  Q_OBJECT

 public:
  using HoverHandler = std::function<void(HoverButton*, bool inside)>;

  explicit HoverButton(QWidget* parent = nullptr);

  HoverHandler onHover;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

}  // namespace kelvo
