#include "cloud/upload_queue.h"

#include <limits>

namespace kelvo {

UploadQueue::UploadQueue() : operationQueue_(QStringLiteral("com.kelvo.uploadQueue")) {
  operationQueue_.setMaxConcurrentOperationCount(std::numeric_limits<int>::max());
}

}  // namespace kelvo
