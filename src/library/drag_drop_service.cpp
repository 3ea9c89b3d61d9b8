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
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>

#include <sys/stat.h>

namespace kelvo {

DragDropService::DragDropService(Container& container, Clock now)
    : userStore_(service_keys::userAccountStoreService, container),
      shareService_(service_keys::shareService, container),
      screenCaptureStore_(service_keys::screenCaptureStoreService, container),
      directoriesService_(service_keys::directoriesService, container),
      now_(std::move(now)) {}

Qt::DropAction DragDropService::draggingEntered(const QMimeData* /*data*/) const { return Qt::CopyAction; }

bool DragDropService::handleDrop(const QMimeData* data) {
  const auto user = userStore_->user();
  if (!user || !isInternal(*user)) return false;
  if (!data || !data->hasUrls()) return false;

  bool takenIn = false;
  for (const QUrl& url : data->urls()) {
    struct stat info {};
    if (!url.isLocalFile() || ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      Log::info(QStringLiteral("Drop: skipped %1, which is no file").arg(url.toDisplayString()));
      continue;
    }
    if (copyDroppedFile(url)) takenIn = true;
  }
  return takenIn;
}

bool DragDropService::isInternal(const User& user) {
  return isInternalEmail(user.email, EnvironmentHelper::internalMailDomains());
}

QString DragDropService::userFilesFolder() const {
  const auto settings = directoriesService_->settingsService();
  if (const auto chosen = chosenUserFilesDirectory(settings.get())) return *chosen;
  const DirectoryResult pictures = directoriesService_->picturesDirectory();
  if (!pictures) return {};
  return QDir(pictures.path()).filePath(QStringLiteral("Kelvo"));
}

bool DragDropService::copyDroppedFile(const QUrl& fileURL) {
  auto fail = [](const QString& description) {
    Log::error(QStringLiteral("Drag and drop error: ") + u'"' + description + u'"');
    CrashReporter::recordError(QStringLiteral("DragDropService"), 0, description);
    return false;
  };
  const QDateTime now = now_();
  const QString folder = userFilesFolder();
  if (folder.isEmpty()) return fail(QStringLiteral("The capture folder can't be located"));
  const QString destination = QDir(folder).filePath(droppedFileName(fileURL.fileName(), now));

  if (auto error = CaptureFiles::copyExclusive(fileURL.toLocalFile(), destination)) {
    return fail(error->localizedDescription());
  }
  if (auto error = CaptureFiles::stampModificationDate(destination, now)) return fail(error->localizedDescription());

  shareService_->share(screenCaptureStore_->screenCapture(QUrl::fromLocalFile(destination)));
  return true;
}

QString DragDropService::droppedFileName(const QString& fileName, const QDateTime& date) {
  // A leading dot starts a name, not an extension.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const bool hasExtension = dot > 0;
  const QString base = hasExtension ? fileName.left(dot) : fileName;
  const QLocale locale;
  QString name = base + u' ' + locale.toString(date, QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" at ") +
                 locale.toString(date, QStringLiteral("HH.mm.ss"));
  if (hasExtension) name += u'.' + fileName.mid(dot + 1);
  return name;
}

}  // namespace kelvo
