#pragma once

namespace kelvo {

// How the countdown before a recording ended.
enum class TimerBeforeRecordingResult { expired, cancelled };

// A listener of the countdown before a recording. Every event has an empty
// default. Main thread.
class TimerBeforeRecordingManagerHandler {
 public:
  virtual ~TimerBeforeRecordingManagerHandler() = default;

  // The countdown begins with this many seconds.
  virtual void timerBeforeRecordingDidStart(int seconds) { (void)seconds; }
  // One step of the countdown: the seconds left.
  virtual void timerBeforeRecordingDidTick(int secondsLeft) { (void)secondsLeft; }
  virtual void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) { (void)result; }
};

}  // namespace kelvo
