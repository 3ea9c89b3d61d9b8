#pragma once

#include "core/input_settings.h"
#include "core/timer_before_recording_manager_handler.h"

namespace kelvo {

class LoadingButton;

// The shutter side of a capture toolbar: the shutter image of the mode, the
// loading and recording states, the pause button and the countdown.
class RecordButtonViewController : public TimerBeforeRecordingManagerHandler {
 public:
  virtual LoadingButton* recordButton() = 0;
  virtual void updateRecordButton(CaptureModeType mode) = 0;
  virtual void setLoading(bool loading) = 0;
  virtual void setPauseButtonState(bool isRecording) = 0;
  virtual void showRecordingState() = 0;
};

}  // namespace kelvo
