#include "library/copy_restored_files_manager.h"

#include "core/capture_files.h"
#include "core/directories_manager.h"
#include "core/open_recordings.h"
#include "core/service_keys.h"
#include "core/screen_capture_store_service.h"
#include "library/screen_captures_manager.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/media/movie_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
  const auto store = screenCaptureManager_->store();
  // Listing and opening the movies is disk work: off the main thread. The
  // moves into the library run on the main thread afterwards.
  queue_.async([videos, store] {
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

    // A recording started meanwhile writes into the same folder: the file a
    // recorder has open is not left over, however little of it is written.
    OpenRecordings& recordings = OpenRecordings::shared();
    QList<QUrl> playable;
    for (const QString& name : names) {
      const QString path = QDir(videos).filePath(name);
      if (recordings.isOpen(path)) continue;
      QString why;
      if (isPlayableMovie(path, &why)) {
        playable.append(QUrl::fromLocalFile(path));
      } else {
        recordings.unlessOpen(path, [&] { keepAside(videos, name, why); });
      }
    }
    if (playable.isEmpty()) return;
    MainQueue::async([store, playable] {
      // A file that cannot be moved now is tried again at the next launch.
      for (const QUrl& url : playable) {
        OpenRecordings::shared().unlessOpen(url.toLocalFile(), [&] { store->moveItemToStore(url); });
      }
    });
  });
}

void CopyRestoredFilesManager::keepAside(const QString& videos, const QString& name, const QString& why) {
  const QString aside = QDir(videos).filePath(QString::fromLatin1(unplayableFolderName));
  const QString source = QDir(videos).filePath(name);
  std::optional<ScreenCaptureStoreError> error = CaptureFiles::makePath(aside);
  QString target = QDir(aside).filePath(name);
  if (!error) {
    // A free name: an earlier movie of the same name may be there already.
    for (int tries = 0; tries < 1000; ++tries) {
      error = CaptureFiles::moveExclusive(source, target);
      if (!error || error->code != ScreenCaptureStoreError::Code::fileExists) break;
      target = QDir(aside).filePath(CaptureFiles::nextFreeName(QFileInfo(target).fileName()));
    }
  }
  if (error) {
    Log::error(QStringLiteral("The recording %1 does not open as a movie (%2) and is not restored; it can't be put "
                              "aside: %3")
                   .arg(source, why, error->localizedDescription()));
    return;
  }
  Log::error(QStringLiteral("The recording %1 does not open as a movie (%2) and is not restored; it is kept in %3")
                 .arg(source, why, target));
}

}  // namespace kelvo
