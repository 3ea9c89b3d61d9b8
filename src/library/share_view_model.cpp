/*
 * Takes the attachments a user shares and hands them to the running program as files in a shared
 * folder. Loading runs on a background thread and turns an attachment into an item or an error;
 * both lists are kept under one mutex, as other threads may read them meanwhile. Image data
 * without a file of its own is first written into a private folder. Saving copies the items from a
 * snapshot of the lists, and a failure in either stage cancels the request. Call
 * saveToSharedStorage after loading has reported its end, as it does not wait for the loader.
 */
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
#include <utility>
#include <vector>

#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

// ShareError::of stores this text as its message. The empty string after the switch is reached
// only by a value outside the enumeration.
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
  // For handle, no result is the sign to re-encode the data; itemForFile falls back to the
  // format's own name instead.
  if (format == "png") return QStringLiteral("png");
  if (format == "jpeg" || format == "jpg") return QStringLiteral("jpeg");
  if (format == "gif") return QStringLiteral("gif");
  return std::nullopt;
}

// `wanted` must be lower case, as only `suffix` is folded. "JPG" matches "jpeg", so photo.JPG can
// keep its name.
bool suffixMatches(const QString& suffix, const QString& wanted) {
  const QString lower = suffix.toLower();
  if (wanted == QLatin1String("jpeg")) return lower == QLatin1String("jpeg") || lower == QLatin1String("jpg");
  return lower == wanted;
}

// `name` with "_(n)" before its extension.
QString numberedName(const QString& name, int number) {
  // completeSuffix starts after the first dot: "clip.mov" with 2 gives "clip_(2).mov", and
  // "a.tar.gz" with 1 gives "a_(1).tar.gz".
  const QFileInfo info(name);
  const QString suffix = info.completeSuffix();
  const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
  return QStringLiteral("%1_(%2)%3").arg(stem).arg(number).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

}  // namespace

ShareViewModel::ShareViewModel(std::weak_ptr<ShareView> view, FileStorage fileStorage, QString localCaches)
    : view_(std::move(view)), fileStorage_(std::move(fileStorage)), localCaches_(std::move(localCaches)) {
  if (localCaches_.isEmpty()) localCaches_ = QDir::tempPath();
}

// Belongs on the main thread, where alive_ is read. The order matters: ending_ stops the loader
// after its current attachment, the join makes sure the thread no longer uses the members, and
// alive_ then turns a completion already posted to the main queue into a no-op.
ShareViewModel::~ShareViewModel() {
  // The files not yet loaded are left alone; the one being loaded is done.
  ending_ = true;
  if (loader_.joinable()) loader_.join();
  *alive_ = false;
  removePrivateFolder();
}

// Made on first use, then reused. An empty result means the folder could not be created; nothing
// is remembered then, so the next call tries again.
QString ShareViewModel::privateFolder() {
  std::lock_guard lock(mutex_);
  if (privateFolder_.isEmpty() && QDir().mkpath(localCaches_)) {
    // mkdtemp replaces the six X characters in the buffer itself, so the final path is decoded
    // from it afterwards.
    QByteArray pattern = QFile::encodeName(QDir(localCaches_).filePath(QStringLiteral("kelvo-share-XXXXXX")));
    if (::mkdtemp(pattern.data())) privateFolder_ = QFile::decodeName(pattern);  // mode 0700
  }
  return privateFolder_;
}

void ShareViewModel::removePrivateFolder() {
  QString folder;
  {
    std::lock_guard lock(mutex_);
    // The path is taken out under the lock, but the deletion runs outside it, so that readers
    // don't wait for the disk. A second call finds an empty path and does nothing.
    folder = std::exchange(privateFolder_, QString());
  }
  if (!folder.isEmpty()) QDir(folder).removeRecursively();
}

// "abcdef.png" with a limit of 8 leaves 4 bytes for the stem and gives "abcd.png". An extension
// that alone exceeds the limit is still kept whole, so the result is then longer than `maxBytes`.
QString ShareViewModel::fittedName(const QString& name, qsizetype maxBytes) {
  if (name.toUtf8().size() <= maxBytes) return name;
  // A dot in first place starts no extension: ".profile" is all stem.
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  QString stem = dot > 0 ? name.left(dot) : name;
  const qsizetype room = maxBytes - extension.toUtf8().size();
  while (!stem.isEmpty() && stem.toUtf8().size() > room) {
    // A character outside the basic plane takes two UTF-16 units; both go together, or half a
    // surrogate pair would remain.
    stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
  }
  return stem + extension;
}

void ShareViewModel::print(const QString& message) {
  std::fprintf(stdout, "Share extension: %s\n", message.toLocal8Bit().constData());
  std::fflush(stdout);
}

