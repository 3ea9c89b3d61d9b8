#pragma once

#include "core/file_storage.h"
#include "core/unique_names_generator.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace kelvo {

enum class ShareExtensionError {
  urlToShareIsAbsent,
  cantGetSharedStorage,
  cantGetLocalCachesDirectoryURLs,
  cantGetImageData,
  cantCastItemToData,
  cantCastDataToURL,
  unsupportedItemType,
};

// "Item's URL is absent", "Can't get shared storage URL", ...
QString localizedDescription(ShareExtensionError error);

// An error of the share executable: one of its own, or a system message.
struct ShareError {
  std::optional<ShareExtensionError> code;
  QString message;

  static ShareError of(ShareExtensionError code) { return {code, kelvo::localizedDescription(code)}; }
  static ShareError system(QString message) { return {std::nullopt, std::move(message)}; }
  QString localizedDescription() const { return message; }
};

// A loaded file: the user's own file, read where it is, or image data kept
// in the model's private folder until the hand-over is done.
struct ShareItemURL {
  QUrl url;
  // The name it is handed over under; empty means the URL's file name.
  QString name;
};
// An image held in memory; saving passes it over.
struct ShareItemImage {
  QImage image;
};
using ShareItem = std::variant<ShareItemURL, ShareItemImage>;

// What one shared attachment is and how it loads.
struct ShareAttachment {
  enum class Kind { image, movie, fileURL, other };
  // What the loader hands over for an attachment.
  using Loaded = std::variant<std::monostate, QUrl, QImage, QByteArray>;

  Kind kind = Kind::other;
  // Called on the loading thread; gives the item or the error.
  std::function<Loaded(std::optional<ShareError>* error)> load;
  // The name a loaded file is handed over under; empty: its own.
  QString name;
};

// One shared item with its attachments.
struct ShareExtensionItem {
  QList<ShareAttachment> attachments;
};

// The request the share executable serves; it ends exactly once.
class ShareExtensionContext {
 public:
  virtual ~ShareExtensionContext() = default;
  virtual QList<ShareExtensionItem> inputItems() const = 0;
  virtual void completeRequest() = 0;
  virtual void cancelRequest(const ShareError& error) = 0;
};

class ShareView {
 public:
  virtual ~ShareView() = default;
  // Main thread, after every attachment was processed.
  virtual void didLoadShareItems() = 0;
};

// The share executable's model: loads the shared attachments, then copies
// them into the shared folder of the app group under unique names, where the
// running program picks them up. Files are read where they are; only image
// data is written first, into a private folder that is removed once the
// hand-over is done. Every message goes to standard output as
// "Share extension: <message>".
class ShareViewModel {
 public:
  // `localCaches` is where the private folder for image data is made; empty
  // means the temporary folder.
  explicit ShareViewModel(std::weak_ptr<ShareView> view = {}, FileStorage fileStorage = FileStorage(),
                          QString localCaches = {});
  ~ShareViewModel();

  // Loads in the background; tells the view and calls `completion` on the
  // main thread when done. Returns at once. Without input items or
  // attachments the request is completed and `completion` is not called.
  // The model's end waits for the attachment being loaded and leaves the
  // rest; the view and `completion` are then not told.
  void loadShareItems(const std::shared_ptr<ShareExtensionContext>& context, std::function<void()> completion = {});
  int shareItemsCount() const;
  QList<ShareItem> shareItems() const;
  // The attachments that could not be loaded, each with its file and reason.
  QList<ShareError> loadErrors() const;

  // Copies the loaded files into the shared folder, each written under a
  // dot-name and renamed into place without replacing anything, then ends
  // the request: completed when every attachment was handed over, else
  // cancelled with the failures (one line each). The private folder is
  // emptied either way.
  void saveToSharedStorage(ShareExtensionContext* context);

  // The attachment kind of a file by its content: image/*, video/*, any
  // other regular file (through a link); non-files are `other`.
  static ShareAttachment::Kind kindOfFile(const QString& path);
  // An attachment that loads the file at `path`; `name` is the name it is
  // handed over under (empty: the file's own).
  static ShareAttachment fileAttachment(const QString& path, const QString& name = {});
  // `name` cut at the end of its stem (never inside a character) so that
  // its UTF-8 form takes at most `maxBytes`; the extension is kept.
  static QString fittedName(const QString& name, qsizetype maxBytes);

  // What a copy into the shared folder reads and writes at a time.
  static constexpr qsizetype copyBlockBytes = 1024 * 1024;
  // Called on the thread that saves, after each block copied, with the file's
  // path and the bytes copied so far; for tests that change a file while
  // it is being copied.
  void setBlockCopiedHandler(std::function<void(const QString& source, qint64 copied)> handler);

 private:
  static void print(const QString& message);
  void loadAttachments(const QList<ShareAttachment>& attachments);
  std::variant<ShareItemURL, ShareError> handle(const ShareAttachment& attachment);
  std::variant<ShareItemURL, ShareError> writeImageData(const QByteArray& data, const char* format);
  std::variant<ShareItemURL, ShareError> itemForFile(const std::optional<QUrl>& source, bool image,
                                                     const QString& name = {});
  // Copies the file at `sourcePath` into a new file at `targetPath`, block
  // by block; the reason when it could not, or when the file's size or
  // modification time changed before the copy was done.
  std::optional<QString> copyWhole(const QString& sourcePath, const QString& targetPath) const;
  QString privateFolder();
  void removePrivateFolder();

  std::weak_ptr<ShareView> view_;
  FileStorage fileStorage_;
  QString localCaches_;
  mutable std::mutex mutex_;
  QList<ShareItem> shareItems_;
  QList<ShareError> loadErrors_;
  QString privateFolder_;
  UniqueNamesGenerator uniqueNamesGenerator_;
  bool isDebug_ = true;
  std::function<void(const QString& source, qint64 copied)> blockCopied_;
  // Loads the attachments; ended and joined by the destructor.
  std::thread loader_;
  std::atomic<bool> ending_{false};
  // Main thread: false once the model is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
