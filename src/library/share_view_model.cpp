#include "library/share_view_model.h"

#include "platform/dispatch/main_queue.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>

namespace kelvo {

QString localizedDescription(ShareExtensionError error) {
  switch (error) {
    case ShareExtensionError::urlToShareIsAbsent: return QStringLiteral("Item's URL is absent");
    case ShareExtensionError::cantGetSharedStorage: return QStringLiteral("Can't get shared storage URL");
    case ShareExtensionError::cantGetLocalCachesDirectoryURLs: return QStringLiteral("Can't get local storage URL");
    case ShareExtensionError::cantGetImageData: return QStringLiteral("Can't get image data");
    case ShareExtensionError::cantCastItemToData: return QStringLiteral("Can't cast item to Data");
    case ShareExtensionError::cantCastDataToURL: return QStringLiteral("Can't cast item's data to URL");
    case ShareExtensionError::unsupportedItemType: return QStringLiteral("Unsupported attachment item type");
  }
  return {};
}

namespace {

// The extension an image's own format calls for, when its bytes are kept;
// none when they are to be re-encoded as PNG.
std::optional<QString> keptImageSuffix(const QByteArray& format) {
  if (format == "png") return QStringLiteral("png");
  if (format == "jpeg" || format == "jpg") return QStringLiteral("jpeg");
  if (format == "gif") return QStringLiteral("gif");
  return std::nullopt;
}

bool suffixMatches(const QString& suffix, const QString& wanted) {
  const QString lower = suffix.toLower();
  if (wanted == QLatin1String("jpeg")) return lower == QLatin1String("jpeg") || lower == QLatin1String("jpg");
  return lower == wanted;
}

// `name` with "_(n)" before its extension.
QString numberedName(const QString& name, int number) {
  const QFileInfo info(name);
  const QString suffix = info.completeSuffix();
  const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
  return QStringLiteral("%1_(%2)%3").arg(stem).arg(number).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

}  // namespace

ShareViewModel::ShareViewModel(std::weak_ptr<ShareView> view, FileStorage fileStorage, QString localCaches)
    : view_(std::move(view)), fileStorage_(std::move(fileStorage)), localCaches_(std::move(localCaches)) {
  if (localCaches_.isEmpty()) {
    localCaches_ = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kelvo-share");
  }
}

void ShareViewModel::print(const QString& message) {
  std::fprintf(stdout, "Share extension: %s\n", message.toLocal8Bit().constData());
  std::fflush(stdout);
}

ShareAttachment::Kind ShareViewModel::kindOfFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return ShareAttachment::Kind::other;
  const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
  if (mime.startsWith(QLatin1String("image/"))) return ShareAttachment::Kind::image;
  if (mime.startsWith(QLatin1String("video/"))) return ShareAttachment::Kind::movie;
  return ShareAttachment::Kind::fileURL;
}

ShareAttachment ShareViewModel::fileAttachment(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  ShareAttachment attachment;
  attachment.kind = kindOfFile(absolute);
  // Links and other kinds are refused when loaded, with a message.
  if (attachment.kind == ShareAttachment::Kind::other) attachment.kind = ShareAttachment::Kind::fileURL;
  attachment.load = [absolute](std::optional<ShareError>* error) -> ShareAttachment::Loaded {
    if (auto refusal = FileStorage::handOverRefusal(absolute)) {
      *error = ShareError::system(QStringLiteral("\"%1\" is not shared: %2").arg(absolute, *refusal));
      return std::monostate{};
    }
    return QUrl::fromLocalFile(absolute);
  };
  return attachment;
}

void ShareViewModel::loadShareItems(const std::shared_ptr<ShareExtensionContext>& context,
                                    std::function<void()> completion) {
  const QList<ShareExtensionItem> items = context ? context->inputItems() : QList<ShareExtensionItem>();
  if (items.isEmpty()) {
    print(QStringLiteral("Input items are not found"));
    if (context) context->completeRequest();
    return;
  }
  const QList<ShareAttachment> attachments = items.first().attachments;
  if (attachments.isEmpty()) {
    print(QStringLiteral("Item providers are not found"));
    context->completeRequest();
    return;
  }
  // The model stays alive through the caller until the completion; the
  // thread finishes its work before it posts the completion.
  std::thread([this, attachments, completion = std::move(completion)] {
    loadAttachments(attachments);
    MainQueue::async([this, completion] {
      if (auto view = view_.lock()) view->didLoadShareItems();
      if (completion) completion();
    });
  }).detach();
}

void ShareViewModel::loadAttachments(const QList<ShareAttachment>& attachments) {
  for (const ShareAttachment& attachment : attachments) {
    if (attachment.kind == ShareAttachment::Kind::other || !attachment.load) continue;
    auto result = handle(attachment);
    if (auto* item = std::get_if<ShareItemURL>(&result)) {
      std::lock_guard lock(mutex_);
      shareItems_.push_back(*item);
    } else {
      print(std::get<ShareError>(result).localizedDescription());
    }
  }
}

std::variant<ShareItemURL, ShareError> ShareViewModel::handle(const ShareAttachment& attachment) {
  std::optional<ShareError> error;
  const ShareAttachment::Loaded loaded = attachment.load(&error);
  if (error) return *error;
  switch (attachment.kind) {
    case ShareAttachment::Kind::image: {
      if (const auto* url = std::get_if<QUrl>(&loaded)) return copyToLocalCaches(*url, true);
      if (const auto* image = std::get_if<QImage>(&loaded)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image->isNull() || !image->save(&buffer, "PNG")) return ShareError::of(ShareExtensionError::cantGetImageData);
        return writeImageData(png, "png");
      }
      if (const auto* data = std::get_if<QByteArray>(&loaded)) {
        QBuffer buffer;
        buffer.setData(*data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        if (!reader.canRead()) return ShareError::of(ShareExtensionError::cantGetImageData);
        if (keptImageSuffix(format)) return writeImageData(*data, format.constData());
        // Other formats (TIFF, BMP, ...) are stored as real PNG.
        const QImage image = reader.read();
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&out, "PNG")) return ShareError::of(ShareExtensionError::cantGetImageData);
        return writeImageData(png, "png");
      }
      return ShareError::of(ShareExtensionError::unsupportedItemType);
    }
    case ShareAttachment::Kind::movie:
      if (const auto* url = std::get_if<QUrl>(&loaded)) return copyToLocalCaches(*url, false);
      return ShareError::of(ShareExtensionError::unsupportedItemType);
    case ShareAttachment::Kind::fileURL:
      if (const auto* url = std::get_if<QUrl>(&loaded)) return copyToLocalCaches(*url, false);
      if (const auto* data = std::get_if<QByteArray>(&loaded)) {
        const QUrl url(QString::fromUtf8(*data));
        if (!url.isValid() || url.isEmpty()) return ShareError::of(ShareExtensionError::cantCastDataToURL);
        return copyToLocalCaches(url, false);
      }
      return ShareError::of(ShareExtensionError::cantCastItemToData);
    case ShareAttachment::Kind::other:
      break;
  }
  return ShareError::of(ShareExtensionError::unsupportedItemType);
}

