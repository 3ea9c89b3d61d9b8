#pragma once

#include "core/copy_restored_files_service.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QString>

#include <memory>

namespace kelvo {

class DirectoriesService;
class ScreenCapturesManager;

// Restores the recordings left in "videos" that open as movies; one that
// does not open (nothing of it was written, or its file is damaged) is put
// aside into the subfolder `unplayableFolderName`, where it is neither
// listed nor tried again, and the log says so. A file a recorder has open
// (OpenRecordings) is no left-over: it is neither judged nor moved.
class CopyRestoredFilesManager final : public CopyRestoredFilesService {
 public:
  static constexpr const char* unplayableFolderName = "Unplayable";

  // Takes `directoriesService` from `container` lazily.
  explicit CopyRestoredFilesManager(std::shared_ptr<ScreenCapturesManager> screenCaptureManager,
                                    Container& container = Container::shared());

  // Returns at once: the movies are listed and opened on a queue of the
  // manager's own, then moved into the library on the main thread.
  void restoreFiles() override;

 private:
  static void keepAside(const QString& videos, const QString& name, const QString& why);

  DispatchQueue queue_{QStringLiteral("com.tessmarkworks.CopyRestoredFilesManager")};
  LazyInjected<DirectoriesService> directoriesService_;
  std::shared_ptr<ScreenCapturesManager> screenCaptureManager_;
};

}  // namespace kelvo
