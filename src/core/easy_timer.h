#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace kelvo {

// A timer on the main thread's event loop that counts its ticks. The
// recording timer and countdown, the login carousel, the onboarding timer
// and the toolbar's key throttling use it.
//
// start() may be called from any thread; the Qt timer itself is created on
// the main thread, and ticks arrive there. Stop it on the main thread.
class EasyTimer {
 public:
  using Handler = std::function<void()>;

  // Stopped, both counts 0.
  explicit EasyTimer(Handler handler);
  ~EasyTimer();

  EasyTimer(const EasyTimer&) = delete;
  EasyTimer& operator=(const EasyTimer&) = delete;

  // Calls the handler at once (on the caller's thread, the count unchanged)
  // when `fireNow`, then schedules a Qt timer on the main thread with
  // `interval` seconds that ticks once or, with `repeats`, until stopped. A
  // timer already running is replaced. A one-shot timer that has fired
  // stays stored until stop().
  void start(bool repeats, bool fireNow, double interval);

  // Stops ticking, keeps the count in lastSpentTime() and sets spentTime()
  // to 0. Without a stored timer nothing changes, except that a start() not
  // yet scheduled on the main thread is called off.
  void stop();

  // Carries on from the kept count: spentTime() = lastSpentTime(), then a
  // repeating one-second start that fires at once.
  void resume();

  // One tick: adds one to spentTime(), then calls the handler.
  void tick();

  // Ticks since the last start.
  qint64 spentTime() const { return spentTime_.load(); }
  // The count kept at the last stop.
  qint64 lastSpentTime() const { return lastSpentTime_.load(); }
  // Whether a Qt timer is stored (between its scheduling and stop()).
  bool hasTimer() const;

 private:
  void schedule(bool repeats, double interval);
  void releaseTimer();

  QTimer* timer_ = nullptr;
  const Handler handler_;
  std::atomic<qint64> spentTime_{0};
  std::atomic<qint64> lastSpentTime_{0};
  // Every start() and stop() moves it on; a scheduling block of an older
  // start() finds it changed and does nothing.
  std::atomic<std::uint64_t> generation_{0};
  // Scheduling blocks hold it weakly, so a timer destroyed before its block
  // runs is left alone.
  std::shared_ptr<EasyTimer*> self_;
};

}  // namespace kelvo
