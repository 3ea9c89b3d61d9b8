/*
 * Runs operations on a growing set of worker threads, under a limit on how many may run together.
 * addOperation() puts an operation into pending and operations and gives it two hooks back to the
 * Core; a worker takes it from pending, marks it in running and calls start(). finish() then runs
 * the completion block and the finished hook, through which operationFinished() frees the place,
 * publishes the new count and lets further operations start. Core's mutex guards the lists and
 * counters, an operation's own mutex its state; hooks, main() and completion blocks run with
 * neither held.
 */
#include "platform/dispatch/operation_queue.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/reactive/current_value_subject.h"

#include <QCoreApplication>

#include <pthread.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <thread>
#include <unordered_set>

namespace kelvo {
namespace {

void logThrown(const char* where, const std::exception* exception) {
  const QString what = exception ? QString::fromUtf8(exception->what()) : QStringLiteral("an unknown exception");
  Log::error(QStringLiteral("Operation %1 threw: %2").arg(QLatin1String(where), what));
}

int defaultConcurrency() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency())); }

QByteArray threadName(const QString& name) {
  const QString base = name.isEmpty() ? QStringLiteral("OperationQueue") : name;
  QString tail = base.right(15);
  QByteArray bytes = tail.toUtf8();
  while (bytes.size() > 15) {
    tail.remove(0, 1);
    bytes = tail.toUtf8();
  }
  return bytes;
}

}  // namespace

// Operation

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  if (state_ != State::finished) completionBlock_ = std::move(block);
}

// Sets the flag, which a started operation has to notice by itself. One that waits in a queue is
// pulled out through the hook, which calls start() and so finish(); the hook is called after the
// lock is released because both take mutex_ again.
void Operation::cancel() {
  Hook hook;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::finished || cancelled_) return;
    cancelled_ = true;
    if (!started_) hook = cancelHook_;
  }
  if (hook) hook(*this);
}

void Operation::start() {
  bool skip;
  {
    std::lock_guard lock(mutex_);
    // A worker, the cancel hook and the queue's destructor can all get here for the same
    // operation; the first call wins and the later ones return.
    if (started_ || state_ == State::finished) return;
    started_ = true;
    // Cancelled before its start, the operation goes straight to finished: main() does not run,
    // but the completion block does.
    skip = cancelled_;
    if (!skip) state_ = State::executing;
  }
  if (skip) {
    finish();
    return;
  }
  if (isAsynchronous()) {
    try {
      // begin() may return with the operation still executing. It then keeps its place in running
      // until finish() is called, though the worker is free again. If begin() throws, finish() is
      // called here, which does nothing when the operation had already finished.
      begin();
    } catch (const std::exception& exception) {
      logThrown("begin", &exception);
      finish();
    } catch (...) {
      logThrown("begin", nullptr);
      finish();
    }
    return;
  }
  try {
    main();
  } catch (const std::exception& exception) {
    logThrown("main", &exception);
  } catch (...) {
    logThrown("main", nullptr);
  }
  finish();
}

void Operation::begin() {
  main();
  finish();
}

void Operation::finish() {
  // The queue's reference may be the last one; stay alive until done here.
  const auto self = weak_from_this().lock();
  std::function<void()> completion;
  Hook hook;
  {
    std::lock_guard lock(mutex_);
    // Makes a second call harmless, so the completion block and the hook run at most once.
    if (state_ == State::finished) return;
    state_ = State::finished;
    completion = std::move(completionBlock_);
    hook = std::move(finishedHook_);
    cancelHook_ = nullptr;
    // Waiters can wake before the completion block has run. The queue counts the operation until
    // the hook below, so waitUntilAllOperationsAreFinished() returns after the completion block.
    finishedCondition_.notify_all();
  }
  if (completion) {
    try {
      completion();
    } catch (const std::exception& exception) {
      logThrown("completion block", &exception);
    } catch (...) {
      logThrown("completion block", nullptr);
    }
  }
  if (hook) hook(*this);
}

void Operation::waitUntilFinished() const {
  std::unique_lock lock(mutex_);
  finishedCondition_.wait(lock, [this] { return state_ == State::finished; });
}

// OperationQueue

struct OperationQueue::Core {
  explicit Core(QString queueName) : name(std::move(queueName)) {}

  int effectiveMaxLocked() const { return maxCount > 0 ? maxCount : defaultConcurrency(); }

  bool canStartLocked() const {
    return !suspended && !pending.empty() && static_cast<int>(running.size()) < effectiveMaxLocked();
  }

