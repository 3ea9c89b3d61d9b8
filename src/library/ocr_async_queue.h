#pragma once

#include "platform/dispatch/dispatch_queue.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

// A job's view of its own cancellation: set by OCRAsyncQueue::cancelAll(),
// read by the work between its steps.
class OCRCancellation {
 public:
  bool isCancelled() const { return cancelled_.load(); }
  void cancel() { cancelled_.store(true); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct OCRAsyncQueueMessage {
  enum class Kind { taskCountChanged, taskCompleted };

  static OCRAsyncQueueMessage taskCountChanged(int count) { return {Kind::taskCountChanged, count, {}}; }
  static OCRAsyncQueueMessage taskCompleted(QString id) { return {Kind::taskCompleted, 0, std::move(id)}; }

  Kind kind = Kind::taskCountChanged;
  int count = 0;  // taskCountChanged
  QString id;     // taskCompleted

  bool operator==(const OCRAsyncQueueMessage&) const = default;
};

// The queue's messages in the order they were sent; unbounded, so sending
// never blocks and nothing is dropped.
class OCRAsyncQueueStream {
 public:
  // The next message, waiting up to `timeout`; none on time-out or once the
  // stream is closed and drained.
  std::optional<OCRAsyncQueueMessage> next(std::chrono::milliseconds timeout);
  // Wakes every reader; later messages are dropped. Called when the owner
  // shuts down.
  void close();

  void send(OCRAsyncQueueMessage message);

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<OCRAsyncQueueMessage> messages_;
  bool closed_ = false;
};

// How many jobs a queue may run at once, and whether its workers run at a
// lowered priority (the background one of DispatchQueue: a higher nice
// value). They then yield to the user's work, yet are still scheduled on a
// machine whose every core is busy, so a job told to stop sees it at once.
struct OCRWorkerPolicy {
  qint64 maximumConcurrentTasks = 1;
  bool lowPriority = true;

  bool operator==(const OCRWorkerPolicy&) const = default;
};

// Runs jobs, each with a text id, at most `maximumConcurrentTasks` at a
// time; the others wait first in, first out. Every enqueue, every job end
// and every cancelAll() sends `taskCountChanged` (pending + running jobs),
// and a job that ended without being cancelled sends `taskCompleted` first.
//
// The queue's state lives on its own serial queue; the works run on the
// queue's worker threads, made when first needed, so whatever a work keeps
// per thread (a recognition engine) is made once per thread and reused for
// every job the thread runs. When the last job has ended, only the worker
// that ran it is kept: the others end, and what they kept with them, each on
// a thread of its own while the queue goes on (and is waited for when the
// queue goes). A queue made with a policy
// function asks it before it starts jobs, so the limit and the priority follow a setting:
// running jobs are never stopped, and a thread of lowered priority only
// ever runs low-priority jobs (without privileges a thread cannot raise its
// priority again), so workers of the two kinds are kept apart.
class OCRAsyncQueue {
 public:
  using Work = std::function<void(const OCRCancellation&)>;
  using Policy = std::function<OCRWorkerPolicy()>;

  explicit OCRAsyncQueue(qint64 maximumConcurrentTasks, const QString& label = QStringLiteral("com.kelvo.OCRAsyncQueue"),
                         bool lowPriority = true);
  OCRAsyncQueue(Policy policy, const QString& label);
  // Cancels everything, waits for the running works to return and closes
  // the stream.
  ~OCRAsyncQueue();

  OCRAsyncQueue(const OCRAsyncQueue&) = delete;
  OCRAsyncQueue& operator=(const OCRAsyncQueue&) = delete;

  // The limit as the policy gives it now (at least 1).
  qint64 maximumConcurrentTasks() const { return currentPolicy().maximumConcurrentTasks; }

  // These four wait until the queue has done them; call them from any
  // thread except a work of this queue.
  void enqueue(const QString& id, Work actions);
  // Drops the pending jobs (they never run) and sets the cancellation of the
  // running ones, which still report back when their works return.
  void cancelAll();
  int taskCount();
  // The worker threads there are now (tests).
  int workerCount();

  OCRAsyncQueueStream& stream() { return stream_; }

 private:
  struct TaskRecord {
    QString id;
    Work actions;
  };
  struct RunningTask {
    std::shared_ptr<OCRCancellation> cancellation;
    size_t worker = 0;
  };
  struct Worker {
    std::unique_ptr<DispatchQueue> queue;
    bool lowPriority = true;
    bool busy = false;
  };
  enum class TaskState { cancelled, finished };

  OCRWorkerPolicy currentPolicy() const;
  // Queue only.
  void start(TaskRecord record, bool lowPriority);
  void updateTaskState(const QString& id, const std::shared_ptr<OCRCancellation>& cancellation, TaskState state);
  // Starts waiting jobs, oldest first, while the policy leaves room.
  void dequeue();
  void keepOnlyWorker(size_t index);
  int countLocked() const { return static_cast<int>(taskRecords_.size() + executingTasks_.size()); }

  const Policy policy_;
  const QString label_;
  OCRAsyncQueueStream stream_;
  std::deque<TaskRecord> taskRecords_;
  std::multimap<QString, RunningTask> executingTasks_;
  bool stopping_ = false;
  DispatchQueue queue_;
  // Where the workers' engines load their models (see OcrEngineLoadScope).
  DispatchQueue engineLoads_;
  // The workers let go of when the queue fell idle, while they end.
  QueueRetirement endingWorkers_;
  // Declared last: destroyed (joined) first, while the state above is alive
  // for the works' reports.
  std::vector<Worker> workers_;
};

}  // namespace kelvo
