/*
 * Deletes one file system item and turns a failure into a sentence for the user; the class method
 * forwards here without asking for that sentence.
 */
#include "core/local_files_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvo {

bool removeItemAt(const QString& path, QString* errorDescription) {
  auto fail = [errorDescription](const QString& description) {
    if (errorDescription) *errorDescription = description;
    return false;
  };
  const QFileInfo info(path);
  const QString name = info.fileName().isEmpty() ? path : info.fileName();
  // exists() follows links and is false for a dangling one, so the isSymLink() test lets such a
  // link be removed too.
  if (!info.exists() && !info.isSymLink()) {
    return fail(QStringLiteral("“%1” couldn’t be removed because it doesn’t exist.").arg(name));
  }
  // A link to a folder must not come in here: the recursive removal would delete the contents of
  // its target.
  if (info.isDir() && !info.isSymLink()) {
    if (QDir(path).removeRecursively()) return true;
    return fail(QStringLiteral("“%1” couldn’t be removed.").arg(name));
  }
  QFile file(path);
  if (file.remove()) return true;
  return fail(QStringLiteral("“%1” couldn’t be removed: %2").arg(name, file.errorString()));
}

bool LocalFilesManager::removeFile(const QString& path) const { return removeItemAt(path); }

}  // namespace kelvo
