#pragma once

#include "core/localized_error.h"
#include "core/screen_capture.h"
#include "core/spin_lock.h"
#include "platform/dispatch/operation_queue.h"

#include <QString>

#include <functional>
#include <memory>

namespace kelvo {

class APIService;
class NetworkTask;

// The callbacks of upload operations (the share service implements them).
// uploadTaskDidStart comes on the queue's thread, the others on the main
// thread or the operation's own thread, as each operation says.
class UploadTaskDelegate {
 public:
  virtual ~UploadTaskDelegate() = default;
  virtual void uploadTaskDidStart(NetworkTask& /*task*/) {}
  // `progress` lies in [0, 1].
  virtual void uploadTaskProgressDidChange(NetworkTask& /*task*/, double /*progress*/) {}
  virtual void uploadTaskDidComplete(NetworkTask& /*task*/, qint64 /*fileSize*/, qint64 /*milliseconds*/) {}
  virtual void uploadTaskDidFail(NetworkTask& /*task*/, qint64 /*fileSize*/, const ErrorRef& /*error*/,
                                 qint64 /*milliseconds*/) {}
  virtual void uploadTaskDidCancel(NetworkTask& /*task*/) {}
};

// The callbacks of delete operations.
class DeleteTaskDelegate {
 public:
  virtual ~DeleteTaskDelegate() = default;
  virtual void deleteTaskDidStart(NetworkTask& /*task*/) {}
  // Only after every remote file was deleted.
  virtual void deleteTaskDidComplete(NetworkTask& /*task*/) {}
};

// An upload or delete operation of the upload queue: an asynchronous
// operation with executing and finished flags of its own, each behind its
// own lock. A concrete operation's begin() calls NetworkTask::begin() first
// and ends its run with setExecuting(false) then setFinished(true), which
// also frees its place in the queue.
class NetworkTask : public Operation {
 public:
  // Told of each change of the flags: "isExecuting" or "isFinished", once
  // before (`didChange` false) and once after the store.
  using FlagObserver = std::function<void(const QString& key, bool didChange)>;

  explicit NetworkTask(std::shared_ptr<APIService> apiService);

  bool isAsynchronous() const final { return true; }
  bool isExecuting() const;
  bool isFinished() const;

  // Announces and stores the value every time, even when it is unchanged.
  void setExecuting(bool executing);
  // Does nothing when the value is unchanged: an end is announced once.
  void setFinished(bool finished);

  void setFlagObserver(FlagObserver observer) { flagObserver_ = std::move(observer); }

  const std::shared_ptr<APIService>& apiService() const { return apiService_; }

 protected:
  // Refuses (with a debug line) an operation that is executing or finished;
  // otherwise sets executing.
  void begin() override;

 private:
  void announce(const QString& key, bool didChange) const;

  std::shared_ptr<APIService> apiService_;
  mutable SpinLock isExecutingLock_;
  mutable SpinLock isFinishedLock_;
  bool isExecuting_ = false;
  bool isFinished_ = false;
  FlagObserver flagObserver_;
};

// The base of the delete operations. They can't be cancelled: cancel() does
// nothing and they always run to their end.
class DeleteTask : public NetworkTask {
 public:
  using NetworkTask::NetworkTask;

  void setDelegate(std::weak_ptr<DeleteTaskDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<DeleteTaskDelegate> delegate() const { return delegate_.lock(); }

  void cancel() override {}

 protected:
  // Sets executing and tells the delegate deleteTaskDidStart.
  void begin() override;

 private:
  std::weak_ptr<DeleteTaskDelegate> delegate_;
};

// An operation that works on one capture item; the share service finds an
// item's operation through it and cancels it.
class ScreenCaptureTask {
 public:
  virtual ~ScreenCaptureTask() = default;
  virtual ScreenCapturePtr screenCapture() const = 0;
  // Exactly the operation's own cancel.
  virtual void cancelTask() = 0;
};

// The queue every upload and delete operation runs on. Callers set the
// operation's delegate, then add it to operationQueue().
class UploadQueueService {
 public:
  virtual ~UploadQueueService() = default;
  virtual OperationQueue& operationQueue() = 0;
};

}  // namespace kelvo
