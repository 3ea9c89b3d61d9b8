#pragma once

#include "capture/capture_settings_action.h"
#include "core/input_settings.h"

namespace kelvo {

// What the user does with a capture toolbar's mode and input controls.
// The capture scene answers it.
class ToolbarDelegate : public ScreenCaptureSettingsMenuDelegate {
 public:
  virtual void toolbarDidSelectMode(CaptureModeType mode) = 0;
  virtual void toolbarDidToggleInput(CaptureDeviceType type) = 0;
};

// The shutter, pause and countdown Cancel buttons of a capture toolbar.
class RecordButtonViewControllerDelegate {
 public:
  virtual ~RecordButtonViewControllerDelegate() = default;
  virtual void recordButtonPressed() = 0;
  virtual void pauseButtonPressed() = 0;
  virtual void timerBeforeRecordingCancelPressed() = 0;
};

}  // namespace kelvo
