#pragma once

namespace kelvo {

// What the selection header reports; the capture scene adopts it.
class SelectionHeaderViewControllerDelegate {
 public:
  virtual ~SelectionHeaderViewControllerDelegate() = default;

  // The pin button was pressed.
  virtual void selectionHeaderDidPressPin() = 0;
};

}  // namespace kelvo