  // Wakes or adds enough workers for the operations that may start now.
  void scheduleLocked() {
    if (stopping || !canStartLocked()) return;
    // With a limit of 4, 1 operation running, 5 pending and 1 idle worker, free is 3, wanted 3 and
    // missing 2, so two threads are added. Workers still starting count as available; otherwise a
    // burst of additions would create several threads for the same operation.
    const int free = effectiveMaxLocked() - static_cast<int>(running.size());
    const int wanted = std::min(static_cast<int>(pending.size()), free);
    int missing = wanted - idleWorkers - startingWorkers;
    while (missing-- > 0 && static_cast<int>(workers.size()) < effectiveMaxLocked()) {
      ++startingWorkers;
      workers.emplace_back([this] { work(); });
    }
    changed.notify_all();
  }

  // Called with the lock held whenever the operation list changed.
  void publishCountLocked() {
    const int count = static_cast<int>(operations.size());
    if (count == lastPublishedCount) return;
    lastPublishedCount = count;
    // Queued under the lock so that counts are sent in the order of the changes, but sent without
    // it so that a subscriber may call the queue.
    countQueue->async([this, count] { countSubject.send(count); });
  }

  void work() {
    pthread_setname_np(pthread_self(), threadName(name).constData());
    std::unique_lock lock(mutex);
    --startingWorkers;
    currentWorker = this;
    for (;;) {
      ++idleWorkers;
      changed.wait(lock, [this] { return stopping || canStartLocked(); });
      --idleWorkers;
      if (stopping) break;
      std::shared_ptr<Operation> operation = std::move(pending.front());
      pending.pop_front();
      running.insert(operation.get());
      ++busyWorkers;
      lock.unlock();
      operation->start();
      operation.reset();
      lock.lock();
      --busyWorkers;
      if (busyWorkers == 0) allFinished.notify_all();
    }
    currentWorker = nullptr;
  }

  void operationFinished(Operation& operation) {
    std::vector<std::shared_ptr<Operation>> released;  // dropped outside the lock
    // Declared after released, so the lock is given up first and the references are dropped after
    // it.
    std::lock_guard lock(mutex);
    running.erase(&operation);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->get() == &operation) {
        released.push_back(std::move(*it));
        pending.erase(it);
        break;
      }
    }
    for (auto it = operations.begin(); it != operations.end(); ++it) {
      if (it->get() == &operation) {
        released.push_back(std::move(*it));
        operations.erase(it);
        break;
      }
    }
    publishCountLocked();
    if (operations.empty()) allFinished.notify_all();
    scheduleLocked();
  }

  // A waiting operation was cancelled: it finishes now, without running.
  void operationCancelled(Operation& operation) {
    std::shared_ptr<Operation> found;
    {
      std::lock_guard lock(mutex);
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->get() == &operation) {
          found = std::move(*it);
          pending.erase(it);
          break;
        }
      }
    }
    // Started without the lock, since finishing comes back through operationFinished(). Not found
    // can mean that a worker has already taken the operation, whose start() then sees the flag, or
    // that addOperation() has yet to insert it.
    if (found) found->start();
  }

  static thread_local const Core* currentWorker;

  const QString name;
  mutable std::mutex mutex;
  std::condition_variable changed;
  mutable std::condition_variable allFinished;
  std::deque<std::shared_ptr<Operation>> pending;
  std::vector<std::shared_ptr<Operation>> operations;
  std::unordered_set<const Operation*> running;
  int maxCount = kDefaultMaxConcurrentOperationCount;
  bool suspended = false;
  bool stopping = false;
  int idleWorkers = 0;
  int startingWorkers = 0;
  int busyWorkers = 0;  // inside an operation's start()
  std::vector<std::thread> workers;
  int lastPublishedCount = 0;
  CurrentValueSubject<int> countSubject{0};
  // Owned by the OperationQueue, which outlives every change of the count.
  DispatchQueue* countQueue = nullptr;
};

thread_local const OperationQueue::Core* OperationQueue::Core::currentWorker = nullptr;

OperationQueue::OperationQueue(QString name)
    : core_(std::make_shared<Core>(std::move(name))),
      countQueue_(std::make_unique<DispatchQueue>(QStringLiteral("%1.operationCount").arg(
          core_->name.isEmpty() ? QStringLiteral("OperationQueue") : core_->name))) {
  core_->countQueue = countQueue_.get();
}

