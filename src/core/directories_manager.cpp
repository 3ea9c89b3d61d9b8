/*
 * Works out the Pictures and application data folders from a pair of root paths and empties a
 * folder on request. The roots are fixed at construction, and an empty one becomes a failure
 * result only when its folder is asked for. Deletion goes through a replaceable function, so the
 * listing and error handling here don't depend on how an entry is removed.
 */
#include "core/directories_manager.h"

#include "core/local_files_manager.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvo {

FileLocationRoots FileLocationRoots::standard() {
  // writableLocation() gives an empty string when it can't determine a location; the lookups below
  // test for that.
  return {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

DirectoriesManager::DirectoriesManager(Container& container, FileLocationRoots roots, RemoveItem removeItem)
    : roots_(std::move(roots)),
      removeItem_(removeItem ? std::move(removeItem) : RemoveItem(&removeItemAt)),
      settingsService_(service_keys::settingsService, container) {}

DirectoryResult DirectoriesManager::picturesDirectory() const {
  if (roots_.pictures.isEmpty()) {
    return DirectoryResult::failure(QStringLiteral("The Pictures folder could not be located."));
  }
  const QString path = QDir::cleanPath(roots_.pictures);
  // mkpath() also succeeds when the folder already exists, so repeated calls are harmless.
  if (!QDir().mkpath(path)) {
    return DirectoryResult::failure(QStringLiteral("The folder “%1” could not be created.").arg(path));
  }
  return DirectoryResult::success(path);
}

DirectoryResult DirectoriesManager::appDirectory() const {
  if (roots_.library.isEmpty()) {
    return DirectoryResult::failure(QStringLiteral("The Library folder could not be located."));
  }
  // Only builds the path and creates nothing; cleanPath() turns "/data/" + "/kelvo" into
  // "/data/kelvo".
  return DirectoryResult::success(QDir::cleanPath(roots_.library + QStringLiteral("/kelvo")));
}

bool DirectoriesManager::deleteFiles(const QString& directory) const {
  auto fail = [](const QString& description) {
    Log::error(QStringLiteral("Failed to delete files in directory. Error: %1").arg(description));
    return false;
  };
  const QFileInfo folder(directory);
  if (!folder.isDir()) {
    return fail(QStringLiteral("The folder “%1” doesn’t exist.").arg(folder.fileName()));
  }
  // An unreadable folder would list as empty and pass for a successful deletion.
  if (!folder.isReadable() || !folder.isExecutable()) {
    return fail(QStringLiteral("The folder “%1” couldn’t be opened.").arg(folder.fileName()));
  }
  // Without QDir::Hidden, names starting with "." are neither listed nor
  // removed; System keeps broken symbolic links in the listing.
  const QFileInfoList entries =
      QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    QString error;
    // Stops at the first failure: entries already removed stay removed, later ones are untouched.
    if (!removeItem_(entry.filePath(), &error)) return fail(error);
  }
  return true;
}

std::shared_ptr<SettingsService> DirectoriesManager::settingsService() const { return settingsService_.get(); }

}  // namespace kelvo