ShareAttachment::Kind ShareViewModel::kindOfFile(const QString& path) {
  const QFileInfo info(path);
  // Covers missing paths as well as folders and devices.
  if (!info.isFile()) return ShareAttachment::Kind::other;
  const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
  if (mime.startsWith(QLatin1String("image/"))) return ShareAttachment::Kind::image;
  if (mime.startsWith(QLatin1String("video/"))) return ShareAttachment::Kind::movie;
  return ShareAttachment::Kind::fileURL;
}

ShareAttachment ShareViewModel::fileAttachment(const QString& path, const QString& name) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  ShareAttachment attachment;
  attachment.kind = kindOfFile(absolute);
  attachment.name = name;
  // What is not a readable file is refused when loaded, with its name and
  // the reason.
  if (attachment.kind == ShareAttachment::Kind::other) attachment.kind = ShareAttachment::Kind::fileURL;
  const QString shown = name.isEmpty() ? absolute : name;
  // Runs later on the loading thread, so it captures copies of the strings. The file is checked at
  // that time, not when the attachment is made.
  attachment.load = [absolute, shown](std::optional<ShareError>* error) -> ShareAttachment::Loaded {
    if (auto refusal = FileStorage::chosenFileRefusal(absolute)) {
      *error = ShareError::system(QStringLiteral("\"%1\" is not shared: %2").arg(shown, *refusal));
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
  // Only the first input item counts; the attachments of further items are not loaded.
  const QList<ShareAttachment> attachments = items.first().attachments;
  if (attachments.isEmpty()) {
    print(QStringLiteral("Item providers are not found"));
    context->completeRequest();
    return;
  }
  // The model ends the thread; its completion finds the model gone when
  // the model went first.
  if (loader_.joinable()) loader_.join();
  // Assigning to a thread that is still joinable would terminate the program, hence the join
  // before. alive_ goes in as a shared pointer, so the posted block can read the flag even after
  // the model is destroyed.
  loader_ = std::thread([this, attachments, alive = alive_, completion = std::move(completion)] {
    loadAttachments(attachments);
    if (ending_) return;
    MainQueue::async([this, alive, completion] {
      if (!*alive) return;
      // The view is held weakly and may be gone by now; the completion is called even so.
      if (auto view = view_.lock()) view->didLoadShareItems();
      if (completion) completion();
    });
  });
}

// Appends to the lists without clearing them, so a second load adds to the results of the first. A
// failed attachment doesn't stop the ones after it.
void ShareViewModel::loadAttachments(const QList<ShareAttachment>& attachments) {
  for (const ShareAttachment& attachment : attachments) {
    if (ending_) return;
    if (attachment.kind == ShareAttachment::Kind::other || !attachment.load) continue;
    // Runs without the lock, which is taken just for the append, so the lists stay readable while
    // a slow file loads.
    auto result = handle(attachment);
    if (auto* item = std::get_if<ShareItemURL>(&result)) {
      std::lock_guard lock(mutex_);
      shareItems_.push_back(*item);
    } else {
      const ShareError& error = std::get<ShareError>(result);
      print(error.localizedDescription());
      std::lock_guard lock(mutex_);
      loadErrors_.push_back(error);
    }
  }
}

// Reduces what the loader returned to a file on disk or an error. An error set by the loader wins
// over a value returned with it. URLs are used in place, while images and image bytes go through
// writeImageData; a type that the kind doesn't expect ends in that kind's error.
std::variant<ShareItemURL, ShareError> ShareViewModel::handle(const ShareAttachment& attachment) {
  std::optional<ShareError> error;
  const ShareAttachment::Loaded loaded = attachment.load(&error);
  if (error) return *error;
  switch (attachment.kind) {
    case ShareAttachment::Kind::image: {
      if (const auto* url = std::get_if<QUrl>(&loaded)) return itemForFile(*url, true, attachment.name);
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
        // These bytes are written as they came, so a GIF keeps its animation and a JPEG is not
        // compressed a second time.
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
      if (const auto* url = std::get_if<QUrl>(&loaded)) return itemForFile(*url, false, attachment.name);
      return ShareError::of(ShareExtensionError::unsupportedItemType);
    case ShareAttachment::Kind::fileURL:
      if (const auto* url = std::get_if<QUrl>(&loaded)) return itemForFile(*url, false, attachment.name);
      if (const auto* data = std::get_if<QByteArray>(&loaded)) {
        const QUrl url(QString::fromUtf8(*data));
        if (!url.isValid() || url.isEmpty()) return ShareError::of(ShareExtensionError::cantCastDataToURL);
        return itemForFile(url, false);
      }
      return ShareError::of(ShareExtensionError::cantCastItemToData);
    case ShareAttachment::Kind::other:
      break;
  }
  return ShareError::of(ShareExtensionError::unsupportedItemType);
}

// `format` only picks the suffix; the data is not converted here. What a failed write leaves
// behind goes when the private folder is removed.
std::variant<ShareItemURL, ShareError> ShareViewModel::writeImageData(const QByteArray& data, const char* format) {
  const QString folder = privateFolder();
  if (folder.isEmpty()) return ShareError::of(ShareExtensionError::cantGetLocalCachesDirectoryURLs);
  const QString suffix = keptImageSuffix(format).value_or(QStringLiteral("png"));
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                             QLatin1Char('.') + suffix);
  QFile file(path);
  // QFile buffers what it writes, so the flush brings out an error such as a full disk before the
  // file is handed on.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
    return ShareError::system(QStringLiteral("Can't write %1: %2").arg(path, file.errorString()));
  }
  file.close();
  return itemForFile(QUrl::fromLocalFile(path), true);
}

