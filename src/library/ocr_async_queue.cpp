#include "library/ocr_async_queue.h"

#include "platform/ocr/ocr_engine.h"

namespace kelvo {

std::optional<OCRAsyncQueueMessage> OCRAsyncQueueStream::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  available_.wait_for(lock, timeout, [this] { return closed_ || !messages_.empty(); });
  if (messages_.empty()) return std::nullopt;
  OCRAsyncQueueMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void OCRAsyncQueueStream::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  available_.notify_all();
}

void OCRAsyncQueueStream::send(OCRAsyncQueueMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    messages_.push_back(std::move(message));
  }
  available_.notify_all();
}

OCRAsyncQueue::OCRAsyncQueue(qint64 maximumConcurrentTasks, const QString& label, bool idlePriority)
    : maximumConcurrentTasks_(std::max<qint64>(1, maximumConcurrentTasks)),
      idlePriority_(idlePriority),
      workerBusy_(static_cast<size_t>(maximumConcurrentTasks_), false),
      queue_(label) {
  for (qint64 index = 0; index < maximumConcurrentTasks_; ++index) {
    workers_.push_back(std::make_unique<DispatchQueue>(label + QStringLiteral(".worker%1").arg(index)));
  }
}

OCRAsyncQueue::~OCRAsyncQueue() {
  cancelAll();
  workers_.clear();
  queue_.sync([] {});
  stream_.close();
}

void OCRAsyncQueue::enqueue(const QString& id, Work actions) {
  queue_.sync([&] {
    if (static_cast<qint64>(executingTasks_.size()) >= maximumConcurrentTasks_) {
      taskRecords_.push_back({id, std::move(actions)});
    } else {
      start({id, std::move(actions)});
    }
    stream_.send(OCRAsyncQueueMessage::taskCountChanged(countLocked()));
  });
}

void OCRAsyncQueue::cancelAll() {
  queue_.sync([&] {
    taskRecords_.clear();
    for (auto& [id, task] : executingTasks_) task.cancellation->cancel();
    stream_.send(OCRAsyncQueueMessage::taskCountChanged(static_cast<int>(executingTasks_.size())));
  });
}

int OCRAsyncQueue::taskCount() {
  int count = 0;
  queue_.sync([&] { count = countLocked(); });
  return count;
}

void OCRAsyncQueue::start(TaskRecord record) {
  size_t worker = 0;
  while (worker < workerBusy_.size() && workerBusy_[worker]) ++worker;
  if (worker == workerBusy_.size()) return;  // cannot happen: the limit is checked first
  workerBusy_[worker] = true;
  auto cancellation = std::make_shared<OCRCancellation>();
  executingTasks_.insert({record.id, RunningTask{cancellation, worker}});
  workers_[worker]->async([this, id = record.id, actions = std::move(record.actions), cancellation] {
    if (idlePriority_) setCurrentThreadIdlePriority();
    if (actions) actions(*cancellation);
    queue_.async([this, id, cancellation] {
      updateTaskState(id, cancellation, cancellation->isCancelled() ? TaskState::cancelled : TaskState::finished);
    });
  });
}

void OCRAsyncQueue::updateTaskState(const QString& id, const std::shared_ptr<OCRCancellation>& cancellation,
                                    TaskState state) {
  const auto [first, last] = executingTasks_.equal_range(id);
  for (auto it = first; it != last; ++it) {
    if (it->second.cancellation == cancellation) {
      workerBusy_[it->second.worker] = false;
      executingTasks_.erase(it);
      break;
    }
  }
  if (state == TaskState::finished) stream_.send(OCRAsyncQueueMessage::taskCompleted(id));
  dequeue();
  stream_.send(OCRAsyncQueueMessage::taskCountChanged(countLocked()));
}

void OCRAsyncQueue::dequeue() {
  if (static_cast<qint64>(executingTasks_.size()) >= maximumConcurrentTasks_ || taskRecords_.empty()) return;
  TaskRecord record = std::move(taskRecords_.front());
  taskRecords_.pop_front();
  start(std::move(record));
}

}  // namespace kelvo
