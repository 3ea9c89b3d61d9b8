#pragma once

#include "platform/media/audio_source.h"
#include "platform/media/screen_frame_source.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

class MovieWriter;

// Takes every screen frame and microphone chunk of a recording, drops what
// must not be written, starts the writer's session at the first usable
// frame and shifts every later sample back by the time spent paused, so
// that a paused span leaves no gap in the movie.
//
// Frames arrive on the grabbing thread, sound on the microphone's; pause
// and resume come from the main thread. One lock guards the paused state
// and its times. Times are microseconds of std::chrono::steady_clock.
class StreamOutput {
 public:
  explicit StreamOutput(std::shared_ptr<MovieWriter> writer);

  void streamDidOutputFrame(const ScreenFrame& frame);
  void appendAudioSampleBuffer(const AudioChunk& chunk);

  // A second pause keeps the first pause's time.
  void pause(qint64 nowMicros);
  // Adds the span since the pause to the paused total; nothing without a
  // pause.
  void resume(qint64 nowMicros);
  bool isPaused() const;

  // The unshifted time of the first frame written; none before it.
  std::optional<qint64> firstVideoSampleTime() const;
  // The shifted time of the last frame appended.
  std::optional<qint64> latestVideoSampleTime() const;
  qint64 totalPausedMicros() const;
  // Frames dropped because the encoder had fallen behind.
  int droppedFrames() const { return droppedFrames_.load(); }

 private:
  std::shared_ptr<MovieWriter> writer_;
  mutable std::mutex mutex_;
  bool isPaused_ = false;
  std::optional<qint64> lastPauseTime_;
  qint64 totalPaused_ = 0;
  std::optional<qint64> firstVideoSampleTime_;
  std::optional<qint64> latestVideoSampleTime_;
  std::atomic<int> droppedFrames_{0};
};

}  // namespace kelvo