std::variant<ShareItemURL, ShareError> ShareViewModel::itemForFile(const std::optional<QUrl>& source, bool image,
                                                                   const QString& givenName) {
  if (!source || source->isEmpty() || !source->isLocalFile()) return ShareError::of(ShareExtensionError::urlToShareIsAbsent);
  const QString sourcePath = source->toLocalFile();
  QString name = givenName.isEmpty() ? QFileInfo(sourcePath).fileName() : givenName;
  if (image) {
    // The name tells the image's real format: a TIFF named ".png" becomes
    // ".tiff", so nothing downstream takes it for PNG.
    const QByteArray format = QImageReader::imageFormat(sourcePath);
    if (!format.isEmpty()) {
      // A TIFF called "my.scan.png" has the format "tiff", which is not a kept one, so `wanted` is
      // "tiff". completeBaseName drops only the last suffix, which gives "my.scan.tiff". The file
      // itself is not renamed.
      const QString wanted = keptImageSuffix(format).value_or(QString::fromLatin1(format));
      if (!suffixMatches(QFileInfo(name).suffix(), wanted)) name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + wanted;
    }
  }
  return ShareItemURL{*source, name};
}

// No value means success. After a failure a partial target may remain, and the caller has to
// remove it.
std::optional<QString> ShareViewModel::copyWhole(const QString& sourcePath, const QString& targetPath) const {
  auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
  const int source = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return systemError();
  struct stat opened {};
  if (::fstat(source, &opened) != 0) {
    // Taken before the close, which may overwrite errno.
    const QString reason = systemError();
    ::close(source);
    return reason;
  }
  // O_EXCL makes the open fail when the target exists, so nothing is overwritten. Only the nine
  // permission bits are taken over, and the umask still applies to them.
  const int target = ::open(QFile::encodeName(targetPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            opened.st_mode & 0777);
  if (target < 0) {
    const QString reason = systemError();
    ::close(source);
    return reason;
  }
  std::optional<QString> failure;
  std::vector<char> block(copyBlockBytes);
  qint64 copied = 0;
  while (!failure) {
    const ssize_t got = ::read(source, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = systemError();
      break;
    }
    if (got == 0) break;
    // write may accept less than it was given: if it takes 600000 bytes of a 1048576-byte block,
    // the next turn writes the remaining 448576 from that offset.
    for (ssize_t put = 0; put < got && !failure;) {
      const ssize_t wrote = ::write(target, block.data() + put, size_t(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) failure = systemError();
      else put += wrote;
    }
    copied += got;
    if (blockCopied_ && !failure) blockCopied_(sourcePath, copied);
  }
  // A file that shrank, grew or was rewritten while it was read is not
  // the file the user chose: nothing of it is handed over.
  struct stat ended {};
  if (!failure && ::fstat(source, &ended) != 0) failure = systemError();
  // Three sizes must agree: the one at opening, the bytes read and the one at the end. The
  // modification time catches a rewrite that leaves the size as it was.
  if (!failure && (copied != opened.st_size || ended.st_size != opened.st_size ||
                   ended.st_mtim.tv_sec != opened.st_mtim.tv_sec || ended.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)) {
    failure = QStringLiteral("it changed while it was being copied");
  }
  ::close(source);
  // Some file systems report a write error only at close, so this result counts too. An earlier
  // failure keeps its own reason.
  if (::close(target) != 0 && !failure) failure = systemError();
  return failure;
}

void ShareViewModel::setBlockCopiedHandler(std::function<void(const QString& source, qint64 copied)> handler) {
  blockCopied_ = std::move(handler);
}

int ShareViewModel::shareItemsCount() const {
  std::lock_guard lock(mutex_);
  return int(shareItems_.size());
}

// Gives a copy made under the lock, so that saving doesn't hold the mutex during long copies.
QList<ShareItem> ShareViewModel::shareItems() const {
  std::lock_guard lock(mutex_);
  return shareItems_;
}

QList<ShareError> ShareViewModel::loadErrors() const {
  std::lock_guard lock(mutex_);
  return loadErrors_;
}

// A failed copy is noted and the next item still tried. Files already renamed into place stay
// there even when the request is cancelled in the end.
void ShareViewModel::saveToSharedStorage(ShareExtensionContext* context) {
  if (!context) return;
  const QList<ShareItem> items = shareItems();
  // Starting from the load errors means that one attachment that couldn't be loaded cancels the
  // request, even if the copies succeed.
  QList<ShareError> failures = loadErrors();
  // Every failure, one line each, so that each file the user named is
  // accounted for.
  auto cancel = [this, context](const QList<ShareError>& errors) {
    removePrivateFolder();
    QStringList lines;
    for (const ShareError& error : errors) lines << error.localizedDescription();
    // A single error is passed on with its code; several become one message without a code.
    context->cancelRequest(errors.size() == 1 ? errors.front() : ShareError::system(lines.join(u'\n')));
  };
  if (items.isEmpty()) {
    cancel(failures.isEmpty() ? QList<ShareError>{ShareError::of(ShareExtensionError::urlToShareIsAbsent)} : failures);
    return;
  }
  const std::optional<QUrl> folderURL = fileStorage_.sharedStorageURL();
  if (!folderURL) {
    cancel({ShareError::of(ShareExtensionError::cantGetSharedStorage)});
    return;
  }
  const QDir folder(folderURL->toLocalFile());
  // The longest name written is the dot-name: "." + name + ".part".
  constexpr qsizetype kMaxNameBytes = 255 - 6;
  for (const ShareItem& item : items) {
    const auto* urlItem = std::get_if<ShareItemURL>(&item);
    if (!urlItem) continue;
    QString original = urlItem->name.isEmpty() ? urlItem->url.fileName() : urlItem->name;
    QString name = uniqueNamesGenerator_.uniqueName(QUrl::fromLocalFile(QLatin1Char('/') + original));
    // The time stamp makes a long name too long: the stem gives way (again
    // when the next stamp comes out a digit longer).
    for (qsizetype over = name.toUtf8().size() - kMaxNameBytes, attempt = 0; over > 0 && attempt < 4;
         over = name.toUtf8().size() - kMaxNameBytes, ++attempt) {
      // A stamped name of 260 bytes is 11 over the limit of 249, so an original of 240 bytes is
      // cut to 229 and stamped again.
      original = fittedName(original, original.toUtf8().size() - over);
      name = uniqueNamesGenerator_.uniqueName(QUrl::fromLocalFile(QLatin1Char('/') + original));
    }
    print(QStringLiteral("Try to copy to ") + QUrl::fromLocalFile(folder.filePath(name)).toString());
    // Written under a dot-name, which the program passes over, and renamed
    // into place once complete; a name already there is never replaced.
    const QString partial = folder.filePath(QLatin1Char('.') + name + QStringLiteral(".part"));
    // A leftover of this name would make copyWhole fail, as it insists on creating its target.
    QFile::remove(partial);
    std::optional<ShareError> failure;
    if (const std::optional<QString> reason = copyWhole(urlItem->url.toLocalFile(), partial)) {
      failure = ShareError::system(QStringLiteral("\"%1\" is not shared: %2").arg(original, *reason));
      QFile::remove(partial);
    } else {
      int result = -1;
      // Tries the plain name, then "_(1)" up to "_(99)", and goes on only while the name is taken.
      // The number adds at most five bytes, so a name of 249 bytes becomes 254 and still fits the
      // limit of 255.
      for (int number = 0; number < 100; ++number) {
        const QString target = folder.filePath(number == 0 ? name : numberedName(name, number));
        // RENAME_NOREPLACE joins the check and the rename in one step, so a file that another
        // process creates in between is not overwritten.
        result = ::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD,
                             QFile::encodeName(target).constData(), RENAME_NOREPLACE);
        if (result == 0 || errno != EEXIST) break;
      }
      if (result != 0) {
        failure = ShareError::system(QStringLiteral("\"%1\" is not shared: %2")
                                         .arg(original, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::remove(partial);
      }
    }
    if (failure) {
      print(QStringLiteral("Error copying share item: ") + failure->localizedDescription());
      failures.push_back(*failure);
    }
  }
  if (!failures.isEmpty()) {
    cancel(failures);
    return;
  }
  // The private folder holds the sources of the image copies, so it can't go before the loop is
  // done.
  removePrivateFolder();
  context->completeRequest();
}

}  // namespace kelvo
