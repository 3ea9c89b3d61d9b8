#include "cloud/upload_queue.h"

#include "platform/dispatch/main_queue.h"

#include <limits>

namespace kelvo {

UploadQueue::UploadQueue() : operationQueue_(std::make_unique<OperationQueue>(QStringLiteral("com.kelvo.uploadQueue"))) {
  operationQueue_->setMaxConcurrentOperationCount(std::numeric_limits<int>::max());
}

// Its owner may end inside one of its operations, which held it last.
UploadQueue::~UploadQueue() { letGoOfQueue(std::move(operationQueue_)); }

}  // namespace kelvo
