#pragma once

namespace kelvo {

// The recording session hub, as the capture session drives it.
class ScreencastScene {
 public:
  virtual ~ScreencastScene() = default;

  // Pause and resume the running recording.
  virtual void pause() = 0;
  virtual void resume() = 0;
};

}  // namespace kelvo
