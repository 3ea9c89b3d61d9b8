#pragma once

namespace kelvo {

// Choices of one capture session that outlive a single action.
struct ScreenCaptureSceneOptions {
  // Set by the stop-and-trim recording hot key before it stops the
  // recording: the finished recording then opens in the trimming editor
  // instead of going through the after-recording actions.
  bool trimVideoAfterScreencast = false;
};

}  // namespace kelvo
