/*
 * Runs blocks one after another on a thread that the first block starts and that then loops in
 * run(). async(), asyncAfter() and sync() put work into ready_ or delayed_ under mutex_ and signal
 * wakeUp_; run() moves due blocks to the back of ready_ and performs them with the lock released.
 * stopping_ closes the intake, and the loop ends once ready_ is empty. sync() queues a block whose
 * destruction wakes the caller, so a dropped block releases it too. QueueRetirement moves a
 * queue's destruction, which waits for its blocks, onto a helper thread.
 */
#include "platform/dispatch/dispatch_queue.h"

#include "platform/logging/log.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <list>

namespace kelvo {
namespace {

thread_local DispatchQueue* currentQueue = nullptr;

// Thread names are limited to 15 bytes; the end of a reverse-DNS label is the
// part that tells queues apart.
QByteArray threadName(const QString& label) {
  // The limit counts bytes but right() counts characters: 15 two-byte letters make 30 bytes, so
  // the loop cuts from the front down to 7 letters, 14 bytes.
  QString tail = label.right(15);
  QByteArray name = tail.toUtf8();
  while (name.size() > 15) {
    tail.remove(0, 1);
    name = tail.toUtf8();
  }
  return name;
}

void applyQoS(QoS qos, const QString& label) {
  int nice = 0;
  switch (qos) {
    case QoS::background: nice = 10; break;
    case QoS::utility: nice = 5; break;
    case QoS::defaultQoS:
    case QoS::userInitiated: return;
  }
  // On Linux the nice value of a thread id applies to that thread only.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) {
    Log::debug(QStringLiteral("Queue \"%1\": could not lower its priority").arg(label));
  }
}

}  // namespace

QueueRetirement::~QueueRetirement() { joinAll(); }

void QueueRetirement::retire(std::unique_ptr<DispatchQueue> queue) {
  if (!queue) return;
  if (queue->isCurrent()) fatalError(QStringLiteral("Queue \"%1\" retired from its own thread").arg(queue->label()));
  auto ender = std::make_unique<Ender>();
  Ender* raw = ender.get();
  std::list<std::unique_ptr<Ender>> finished;
  {
    // Held until the new Ender has its thread and is in the list, so neither a later scan nor
    // joinAll() can meet an Ender whose thread is not yet set.
    std::lock_guard lock(mutex_);
    // Those that are done are joined now, so the list does not grow.
    for (auto it = enders_.begin(); it != enders_.end();) {
      if ((*it)->gone.load()) {
        finished.splice(finished.end(), enders_, it++);
      } else {
        ++it;
      }
    }
    raw->thread = std::thread([raw, queue = std::move(queue)]() mutable {
      // Destroying the queue runs its remaining blocks and joins its worker. gone is set after
      // that, so joining an Ender marked as gone returns almost at once.
      queue.reset();
      raw->gone.store(true);
    });
    enders_.push_back(std::move(ender));
  }
  for (const auto& each : finished) each->thread.join();
}

void QueueRetirement::joinAll() {
  std::list<std::unique_ptr<Ender>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(enders_);
  }
  // Joined without the lock, so retire() stays usable meanwhile; a queue retired after the swap is
  // left to the next joinAll().
  for (const auto& each : all) each->thread.join();
}

DispatchQueue::DispatchQueue(QString label, QoS qos) : label_(std::move(label)), qos_(qos) {}

DispatchQueue::~DispatchQueue() {
  if (isCurrent()) fatalError(QStringLiteral("Queue \"%1\" destroyed from its own thread").arg(label_));
  {
    // Set under the lock so that run() cannot miss it between its check and its wait. Blocks that
    // the remaining ones add from here on are refused.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeUp_.notify_all();
  if (thread_.joinable()) thread_.join();
}

DispatchQueue* DispatchQueue::current() { return currentQueue; }

void DispatchQueue::async(Block block) {
  if (!block) return;
  bool accepted;
  {
    std::lock_guard lock(mutex_);
    accepted = enqueueLocked(std::move(block));
  }
  if (accepted) wakeUp_.notify_one();
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Block block) {
  if (!block) return;
  if (delay <= std::chrono::milliseconds::zero()) {
    async(std::move(block));
    return;
  }
  const auto deadline = Clock::now() + delay;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      Log::debug(QStringLiteral("Queue \"%1\" is stopping; delayed block dropped").arg(label_));
      return;
    }
    delayed_.emplace(deadline, std::move(block));
    startThreadLocked();
  }
  // The worker may be asleep until a later deadline: with one block due in 500 ms and a new one in
  // 100 ms, it must wake to work out the shorter wait.
  wakeUp_.notify_one();
}