OperationQueue::~OperationQueue() {
  if (Core::currentWorker == core_.get()) {
    fatalError(QStringLiteral("Operation queue \"%1\" destroyed by one of its operations").arg(core_->name));
  }
  std::deque<std::shared_ptr<Operation>> waiting;
  {
    std::lock_guard lock(core_->mutex);
    // Once out of pending, these are not found by the cancel hook, so start() is called below to
    // finish them without running.
    waiting.swap(core_->pending);
  }
  for (const auto& operation : waiting) {
    operation->cancel();
    operation->start();
  }
  waiting.clear();
  std::vector<std::shared_ptr<Operation>> running;
  {
    std::lock_guard lock(core_->mutex);
    running = core_->operations;
  }
  for (const auto& operation : running) operation->cancel();
  running.clear();
  {
    std::unique_lock lock(core_->mutex);
    const bool onMainThread = MainQueue::isMainThread();
    // Once the program's end has closed the main queue, an asynchronous
    // operation that finishes through it never will: cancelled above, it
    // is dropped once no worker runs anything.
    const auto done = [this, onMainThread] {
      return core_->operations.empty() || (onMainThread && MainQueue::isClosed() && core_->busyWorkers == 0);
    };
    // On the main thread the wait is cut into 10 ms slices: an operation may need a block posted
    // to this very thread before it can finish, and without delivering events here both would wait
    // for ever. The lock is released meanwhile, as such a block may finish an operation.
    while (!core_->allFinished.wait_for(lock, std::chrono::milliseconds(10), done)) {
      if (!onMainThread) continue;
      lock.unlock();
      QCoreApplication::sendPostedEvents();
      lock.lock();
    }
    // Set under the lock so that no worker misses it between its test and its wait. The joins
    // follow after unlocking, because workers need the lock to leave.
    core_->stopping = true;
  }
  core_->changed.notify_all();
  for (auto& worker : core_->workers) worker.join();
  // countQueue_ goes next and delivers the counts still queued.
}

QString OperationQueue::name() const { return core_->name; }

bool OperationQueue::isCurrent() const { return Core::currentWorker == core_.get(); }

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::lock_guard lock(core_->mutex);
  // Lowering the limit stops nothing that runs: going from 4 to 2 with 3 running, the next
  // operation starts when 2 have finished.
  core_->maxCount = count > 0 ? count : kDefaultMaxConcurrentOperationCount;
  core_->scheduleLocked();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->maxCount;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation) return;
  {
    std::lock_guard lock(operation->mutex_);
    if (operation->enqueued_ || operation->started_ || operation->state_ == Operation::State::finished) {
      Log::error(QStringLiteral("Operation queue \"%1\": an operation already queued or started was added").arg(core_->name));
      return;
    }
    operation->enqueued_ = true;
    // Weak, because the Core holds the operation and a strong hook would close a cycle; an
    // operation kept by its caller may also outlive the queue.
    std::weak_ptr<Core> weak = core_;
    operation->finishedHook_ = [weak](Operation& finished) {
      if (auto core = weak.lock()) core->operationFinished(finished);
    };
    // A cancel that comes before the insertion below finds nothing in pending; the check at the
    // end of this method then finishes the operation.
    operation->cancelHook_ = [weak](Operation& cancelled) {
      if (auto core = weak.lock()) core->operationCancelled(cancelled);
    };
  }
  {
    std::lock_guard lock(core_->mutex);
    core_->pending.push_back(operation);
    core_->operations.push_back(operation);
    core_->publishCountLocked();
    core_->scheduleLocked();
  }
  // Cancelled before it was added: it need not wait for a free place.
  if (operation->isCancelled()) core_->operationCancelled(*operation);
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block) {
  auto operation = std::make_shared<BlockOperation>(std::move(block));
  addOperation(std::static_pointer_cast<Operation>(operation));
  return operation;
}

int OperationQueue::operationCount() const {
  std::lock_guard lock(core_->mutex);
  return static_cast<int>(core_->operations.size());
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(core_->mutex);
  return core_->operations;
}

void OperationQueue::cancelAllOperations() {
  for (const auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() const {
  // The calling operation stays in the list until it finishes, so the wait would not end.
  if (Core::currentWorker == core_.get()) {
    Log::fault(QStringLiteral("Operation queue \"%1\": an operation waited for its own queue").arg(core_->name));
    return;
  }
  std::unique_lock lock(core_->mutex);
  // A suspended queue with waiting operations keeps the caller here until they are resumed or
  // cancelled.
  core_->allFinished.wait(lock, [this] { return core_->operations.empty(); });
}

void OperationQueue::setSuspended(bool suspended) {
  std::lock_guard lock(core_->mutex);
  // Running operations go on; resuming wakes or adds workers for the waiting ones.
  core_->suspended = suspended;
  core_->scheduleLocked();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(core_->mutex);
  return core_->suspended;
}

// Counts are sent from the count queue's thread, so they can trail operationCount().
AnyPublisher<int> OperationQueue::operationCountPublisher() const { return core_->countSubject.eraseToAnyPublisher(); }

}  // namespace kelvo
