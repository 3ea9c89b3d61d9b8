#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <deque>
#include <list>

namespace kelvo {

// Scheduling priority of a queue's thread, applied best-effort when the
// thread starts: background and utility lower the thread's nice value;
// defaultQoS and userInitiated leave it as it is (raising it needs
// privileges a desktop program does not have).
enum class QoS { background, utility, defaultQoS, userInitiated };

// A serial queue: blocks run one at a time, in the order they were added, on
// the queue's own thread. The thread starts with the first block and carries
// the last 15 characters of the label as its name.
//
// A block that throws is logged as an error; the queue goes on with the next.
// Destroying the queue stops it accepting blocks, runs the ones already
// queued, drops delayed blocks that are not yet due and joins the thread.
// A queue must not be destroyed from its own thread.
class DispatchQueue {
 public:
  using Block = std::function<void()>;

  explicit DispatchQueue(QString label, QoS qos = QoS::defaultQoS);
  ~DispatchQueue();

  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const QString& label() const { return label_; }
  QoS qos() const { return qos_; }

  void async(Block block);
  // Runs the block after `delay`. Blocks with the same deadline run in the
  // order they were added; a block that becomes due queues behind the blocks
  // already waiting.
  void asyncAfter(std::chrono::milliseconds delay, Block block);
  // Runs the block and returns when it has run. Called on this queue's own
  // thread, the block runs inline. As with any serial queue, two queues that
  // sync onto each other deadlock.
  void sync(const Block& block);

  // Ends work whose result nobody will take, as its owner ends: the queue
  // accepts no more blocks and drops those not yet begun, due or delayed
  // (they are destroyed on the calling thread). A block already running
  // goes on and can see through currentIsCancelled() that it may give up.
  // Destroying the queue afterwards only waits for that block.
  void cancel();
  bool isCancelled() const;
  // Whether the queue running the caller was cancelled; false off every queue.
  static bool currentIsCancelled();

  // The queue whose thread runs the caller; nullptr off every queue.
  static DispatchQueue* current();
  bool isCurrent() const { return current() == this; }

 private:
  using Clock = std::chrono::steady_clock;

  bool enqueueLocked(Block block);
  void startThreadLocked();
  void run();
  void perform(const Block& block) const;

  const QString label_;
  const QoS qos_;

  std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::deque<Block> ready_;
  // Keyed by deadline; a multimap keeps insertion order among equal keys.
  std::multimap<Clock::time_point, Block> delayed_;
  bool stopping_ = false;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

// Ends queues whose results nobody waits for any more without waiting for
// them on the calling thread: the blocks already queued still run (each
// checks whether its result is still wanted) and each queue is destroyed, its
// thread joined, on a thread of its own. Owned by the service whose queues
// it ends; its destruction waits for all of them, so nothing they run is
// left behind the service.
class QueueRetirement {
 public:
  QueueRetirement() = default;
  ~QueueRetirement();

  QueueRetirement(const QueueRetirement&) = delete;
  QueueRetirement& operator=(const QueueRetirement&) = delete;

  // Any thread but the queue's own.
  void retire(std::unique_ptr<DispatchQueue> queue);
  // Returns when every queue retired so far is gone.
  void joinAll();

 private:
  struct Ender {
    std::thread thread;
    std::atomic<bool> gone{false};
  };
  std::mutex mutex_;
  std::list<std::unique_ptr<Ender>> enders_;
};

}  // namespace kelvo
