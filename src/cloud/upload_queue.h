#pragma once

#include "core/network_task.h"
#include "platform/dispatch/operation_queue.h"

#include <memory>

namespace kelvo {

// The one queue of upload and delete operations: no limit on how many run
// at once. Callers set an operation's delegate and add it to
// operationQueue(); the queue starts each operation at most once, and one
// cancelled before it started never sends anything.
class UploadQueue final : public UploadQueueService {
 public:
  UploadQueue();
  ~UploadQueue() override;
  OperationQueue& operationQueue() override { return *operationQueue_; }

 private:
  std::unique_ptr<OperationQueue> operationQueue_;
};

}  // namespace kelvo
