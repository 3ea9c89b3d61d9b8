#pragma once

#include "platform/container/container.h"

#include <memory>

namespace kelvo {

class DirectoriesService;
class ScreenCapturesManager;

// Moves the recordings left in the internal "videos" folder into the capture
// library. Container key `copyRestoredFilesService`.
class CopyRestoredFilesService {
 public:
  virtual ~CopyRestoredFilesService() = default;

  // Main thread. Every entry of "videos" whose name ends, in any case, in
  // ".mp4" or ".mov" is moved into the user files folder under a free name
  // with its modification date stamped; a file that cannot be moved stays
  // for the next run. A missing internal folder is logged and recorded, a
  // "videos" folder that cannot be listed is logged.
  virtual void restoreFiles() = 0;
};

class CopyRestoredFilesManager final : public CopyRestoredFilesService {
 public:
  // Takes `directoriesService` from `container` lazily.
  explicit CopyRestoredFilesManager(std::shared_ptr<ScreenCapturesManager> screenCaptureManager,
                                    Container& container = Container::shared());

  void restoreFiles() override;

 private:
  LazyInjected<DirectoriesService> directoriesService_;
  std::shared_ptr<ScreenCapturesManager> screenCaptureManager_;
};

}  // namespace kelvo
