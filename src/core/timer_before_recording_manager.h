#pragma once

#include "core/easy_timer.h"
#include "core/timer_before_recording_manager_handler.h"

#include <functional>
#include <memory>

namespace kelvo {

// The countdown before a recording: once at the start and then once a
// second it reports the seconds left, down to 0, and then that the countdown
// expired; or, when cancelled, that it was cancelled. The capture session
// owns one for its whole life and relays the steps to its countdown
// handlers. Main thread.
class TimerBeforeRecordingManager {
 public:
  using Tick = std::function<void(int secondsLeft)>;
  using Completion = std::function<void(TimerBeforeRecordingResult result)>;

  // `tickInterval` is the length of one step, in seconds.
  explicit TimerBeforeRecordingManager(double tickInterval = 1.0);
  ~TimerBeforeRecordingManager();

  TimerBeforeRecordingManager(const TimerBeforeRecordingManager&) = delete;
  TimerBeforeRecordingManager& operator=(const TimerBeforeRecordingManager&) = delete;

  // Calls `tick` with `seconds` at once, then with one less after every
  // step; at 0 it stops and calls `completion` with `expired`. A countdown
  // still running is stopped first and ends without a completion: the new
  // one takes its place. A countdown of 0 or fewer seconds ticks once and
  // expires at once.
  void start(int seconds, Tick tick, Completion completion);

  // Stops the running countdown (its timer keeps the steps counted so far
  // as its last count) and calls its completion with `cancelled`. Nothing
  // happens when no countdown is running: before the first start, and after
  // a countdown has expired or been cancelled.
  void cancel();

  bool isCounting() const { return isCounting_; }
  // The timer of the latest countdown; kept after it ends until the next
  // start. None before the first start.
  EasyTimer* easyTimer() const { return easyTimer_.get(); }

 private:
  void timerDidFire(EasyTimer* timer, int seconds, const Tick& tick, const Completion& completion);

  const double tickInterval_;
  std::shared_ptr<EasyTimer> easyTimer_;
  Completion timerCompletionResult_;
  bool isCounting_ = false;
  // Timer handlers hold it weakly and do nothing once the manager is gone.
  std::shared_ptr<TimerBeforeRecordingManager*> self_;
};

}  // namespace kelvo