std::variant<ShareItemURL, ShareError> ShareViewModel::writeImageData(const QByteArray& data, const char* format) {
  const QString suffix = keptImageSuffix(format).value_or(QStringLiteral("png"));
  const QString path = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                        QLatin1Char('.') + suffix);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
    return ShareError::system(QStringLiteral("Can't write %1: %2").arg(path, file.errorString()));
  }
  file.close();
  auto result = copyToLocalCaches(QUrl::fromLocalFile(path), true);
  QFile::remove(path);
  return result;
}

std::variant<ShareItemURL, ShareError> ShareViewModel::copyToLocalCaches(const std::optional<QUrl>& source, bool image) {
  if (!source || source->isEmpty() || !source->isLocalFile()) return ShareError::of(ShareExtensionError::urlToShareIsAbsent);
  if (!QDir().mkpath(localCaches_)) return ShareError::of(ShareExtensionError::cantGetLocalCachesDirectoryURLs);
  const QString sourcePath = source->toLocalFile();
  QString name = QFileInfo(sourcePath).fileName();
  if (image) {
    // The name tells the image's real format: a TIFF named ".png" becomes
    // ".tiff", so nothing downstream takes it for PNG.
    const QByteArray format = QImageReader::imageFormat(sourcePath);
    if (!format.isEmpty()) {
      const QString wanted = keptImageSuffix(format).value_or(QString::fromLatin1(format));
      if (!suffixMatches(QFileInfo(name).suffix(), wanted)) name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + wanted;
    }
  }
  {
    // Two attachments of the same name get two local files.
    std::lock_guard lock(mutex_);
    const QString base = name;
    for (int number = 1; localNames_.contains(name); ++number) name = numberedName(base, number);
    localNames_.push_back(name);
  }
  const QString destination = QDir(localCaches_).filePath(name);
  QFile::remove(destination);
  QFile file(sourcePath);
  if (!file.copy(destination)) {
    return ShareError::system(QStringLiteral("Can't copy %1 to %2: %3").arg(sourcePath, destination, file.errorString()));
  }
  return ShareItemURL{QUrl::fromLocalFile(destination)};
}

int ShareViewModel::shareItemsCount() const {
  std::lock_guard lock(mutex_);
  return int(shareItems_.size());
}

QList<ShareItem> ShareViewModel::shareItems() const {
  std::lock_guard lock(mutex_);
  return shareItems_;
}

void ShareViewModel::saveToSharedStorage(ShareExtensionContext* context) {
  if (!context) return;
  const QList<ShareItem> items = shareItems();
  if (items.isEmpty()) {
    context->cancelRequest(ShareError::of(ShareExtensionError::urlToShareIsAbsent));
    return;
  }
  const std::optional<QUrl> folderURL = fileStorage_.sharedStorageURL();
  if (!folderURL) {
    context->cancelRequest(ShareError::of(ShareExtensionError::cantGetSharedStorage));
    return;
  }
  const QDir folder(folderURL->toLocalFile());
  for (const ShareItem& item : items) {
    const auto* urlItem = std::get_if<ShareItemURL>(&item);
    if (!urlItem) continue;
    const QString name = uniqueNamesGenerator_.uniqueName(urlItem->url);
    print(QStringLiteral("Try to copy to ") + QUrl::fromLocalFile(folder.filePath(name)).toString());
    // Written under a dot-name, which the program passes over, and renamed
    // into place once complete; a name already there is never replaced.
    const QString partial = folder.filePath(QLatin1Char('.') + name + QStringLiteral(".part"));
    QFile::remove(partial);
    QFile source(urlItem->url.toLocalFile());
    std::optional<ShareError> failure;
    if (!source.copy(partial)) {
      failure = ShareError::system(source.errorString());
    } else {
      int result = -1;
      for (int number = 0; number < 100; ++number) {
        const QString target = folder.filePath(number == 0 ? name : numberedName(name, number));
        result = ::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD,
                             QFile::encodeName(target).constData(), RENAME_NOREPLACE);
        if (result == 0 || errno != EEXIST) break;
      }
      if (result != 0) {
        failure = ShareError::system(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(partial);
      }
    }
    if (failure) {
      print(QStringLiteral("Error copying share item: ") + failure->localizedDescription());
      context->cancelRequest(*failure);
      return;
    }
  }
  context->completeRequest();
}

}  // namespace kelvo
