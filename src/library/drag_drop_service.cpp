/*
 * Copies files dropped by internal users into the capture folder and shares each copy. The drop is
 * checked on the calling thread, first the user, then the files, then the folder, so it can still
 * be refused. The copying runs on a queue, and each finished copy goes back to the main thread to
 * be shared. Two shared flags cover the end of the service: one asks running copies to stop, the
 * other holds back shares that come too late.
 */
#include "library/drag_drop_service.h"

#include "core/capture_files.h"
#include "core/directories_manager.h"
#include "core/environment_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "core/user_account_store_service.h"
#include "core/screen_capture_store_service.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>

#include <sys/stat.h>


namespace kelvo {

namespace {

void reportFailure(const QString& description) {
  Log::error(QStringLiteral("Drag and drop error: ") + u'"' + description + u'"');
  CrashReporter::recordError(QStringLiteral("DragDropService"), 0, description);
}

}  // namespace

DragDropService::DragDropService(Container& container, Clock now)
    : userStore_(service_keys::userAccountStoreService, container),
      shareService_(service_keys::shareService, container),
      screenCaptureStore_(service_keys::screenCaptureStoreService, container),
      directoriesService_(service_keys::directoriesService, container),
      now_(std::move(now)) {}

// The queued work shares this flag and may still be copying. It tests the flag before each file
// and hands the same test to the copy itself.
DragDropService::~DragDropService() { *ending_ = true; }

// Every drag is offered as a copy, whatever it carries; the checks wait for the drop.
Qt::DropAction DragDropService::draggingEntered(const QMimeData* /*data*/) const { return Qt::CopyAction; }

// True means that the copies were queued, not that they succeeded: a later failure is only logged
// and reported.
bool DragDropService::handleDrop(const QMimeData* data) {
  const auto user = userStore_->user();
  if (!user || !isInternal(*user)) return false;
  if (!data || !data->hasUrls()) return false;

  QList<QUrl> files;
  for (const QUrl& url : data->urls()) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted, while folders and
    // devices are skipped. One unsuitable entry does not refuse the others.
    if (!url.isLocalFile() || ::stat(NativePath::fromURL(url).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      Log::info(QStringLiteral("Drop: skipped %1, which is no file").arg(url.toDisplayString()));
      continue;
    }
    files.append(url);
  }
  if (files.isEmpty()) return false;
  const QString folder = userFilesFolder();
  struct stat folderInfo {};
  // The folder is expected to exist and is not made here.
  if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0 ||
      !S_ISDIR(folderInfo.st_mode)) {
    reportFailure(folder.isEmpty() ? QStringLiteral("The capture folder can't be located")
                                   : QStringLiteral("The capture folder %1 isn't there").arg(folder));
    return false;
  }
  // A dropped movie may be gigabytes: the copies are made off the main
  // thread, and each copy is shared on the main thread once it is in.
  const QDateTime now = now_();
  // All files of one drop share the time taken above, so their copies carry the same time in name
  // and modification date.
  copies_.async([alive = std::weak_ptr<bool>(alive_), ending = ending_, this, files, folder, now] {
    const auto stopped = [ending] { return ending->load(); };
    for (const QUrl& url : files) {
      if (stopped()) return;
      const std::optional<QString> copy = copyIn(url, folder, now, stopped);
      // copyIn has already logged the failure; the remaining files still get their turn.
      if (!copy) continue;
      MainQueue::async([alive, this, copy = *copy] {
        if (alive.lock()) shareService_->share(screenCaptureStore_->screenCapture(QUrl::fromLocalFile(copy)));
      });
    }
  });
  return true;
}

bool DragDropService::isInternal(const User& user) {
  return isInternalEmail(user.email, EnvironmentHelper::internalMailDomains());
}

QString DragDropService::userFilesFolder() const {
  const auto settings = directoriesService_->settingsService();
  // A folder chosen in the settings wins over "Kelvo" in the pictures folder. An empty result
  // means that neither could be found, and the callers treat it as a failure.
  if (const auto chosen = chosenUserFilesDirectory(settings.get())) return *chosen;
  const DirectoryResult pictures = directoriesService_->picturesDirectory();
  if (!pictures) return {};
  return QDir(pictures.path()).filePath(QStringLiteral("Kelvo"));
}

std::optional<QString> DragDropService::copyIn(const QUrl& fileURL, const QString& folder, const QDateTime& now,
                                               const std::function<bool()>& stopped) {
  auto fail = [&](const QString& description) -> std::optional<QString> {
    // A copy that fails after a stop was asked for is logged as information only, so ending the
    // service in the middle of a copy files no error report.
    if (stopped && stopped()) {
      Log::info(QStringLiteral("Drop: the copy of %1 was stopped; the file stays where it was").arg(fileURL.toDisplayString()));
    } else {
      reportFailure(description);
    }
    return std::nullopt;
  };
  if (folder.isEmpty()) return fail(QStringLiteral("The capture folder can't be located"));
  const QString destination = QDir(folder).filePath(droppedFileName(fileURL.fileName(), now));

  if (auto error = CaptureFiles::copyExclusive(NativePath::fromURL(fileURL), destination, stopped)) {
    return fail(error->localizedDescription());
  }
  if (auto error = CaptureFiles::stampModificationDate(destination, now)) return fail(error->localizedDescription());
  return destination;
}

// Copies on the calling thread and returns only when done, with no way to stop it. Unlike
// handleDrop, its result says whether the copy was made.
bool DragDropService::copyDroppedFile(const QUrl& fileURL) {
  const std::optional<QString> copy = copyIn(fileURL, userFilesFolder(), now_());
  if (!copy) return false;
  shareService_->share(screenCaptureStore_->screenCapture(QUrl::fromLocalFile(*copy)));
  return true;
}

// Puts the date and time between base name and extension: "clip.mov" dropped on 5 March 2024 at
// 14:07:09 becomes "clip 2024-03-05 at 14.07.09.mov". Only the last dot counts, so "a.tar.gz" is
// split into "a.tar" and "gz".
QString DragDropService::droppedFileName(const QString& fileName, const QDateTime& date) {
  // A leading dot starts a name, not an extension.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // ".env" has its last dot at 0 and "README" gives -1; both are taken whole as the base, with the
  // time at the end.
  const bool hasExtension = dot > 0;
  const QString base = hasExtension ? fileName.left(dot) : fileName;
  const QLocale locale;
  QString name = base + u' ' + locale.toString(date, QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" at ") +
                 locale.toString(date, QStringLiteral("HH.mm.ss"));
  if (hasExtension) name += u'.' + fileName.mid(dot + 1);
  return name;
}

}  // namespace kelvo
