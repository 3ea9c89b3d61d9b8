#pragma once

namespace kelvo {

// What the popover list asks of the start-up service.
class MenuBarViewControllerDelegate {
 public:
  virtual ~MenuBarViewControllerDelegate() = default;
  virtual void selectScreenArea() = 0;
  virtual void showPopover() = 0;
  // Every action run from the list ends by closing the popover.
  virtual void closePopover() = 0;
};

}  // namespace kelvo