void DispatchQueue::sync(const Block& block) {
  if (!block) return;
  // Queueing here would wait for the very block that is calling. The inline path does not look at
  // stopping_, so the block runs even after cancel().
  if (isCurrent()) {
    perform(block);
    return;
  }
  // Told when the queued block is gone: run, or dropped by cancel().
  struct Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
  };
  struct Release {
    explicit Release(std::shared_ptr<Waiter> waiter) : waiter(std::move(waiter)) {}
    ~Release() {
      {
        std::lock_guard lock(waiter->mutex);
        waiter->done = true;
      }
      waiter->condition.notify_one();
    }
    std::shared_ptr<Waiter> waiter;
  };
  // Shared, because the queue's thread may still be inside notify_one() when the caller has
  // already returned.
  auto waiter = std::make_shared<Waiter>();
  {
    auto release = std::make_shared<Release>(waiter);
    std::lock_guard lock(mutex_);
    // block is captured by reference, which holds because the caller stays until the queued
    // functor is destroyed.
    const bool accepted = enqueueLocked([this, &block, release = std::move(release)] { perform(block); });
    if (!accepted) return;
  }
  wakeUp_.notify_one();
  std::unique_lock doneLock(waiter->mutex);
  waiter->condition.wait(doneLock, [&] { return waiter->done; });
}

void DispatchQueue::cancel() {
  std::deque<Block> ready;
  std::multimap<Clock::time_point, Block> delayed;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled_ = true;
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  wakeUp_.notify_all();
  const size_t dropped = ready.size() + delayed.size();
  // What the blocks hold goes here, outside the lock.
  ready.clear();
  delayed.clear();
  if (dropped > 0) Log::debug(QStringLiteral("Queue \"%1\" cancelled; %2 block(s) dropped").arg(label_).arg(dropped));
}

bool DispatchQueue::isCancelled() const { return cancelled_; }

bool DispatchQueue::currentIsCancelled() { return currentQueue && currentQueue->isCancelled(); }

bool DispatchQueue::enqueueLocked(Block block) {
  if (stopping_) {
    Log::debug(QStringLiteral("Queue \"%1\" is stopping; block dropped").arg(label_));
    return false;
  }
  ready_.push_back(std::move(block));
  startThreadLocked();
  return true;
}

void DispatchQueue::startThreadLocked() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void DispatchQueue::run() {
  currentQueue = this;
  pthread_setname_np(pthread_self(), threadName(label_).constData());
  applyQoS(qos_, label_);

  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      // With deadlines at 100 and 150 and a wake-up at 200, both move here in that order, behind
      // what ready_ already holds.
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!ready_.empty()) {
      Block block = std::move(ready_.front());
      ready_.pop_front();
      lock.unlock();
      perform(block);
      block = nullptr;  // captured state goes before the lock is taken again
      lock.lock();
      continue;
    }
    // Tested after ready_ is drained, which is how the destructor gets the queued blocks run.
    if (stopping_) break;
    if (delayed_.empty()) {
      wakeUp_.wait(lock);
    } else {
      wakeUp_.wait_until(lock, delayed_.begin()->first);
    }
  }
  auto dropped = std::move(delayed_);
  delayed_.clear();
  lock.unlock();
  if (!dropped.empty()) {
    Log::debug(QStringLiteral("Queue \"%1\" stopped; %2 delayed block(s) dropped").arg(label_).arg(dropped.size()));
  }
  dropped.clear();
  currentQueue = nullptr;
}

// Catches everything, since an exception that left the thread function would end the program.
void DispatchQueue::perform(const Block& block) const {
  try {
    block();
  } catch (const std::exception& exception) {
    Log::error(QStringLiteral("Queue \"%1\": a block threw: %2").arg(label_, QString::fromUtf8(exception.what())));
  } catch (...) {
    Log::error(QStringLiteral("Queue \"%1\": a block threw an unknown exception").arg(label_));
  }
}

}  // namespace kelvo
