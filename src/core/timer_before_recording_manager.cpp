#include "core/timer_before_recording_manager.h"

#include "platform/dispatch/main_queue.h"

namespace kelvo {

TimerBeforeRecordingManager::TimerBeforeRecordingManager(double tickInterval)
    : tickInterval_(tickInterval), self_(std::make_shared<TimerBeforeRecordingManager*>(this)) {}

TimerBeforeRecordingManager::~TimerBeforeRecordingManager() {
  self_.reset();
  if (easyTimer_) {
    easyTimer_->stop();
    // The owner may let the manager go from inside a completion that the
    // timer's own step called.
    MainQueue::async([timer = std::move(easyTimer_)] {});
  }
}

void TimerBeforeRecordingManager::start(int seconds, Tick tick, Completion completion) {
  // The earlier countdown must not go on ticking next to the new one. Its
  // timer goes away on the main queue's next turn: this start may come from
  // inside one of its own steps.
  if (easyTimer_) {
    easyTimer_->stop();
    MainQueue::async([previous = std::move(easyTimer_)] {});
  }
  isCounting_ = true;
  timerCompletionResult_ = completion;

  // The handler is made before its timer, so the timer finds itself through
  // a cell filled in right after.
  auto owner = std::make_shared<EasyTimer*>(nullptr);
  easyTimer_ = std::make_shared<EasyTimer>(
      [weakSelf = std::weak_ptr<TimerBeforeRecordingManager*>(self_), owner, seconds, tick = std::move(tick),
       completion = std::move(completion)] {
        const auto self = weakSelf.lock();
        if (!self) return;
        (*self)->timerDidFire(*owner, seconds, tick, completion);
      });
  *owner = easyTimer_.get();
  EasyTimer* const timer = easyTimer_.get();
  timer->start(true, true, tickInterval_);

  // A countdown that ended inside its first, immediate step (no seconds to
  // count, or cancelled by its tick) must not leave a timer scheduled.
  if (easyTimer_.get() == timer && !isCounting_) timer->stop();
}

void TimerBeforeRecordingManager::timerDidFire(EasyTimer* timer, int seconds, const Tick& tick,
                                               const Completion& completion) {
  if (!easyTimer_ || easyTimer_.get() != timer) return;
  if (!isCounting_) {
    timer->stop();
    return;
  }
  const auto secondsLeft = static_cast<int>(seconds - timer->spentTime());
  if (tick) tick(secondsLeft);
  if (secondsLeft < 1 && isCounting_ && easyTimer_.get() == timer) {
    timer->stop();
    isCounting_ = false;
    if (completion) completion(TimerBeforeRecordingResult::expired);
  }
}

void TimerBeforeRecordingManager::cancel() {
  if (!easyTimer_ || !isCounting_) return;
  easyTimer_->stop();
  isCounting_ = false;
  // A copy: the completion may start the next countdown, which replaces it.
  const Completion completion = timerCompletionResult_;
  if (completion) completion(TimerBeforeRecordingResult::cancelled);
}

}  // namespace kelvo
