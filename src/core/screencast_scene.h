#pragma once

#include "platform/screen/screen.h"

#include <QRectF>

#include <optional>

namespace kelvo {

// Where the screen recorder of a recording stands.
enum class ScreenRecorderState { notRecording, prepareToRecording, recording, error };

// The recording session hub, as the capture session drives it.
class ScreencastScene {
 public:
  virtual ~ScreencastScene() = default;

  // Pause and resume the running recording.
  virtual void pause() = 0;
  virtual void resume() = 0;

  // Records `rect` of `screen`: points relative to the screen, origin at its
  // bottom left.
  virtual void start(const Screen& screen, const QRectF& rect) {
    (void)screen;
    (void)rect;
  }
  virtual void stop() {}
  // The state of the recording manager's recorder; none while there is no
  // recording manager.
  virtual std::optional<ScreenRecorderState> recorderState() const { return std::nullopt; }
};

}  // namespace kelvo
