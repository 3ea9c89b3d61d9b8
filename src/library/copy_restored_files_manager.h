#pragma once

#include "core/copy_restored_files_service.h"
#include "platform/container/container.h"

#include <memory>

namespace kelvo {

class DirectoriesService;
class ScreenCapturesManager;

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
