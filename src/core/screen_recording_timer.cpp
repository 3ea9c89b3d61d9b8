/*
 * Follows the events of a recording to keep a count of seconds and pass it to a presenter as text.
 * The will-start event makes a fresh timer, which the start event sets going; without that timer a
 * start does nothing. A finish, failure or interruption stops the timer and hides the time.
 */
#include "core/screen_recording_timer.h"

#include "core/status_item_service.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {

void RecordingTimerPresenter::showRecordingTime(const QString& text) {
  const auto service = statusItemService_.lock();
  if (!service) return;
  if (!service->ignoreProgressUpdates()) service->setIgnoreProgressUpdates(true);
  service->setTitle(text);
}

void RecordingTimerPresenter::hideRecordingTime() {
  const auto service = statusItemService_.lock();
  if (!service) return;
  // The title is cleared while progress updates are still ignored, so the clearing can't wipe a
  // progress title set after they are allowed again.
  service->setTitle(std::nullopt);
  service->setIgnoreProgressUpdates(false);
}

ScreenRecordingTimer::~ScreenRecordingTimer() {
  if (!durationTimer_) return;
  // Stopped at once, because the queued lambda keeps the timer object alive beyond this
  // destructor.
  durationTimer_->stop();
  // The timer may be the one calling: it goes on the main queue's next turn.
  MainQueue::async([timer = std::move(durationTimer_)] {});
}

// 3725 seconds give 62 whole minutes and 5 left over, so "62:05".
QString ScreenRecordingTimer::text(qint64 seconds) {
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

void ScreenRecordingTimer::prepare() {
  if (durationTimer_) durationTimer_->stop();
  // A strong pointer here would form a cycle, since this object owns the timer that holds the
  // callback.
  const std::weak_ptr<ScreenRecordingTimer> weakSelf = weak_from_this();
  durationTimer_ = std::make_shared<EasyTimer>([weakSelf] {
    if (const auto self = weakSelf.lock()) self->tick();
  });
  paused_ = false;
}

void ScreenRecordingTimer::tick() {
  if (!durationTimer_) return;
  if (timerPresenter_) timerPresenter_->showRecordingTime(text(durationTimer_->spentTime()));
}

void ScreenRecordingTimer::stopTimer() {
  if (durationTimer_) durationTimer_->stop();
  if (timerPresenter_) timerPresenter_->hideRecordingTime();
}

qint64 ScreenRecordingTimer::recordedSeconds() const {
  if (!durationTimer_) return 0;
  return paused_ ? durationTimer_->lastSpentTime() : durationTimer_->spentTime();
}

void ScreenRecordingTimer::screencastWillStart(const QRectF&) { prepare(); }

void ScreenRecordingTimer::screencastDidFail(const QString&) { stopTimer(); }

void ScreenRecordingTimer::screencastDidStart() {
  if (durationTimer_) durationTimer_->start(true, true, 1.0);
}

void ScreenRecordingTimer::screencastDidFinish(const Screen&, const ScreencastResult&) { stopTimer(); }

void ScreenRecordingTimer::screencastDidPause() {
  // A second pause is ignored, so the timer is not stopped twice.
  if (!durationTimer_ || paused_) return;
  durationTimer_->stop();
  paused_ = true;
}

void ScreenRecordingTimer::screencastDidResume() {
  if (!durationTimer_) return;
  paused_ = false;
  // Counting goes on from the kept count, shown at once.
  durationTimer_->resume();
}

void ScreenRecordingTimer::screencastWasInterrupted(const std::optional<QString>&) { stopTimer(); }

}  // namespace kelvo
