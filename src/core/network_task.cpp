/*
 * Keeps the executing and finished flags of a queue operation and reports each store to an
 * observer. Starting sets the first flag unless the operation is running or over; setting the
 * second also ends the operation for its queue.
 */
#include "core/network_task.h"

#include "core/api_service.h"
#include "platform/logging/log.h"

#include <mutex>

namespace kelvo {

NetworkTask::NetworkTask(std::shared_ptr<APIService> apiService) : apiService_(std::move(apiService)) {}

bool NetworkTask::isExecuting() const {
  std::lock_guard guard(isExecutingLock_);
  return isExecuting_;
}

bool NetworkTask::isFinished() const {
  std::lock_guard guard(isFinishedLock_);
  return isFinished_;
}

void NetworkTask::announce(const QString& key, bool didChange) const {
  if (flagObserver_) flagObserver_(key, didChange);
}

void NetworkTask::setExecuting(bool executing) {
  const QString key = QStringLiteral("isExecuting");
  announce(key, false);
  {
    std::lock_guard guard(isExecutingLock_);
    isExecuting_ = executing;
  }
  // Both announcements are made outside the lock, so the observer can read the flag itself: the
  // old value before the store, the new one here.
  announce(key, true);
}

void NetworkTask::setFinished(bool finished) {
  if (isFinished() == finished) return;
  const QString key = QStringLiteral("isFinished");
  announce(key, false);
  {
    std::lock_guard guard(isFinishedLock_);
    isFinished_ = finished;
  }
  announce(key, true);
  // The queue lets the operation go once it has finished.
  if (finished) finish();
}

void NetworkTask::begin() {
  if (isExecuting()) {
    Log::debug(QStringLiteral("Can't start the task that is already being executing."));
    return;
  }
  if (isFinished()) {
    Log::debug(QStringLiteral("Can't start the task that has already finished."));
    return;
  }
  setExecuting(true);
}

void DeleteTask::begin() {
  NetworkTask::begin();
  // The locked pointer keeps the delegate alive during the call; a delegate already released is
  // skipped.
  if (auto target = delegate()) target->deleteTaskDidStart(*this);
}

}  // namespace kelvo
