/*
 * Counts the ticks of a Qt timer that lives on the main thread, while a start may come from
 * elsewhere. start() posts a block to the main queue, which creates the timer through schedule();
 * each timeout then runs tick(). generation_ ties a posted block to the start() that made it, so a
 * later start() or stop() makes that block return without scheduling.
 */
#include "core/easy_timer.h"

#include "platform/dispatch/main_queue.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {

EasyTimer::EasyTimer(Handler handler)
    : handler_(std::move(handler)), self_(std::make_shared<EasyTimer*>(this)) {}

EasyTimer::~EasyTimer() {
  self_.reset();
  releaseTimer();
}

bool EasyTimer::hasTimer() const { return timer_ != nullptr; }

void EasyTimer::start(bool repeats, bool fireNow, double interval) {
  if (fireNow && handler_) {
    handler_();
  }
  const std::uint64_t generation = ++generation_;
  MainQueue::async([weakSelf = std::weak_ptr<EasyTimer*>(self_), generation, repeats, interval] {
    const auto self = weakSelf.lock();
    if (!self || (*self)->generation_.load() != generation) {
      return;
    }
    (*self)->schedule(repeats, interval);
  });
}

void EasyTimer::schedule(bool repeats, double interval) {
  releaseTimer();
  timer_ = new QTimer();
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setSingleShot(!repeats);
  // Qt takes whole milliseconds as an int: 0.25 s becomes 250, a negative or non-finite interval
  // becomes 0, and larger values are held at the int maximum.
  const double milliseconds = std::isfinite(interval) ? std::max(0.0, interval * 1000.0) : 0.0;
  timer_->setInterval(static_cast<int>(std::min(milliseconds, double(std::numeric_limits<int>::max()))));
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { tick(); });
  timer_->start();
}

void EasyTimer::stop() {
  ++generation_;
  if (!timer_) {
    return;
  }
  releaseTimer();
  // Reached only when a timer was stored, so a second stop() in a row doesn't overwrite the kept
  // count with 0.
  lastSpentTime_.store(spentTime_.load());
  spentTime_.store(0);
}

void EasyTimer::resume() {
  spentTime_.store(lastSpentTime_.load());
  start(true, true, 1.0);
}

void EasyTimer::tick() {
  ++spentTime_;
  if (handler_) {
    handler_();
  }
}

void EasyTimer::releaseTimer() {
  if (!timer_) {
    return;
  }
  QTimer* timer = timer_;
  timer_ = nullptr;
  timer->disconnect();
  if (MainQueue::isMainThread()) {
    delete timer;
  } else {
    // A Qt timer must be stopped and deleted on the thread that runs it.
    timer->deleteLater();
  }
}

}  // namespace kelvo
