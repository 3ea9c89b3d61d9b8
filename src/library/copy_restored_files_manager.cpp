#include "library/copy_restored_files_manager.h"

#include "core/directories_manager.h"
#include "core/service_keys.h"
#include "core/screen_capture_store_service.h"
#include "library/screen_captures_manager.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace kelvo {

CopyRestoredFilesManager::CopyRestoredFilesManager(std::shared_ptr<ScreenCapturesManager> screenCaptureManager,
                                                   Container& container)
    : directoriesService_(service_keys::directoriesService, container),
      screenCaptureManager_(std::move(screenCaptureManager)) {}

void CopyRestoredFilesManager::restoreFiles() {
  const DirectoryResult internal = directoriesService_->appDirectory();
  if (!internal) {
    const QString description = internal.error()->localizedDescription();
    Log::error(QStringLiteral("Can't get videos directory to restore videos. Error: %1").arg(description));
    CrashReporter::recordError(QStringLiteral("CopyRestoredFilesManager"), 0, description);
    return;
  }
  const QString videos = QDir(internal.path()).filePath(QStringLiteral("videos"));

  DIR* dir = ::opendir(QFile::encodeName(videos).constData());
  if (!dir) {
    Log::error(QStringLiteral("Failed to enumerate directory to restore videos. Error: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  QStringList names;
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    const QString lower = name.toLower();
    if (lower.endsWith(QStringLiteral(".mp4")) || lower.endsWith(QStringLiteral(".mov"))) names.append(name);
  }
  ::closedir(dir);

  const auto store = screenCaptureManager_->store();
  for (const QString& name : names) {
    // A file that cannot be moved now is tried again at the next launch.
    store->moveItemToStore(QUrl::fromLocalFile(QDir(videos).filePath(name)));
  }
}

}  // namespace kelvo
