#pragma once

namespace kelvo {

// What the gear menu of the popover list asks of the start-up service.
class MainSettingsMenuManagerDelegate {
 public:
  virtual ~MainSettingsMenuManagerDelegate() = default;
  // Closes the popover, then opens the settings window.
  virtual void openSettingsFromMenu() = 0;
  virtual void capturePreviousSelectionFromMenu() = 0;
  // Closes the popover, then lets the user pick a window to capture.
  virtual void captureWindowFromMenu() = 0;
  // Closes the popover, then lets the user pick a window to record.
  virtual void recordWindowFromMenu() = 0;
  // The manual check of the software-update controller.
  virtual void checkForUpdates() = 0;
  virtual void logout() = 0;
};

}  // namespace kelvo
