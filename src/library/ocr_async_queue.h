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

// Runs jobs, each with a text id, at most `maximumConcurrentTasks` at a
// time; the others wait first in, first out. Every enqueue, every job end
// and every cancelAll() sends `taskCountChanged` (pending + running jobs),
// and a job that ended without being cancelled sends `taskCompleted` first.
//
// The queue's state lives on its own serial queue; the works run on the
// queue's worker threads, which live as long as the queue (so whatever a
// work keeps per thread, such as a recognition engine, is made once).
// Workers run at idle priority unless told otherwise.
class OCRAsyncQueue {
 public:
  using Work = std::function<void(const OCRCancellation&)>;

  explicit OCRAsyncQueue(qint64 maximumConcurrentTasks, const QString& label = QStringLiteral("com.kelvo.OCRAsyncQueue"),
                         bool idlePriority = true);
  // Cancels everything, waits for the running works to return and closes
  // the stream.
  ~OCRAsyncQueue();

  OCRAsyncQueue(const OCRAsyncQueue&) = delete;
  OCRAsyncQueue& operator=(const OCRAsyncQueue&) = delete;

  qint64 maximumConcurrentTasks() const { return maximumConcurrentTasks_; }

  // These three wait until the queue has done them; call them from any
  // thread except a work of this queue.
  void enqueue(const QString& id, Work actions);
  // Drops the pending jobs (they never run) and sets the cancellation of the
  // running ones, which still report back when their works return.
  void cancelAll();
  int taskCount();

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
  enum class TaskState { cancelled, finished };

  // Queue only.
  void start(TaskRecord record);
  void updateTaskState(const QString& id, const std::shared_ptr<OCRCancellation>& cancellation, TaskState state);
  void dequeue();
  int countLocked() const { return static_cast<int>(taskRecords_.size() + executingTasks_.size()); }

  const qint64 maximumConcurrentTasks_;
  const bool idlePriority_;
  OCRAsyncQueueStream stream_;
  std::deque<TaskRecord> taskRecords_;
  std::multimap<QString, RunningTask> executingTasks_;
  std::vector<bool> workerBusy_;
  DispatchQueue queue_;
  // Declared last: destroyed (joined) first, while the state above is alive
  // for the works' reports.
  std::vector<std::unique_ptr<DispatchQueue>> workers_;
};

}  // namespace kelvo
