#pragma once

#include "platform/reactive/any_publisher.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvo {

class DispatchQueue;

// A unit of work for an OperationQueue.
//
// A synchronous operation overrides main(); it is finished when main()
// returns. An asynchronous one returns true from isAsynchronous(), starts its
// work in begin() and calls finish() when done, from any thread; until then
// it is executing and keeps its place in the queue's concurrency limit.
//
// cancel() sets a flag. An operation waiting in a queue then finishes at
// once without running (its completion block runs on the cancelling thread);
// a running one reads isCancelled() (or overrides cancel(), calling
// Operation::cancel()) and still finishes as usual.
//
// The queue lets go of an operation when it finishes; an asynchronous
// operation whose callbacks still touch it after finish() keeps itself alive
// with shared_from_this().
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation() = default;
  virtual ~Operation() = default;

  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  virtual bool isAsynchronous() const { return false; }

  bool isExecuting() const { return state_ == State::executing; }
  bool isFinished() const { return state_ == State::finished; }
  bool isCancelled() const { return cancelled_; }

  virtual void cancel();

  // Runs once, after isFinished() turns true, on the thread that finished
  // the operation. Set it before the operation starts.
  void setCompletionBlock(std::function<void()> block);

  // Runs the operation on the calling thread; a queue calls this on one of
  // its threads. Does nothing once the operation has started.
  void start();

  void waitUntilFinished() const;

 protected:
  // The work of a synchronous operation.
  virtual void main() {}
  // Starts the work of an asynchronous operation. By default runs main()
  // and finishes.
  virtual void begin();
  // Marks the operation finished, runs the completion block and frees its
  // place in the queue. Only the first call counts.
  void finish();

 private:
  friend class OperationQueue;
  enum class State { ready, executing, finished };
  using Hook = std::function<void(Operation&)>;

  mutable std::mutex mutex_;
  mutable std::condition_variable finishedCondition_;
  std::atomic<State> state_{State::ready};
  std::atomic<bool> cancelled_{false};
  bool started_ = false;
  bool enqueued_ = false;
  std::function<void()> completionBlock_;
  Hook finishedHook_;
  Hook cancelHook_;
};

// A synchronous operation that runs a block.
class BlockOperation : public Operation {
 public:
  explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

 protected:
  void main() override {
    if (block_) block_();
  }

 private:
  std::function<void()> block_;
};

// Runs operations on threads of its own, in the order they were added, at
// most maxConcurrentOperationCount() at a time. An operation that throws is
// logged as an error and counts as finished.
//
// The operation count (added and not finished) is published on a private
// serial thread of the queue, every change in order.
//
// The destructor cancels the operations that have not started (they finish
// without running) and waits for the executing ones, including asynchronous
// ones, to finish. Neither the destructor nor waitUntilAllOperationsAreFinished()
// may be called from the queue's own operations.
class OperationQueue {
 public:
  // With no explicit limit the queue runs as many operations at a time as
  // the machine has cores (at least 2).
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;

  explicit OperationQueue(QString name = {});
  // Waiting operations finish without running; running ones are cancelled
  // and waited for. Destroyed on the main thread, it delivers meanwhile
  // what their cancellation posts there (the abort of a network reply):
  // the program's event loop has ended when it goes.
  ~OperationQueue();

  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  QString name() const;
  // Whether the caller is one of this queue's workers (runs one of its
  // operations).
  bool isCurrent() const;

  // A value below 1 restores the default. Lowering it lets executing
  // operations finish; no new one starts until the count is below it.
  void setMaxConcurrentOperationCount(int count);
  int maxConcurrentOperationCount() const;

  // An operation already added to a queue, or started, is refused with an
  // error line.
  void addOperation(std::shared_ptr<Operation> operation);
  std::shared_ptr<Operation> addOperation(std::function<void()> block);

  int operationCount() const;
  // The unfinished operations, in the order they were added.
  std::vector<std::shared_ptr<Operation>> operations() const;

  void cancelAllOperations();
  // Returns when every operation added so far, and any added meanwhile, has
  // finished and run its completion block. A suspended queue with waiting
  // operations never gets there.
  void waitUntilAllOperationsAreFinished() const;

  // A suspended queue starts no operation; executing ones go on.
  void setSuspended(bool suspended);
  bool isSuspended() const;

  // Current operation count first, then every change.
  AnyPublisher<int> operationCountPublisher() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  std::unique_ptr<DispatchQueue> countQueue_;
};

}  // namespace kelvo
