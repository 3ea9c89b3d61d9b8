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

OCRAsyncQueue::OCRAsyncQueue(qint64 maximumConcurrentTasks, const QString& label, bool lowPriority)
    : OCRAsyncQueue([policy = OCRWorkerPolicy{maximumConcurrentTasks, lowPriority}] { return policy; }, label) {}

OCRAsyncQueue::OCRAsyncQueue(Policy policy, const QString& label)
    : policy_(std::move(policy)), label_(label), queue_(label), engineLoads_(label + QStringLiteral(".loads")) {
  // Its thread starts here, at the priority of the thread making the queue,
  // not at that of the first (low-priority) worker that needs it.
  engineLoads_.async([] {});
}

OCRAsyncQueue::~OCRAsyncQueue() {
  cancelAll();
  std::vector<Worker> workers;
  queue_.sync([&] {
    stopping_ = true;
    workers = std::move(workers_);
  });
  // Joins the workers; their last reports are then on the queue.
  workers.clear();
  endingWorkers_.joinAll();
  queue_.sync([] {});
  stream_.close();
}

OCRWorkerPolicy OCRAsyncQueue::currentPolicy() const {
  OCRWorkerPolicy policy = policy_ ? policy_() : OCRWorkerPolicy{};
  policy.maximumConcurrentTasks = std::max<qint64>(1, policy.maximumConcurrentTasks);
  return policy;
}

void OCRAsyncQueue::enqueue(const QString& id, Work actions) {
  queue_.sync([&] {
    taskRecords_.push_back({id, std::move(actions)});
    dequeue();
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

int OCRAsyncQueue::workerCount() {
  int count = 0;
  queue_.sync([&] { count = static_cast<int>(workers_.size()); });
  return count;
}

void OCRAsyncQueue::start(TaskRecord record, bool lowPriority) {
  size_t worker = 0;
  while (worker < workers_.size() && (workers_[worker].busy || workers_[worker].lowPriority != lowPriority)) ++worker;
  if (worker == workers_.size()) {
    workers_.push_back({std::make_unique<DispatchQueue>(label_ + QStringLiteral(".worker%1").arg(worker),
                                                        lowPriority ? QoS::background : QoS::defaultQoS),
                        lowPriority, false});
  }
  workers_[worker].busy = true;
  auto cancellation = std::make_shared<OCRCancellation>();
  executingTasks_.insert({record.id, RunningTask{cancellation, worker}});
  workers_[worker].queue->async([this, id = record.id, actions = std::move(record.actions), cancellation] {
    {
      // cancelAll() (and so the end of the queue) stops the recognition
      // under way, not only the work's next step.
      const OcrCancellationScope scope([cancellation] { return cancellation->isCancelled(); });
      const OcrEngineLoadScope loads(engineLoads_);
      if (actions) actions(*cancellation);
    }
    queue_.async([this, id, cancellation] {
      updateTaskState(id, cancellation, cancellation->isCancelled() ? TaskState::cancelled : TaskState::finished);
    });
  });
}

void OCRAsyncQueue::updateTaskState(const QString& id, const std::shared_ptr<OCRCancellation>& cancellation,
                                    TaskState state) {
  std::optional<size_t> worker;
  const auto [first, last] = executingTasks_.equal_range(id);
  for (auto it = first; it != last; ++it) {
    if (it->second.cancellation == cancellation) {
      if (it->second.worker < workers_.size()) {
        worker = it->second.worker;
        workers_[*worker].busy = false;
      }
      executingTasks_.erase(it);
      break;
    }
  }
  if (state == TaskState::finished) stream_.send(OCRAsyncQueueMessage::taskCompleted(id));
  dequeue();
  if (countLocked() == 0 && worker) keepOnlyWorker(*worker);
  stream_.send(OCRAsyncQueueMessage::taskCountChanged(countLocked()));
}

void OCRAsyncQueue::keepOnlyWorker(size_t index) {
  if (workers_.size() <= 1 || index >= workers_.size()) return;
  Worker kept = std::move(workers_[index]);
  // The others have no work left. Each ends on a thread of its own, all at
  // once: an ending worker frees its engine, some tens of milliseconds,
  // which one after another on this queue would hold up every caller
  // waiting on it for the length of a burst's teardown.
  for (size_t other = 0; other < workers_.size(); ++other) {
    if (other != index) endingWorkers_.retire(std::move(workers_[other].queue));
  }
  workers_.clear();
  workers_.push_back(std::move(kept));
}

void OCRAsyncQueue::dequeue() {
  if (stopping_ || taskRecords_.empty()) return;
  const OCRWorkerPolicy policy = currentPolicy();
  while (!taskRecords_.empty() && static_cast<qint64>(executingTasks_.size()) < policy.maximumConcurrentTasks) {
    TaskRecord record = std::move(taskRecords_.front());
    taskRecords_.pop_front();
    start(std::move(record), policy.lowPriority);
  }
}

}  // namespace kelvo
