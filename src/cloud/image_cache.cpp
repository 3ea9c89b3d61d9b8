/*
 * Works out, without creating anything on disk, which local file stands for the icon at a web
 * address.
 */
#include "cloud/image_cache.h"

#include "core/hash_generator.h"

#include <QDir>
#include <QStandardPaths>

namespace kelvo {

ImageCache::ImageCache(std::optional<QString> folder) : folder_(std::move(folder)) {}

std::optional<QString> ImageCache::defaultFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

std::optional<QUrl> ImageCache::cachedFileURL(const QUrl& address) const {
  if (!folder_ || folder_->isEmpty() || !address.isValid() || address.isEmpty()) return std::nullopt;
  // The digest covers the whole encoded address, so two addresses that differ in their query alone
  // get separate files.
  const QString digest = HashGenerator::md5(QString::fromUtf8(address.toEncoded()));
  // "logo.small.png" gives "png"; an empty file name leaves the bare digest.
  const QString extension = address.fileName().section(u'.', -1);
  QString name = digest;
  if (!extension.isEmpty()) name += u'.' + extension;
  return QUrl::fromLocalFile(QDir(*folder_).filePath(name));
}

}  // namespace kelvo
