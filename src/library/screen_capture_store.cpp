#include "library/screen_capture_store.h"

#include "core/alerts_presenter.h"
#include "core/capture_files.h"
#include "core/directories_manager.h"
#include "core/local_files_manager.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"
#include "platform/watcher/directory_watcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace kelvo {
namespace {

using Code = ScreenCaptureStoreError::Code;

const QString kErrorDomain = QStringLiteral("ScreenCaptureStore");
const QString kScreenShotPrefix = QStringLiteral("Screen Shot");
// A taken name is looked up again this often before the store gives up (only
// other writers racing for the same names make it try more than once).
constexpr int kPlacementAttempts = 100;

void record(const ScreenCaptureStoreError& error) {
  CrashReporter::recordError(kErrorDomain, static_cast<qint64>(error.code), error.message);
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The text after the last "." of the URL's file name; empty without one.
QString pathExtension(const QUrl& url) {
  const QString name = url.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

bool entryExists(const QByteArray& nativePath) {
  struct stat info {};
  return ::lstat(nativePath.constData(), &info) == 0;
}

bool entryExists(const QString& path) { return entryExists(QFile::encodeName(path)); }

// The folder's listing and its files' sort keys wait on the disk, for a
// time that grows with the library: they belong on the store's queue. Done
// on the main thread by mistake, it says so, naming the work.
void checkOffMainThread(const char* work) {
  if (!MainQueue::isMainThread()) return;
  Log::fault(QStringLiteral("%1 ran on the main thread").arg(QLatin1String(work)));
}

// The direct, visible entries of a folder as file URLs.
std::optional<QSet<QUrl>> listFolder(const QString& folder, int* error) {
  checkOffMainThread("Listing the capture folder");
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    *error = errno;
    return std::nullopt;
  }
  // The same paths as QDir(folder).filePath(name), which the watcher reports.
  // Names are taken as bytes: one that is not UTF-8 keeps them in its URL.
  const QByteArray prefix = QFile::encodeName(folder.endsWith(u'/') ? folder : folder + u'/');
  QSet<QUrl> urls;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden entries
    urls.insert(NativePath::fileURL(prefix + entry->d_name));
  }
  ::closedir(dir);
  return urls;
}

}  // namespace

// The watcher's delegate: hands each report to the main thread. It never
// holds the store strongly on the watcher's queue, so the store is never
// destroyed there.
class ScreenCaptureStore::WatcherForwarder final : public DirectoryWatcherDelegate {
 public:
  explicit WatcherForwarder(std::weak_ptr<ScreenCaptureStore> store) : store_(std::move(store)) {}

  // On the watcher's queue: the added files' keys are read here, so the
  // main thread sorts without touching the disk.
  void directoryWatcherDidChange(const QSet<QUrl>& added, const QSet<QUrl>& removed) override {
    checkOffMainThread("Reading the sort keys of added captures");
    CaptureSortKeyMap keys;
    keys.reserve(added.size());
    for (const QUrl& url : added) keys.insert(url, readCaptureSortKeys(url));
    MainQueue::async([store = store_, added, removed, keys = std::move(keys)] {
      if (auto strong = store.lock()) strong->applyChanges(added, removed, keys);
    });
  }

 private:
  std::weak_ptr<ScreenCaptureStore> store_;
};

std::shared_ptr<ScreenCaptureStore> ScreenCaptureStore::create(Container& container) {
  auto store = std::make_shared<ScreenCaptureStore>(Token{}, container);
  store->watcherForwarder_ = std::make_shared<WatcherForwarder>(store);
  store->ensureDirectories(false);
  return store;
}

ScreenCaptureStore::ScreenCaptureStore(Token, Container& container)
    : screencaptureHelper_(service_keys::screenCaptureHelperService, container),
      shareStatesService_(service_keys::shareStatesService, container),
      directoriesService_(service_keys::directoriesService, container),
      settings_(service_keys::settingsService, container),
      alertsPresenter_(service_keys::alertsPresenterService, container),
      directoryWatcherQueue_(QString::fromUtf8(kDirectoryWatcherQueueLabel), QoS::background),
      shareURLQueue_(QStringLiteral("com.tessmarkworks.Kelvo.ScreenCaptureStore.ShareURL")) {}

ScreenCaptureStore::~ScreenCaptureStore() {
  // A link is made again when the list next asks for it: none is waited for,
  // and the digest being read gives up.
  shareURLQueue_.cancel();
  // Runs what is still queued for the watcher while every member is alive.
  directoryWatcherQueue_.sync([this] { stopDirectoryWatcher(); });
}

// --- folders and watcher

StoreURLResult ScreenCaptureStore::userFilesDirectory() const {
  QString folder;
  if (const auto chosen = chosenUserFilesDirectory(settings_.get().get())) {
    folder = *chosen;
  } else {
    const DirectoryResult pictures = directoriesService_->picturesDirectory();
    if (!pictures) {
      return StoreURLResult::failure(ScreenCaptureStoreError(Code::folderUnavailable, pictures.error()->message));
    }
    folder = pictures.path() + QStringLiteral("/Kelvo");
  }
  folder = cleanAbsolute(folder);
  if (auto error = CaptureFiles::makePath(folder)) return StoreURLResult::failure(*error);
  return StoreURLResult::success(QUrl::fromLocalFile(folder));
}

std::optional<ScreenCaptureStoreError> ScreenCaptureStore::createDirectories() {
  const StoreURLResult userFiles = userFilesDirectory();
  if (!userFiles) return userFiles.error();
  const QString folder = userFiles.value().toLocalFile();

  const DirectoryResult internal = directoriesService_->appDirectory();
  if (!internal) return ScreenCaptureStoreError(Code::folderUnavailable, internal.error()->message);
  // The internal folder holds every capture's recognised text and the
  // recordings in progress: only the user may enter it, whatever mode an
  // earlier version gave it.
  for (const QString& path : {internal.path(), internal.path() + QStringLiteral("/videos"),
                              internal.path() + QStringLiteral("/pasteboard")}) {
    if (auto error = CaptureFiles::makePath(path)) return error;
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & 077) != 0 &&
        ::chmod(native.constData(), (info.st_mode & 07700) | S_IRWXU) != 0) {
      Log::error(QStringLiteral("Can't make \"%1\" private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
  }

  directoryWatcherQueue_.sync([this] { stopDirectoryWatcher(); });
  directoryWatcherQueue_.async([this, folder] { startDirectoryWatcher(folder); });
  return std::nullopt;
}

void ScreenCaptureStore::ensureDirectories(bool directoryWasSwitched) {
  const auto error = createDirectories();
  if (!error) {
    reloadItems(directoryWasSwitched);
    return;
  }
  Log::error(QStringLiteral("Error ensuring directories. ") + errorSuffix(error->localizedDescription()));
  record(*error);
  if (error->code == Code::noWritePermission && !permissionRepairTried_.exchange(true)) {
    // The flag of a folder switch is kept, so the listing after a repair
    // still tells subscribers that the folder changed.
    if (repairPermissions(error->path)) {
      ensureDirectories(directoryWasSwitched);
      return;
    }
  }
  presentError(error->localizedDescription());
}

bool ScreenCaptureStore::repairPermissions(const QString& folder) {
  // Only the owner's missing rights are added: a folder shared with a group
  // keeps its group and other bits.
  const QByteArray native = QFile::encodeName(folder);
  struct stat info {};
  if (!folder.isEmpty() && ::stat(native.constData(), &info) == 0 &&
      ::chmod(native.constData(), (info.st_mode & 07777) | S_IRWXU) == 0) {
    Log::info(QStringLiteral("Made \"%1\" writable for its owner, to create the capture folders").arg(folder));
    return true;
  }
  const int code = folder.isEmpty() ? EINVAL : errno;
  const ScreenCaptureStoreError error(Code::noWritePermission,
                                      QStringLiteral("Can't change the permissions of \"%1\": %2")
                                          .arg(folder, QString::fromLocal8Bit(std::strerror(code))),
                                      folder, code);
  Log::error(QStringLiteral("Error changing permissions. ") + errorSuffix(error.message));
  record(error);
  return false;
}

void ScreenCaptureStore::presentError(const QString& message) const {
  auto presenter = alertsPresenter_.get();
  MainQueue::async([presenter, message] { presenter->presentError(message); });
}

void ScreenCaptureStore::startDirectoryWatcher(const QString& folder) {
  stopDirectoryWatcher();
  auto watcher = std::make_unique<DirectoryWatcher>(folder, directoryWatcherQueue_);
  watcher->setDelegate(watcherForwarder_);
  if (!watcher->start()) Log::error(QStringLiteral("Can't start directory watcher for %1").arg(folder));
  directoryWatcher_ = std::move(watcher);
}

void ScreenCaptureStore::stopDirectoryWatcher() {
  if (!directoryWatcher_) return;
  directoryWatcher_->stop();
  directoryWatcher_.reset();
}

void ScreenCaptureStore::reloadItems(bool directoryWasSwitched) {
  const StoreURLResult userFiles = userFilesDirectory();
  if (!userFiles) {
    Log::error(QStringLiteral("Can't list the capture folder; the list stays as it was. ") +
               errorSuffix(userFiles.error()->localizedDescription()));
    return;
  }
  const QString folder = userFiles.value().toLocalFile();
  // Listed on the watcher's queue: behind the start of the watcher, so no
  // change falls between the listing and the watcher, and ahead of the
  // watcher's later reports, which then apply on top of it.
  // At start-up the copies that a kill cut off go first: their hidden
  // temporaries are never listed, and nothing else would remove them.
  const bool sweep = !temporariesSwept_.exchange(true);
  directoryWatcherQueue_.async([store = weak_from_this(), folder, directoryWasSwitched, sweep] {
    if (sweep) {
      for (const QString& path : CaptureFiles::removeStaleTemporaries(folder, staleTemporaryAge)) {
        Log::notice(QStringLiteral("Removed %1, left by a copy into the capture folder that was cut off").arg(path));
      }
    }
    int error = 0;
    auto urls = listFolder(folder, &error);
    if (!urls) {
      Log::error(QStringLiteral("Can't list %1; the list stays as it was. ").arg(folder) +
                 errorSuffix(QString::fromLocal8Bit(std::strerror(error))));
      return;
    }
    CaptureSortKeyMap keys;
    keys.reserve(urls->size());
    for (const QUrl& url : std::as_const(*urls)) keys.insert(url, readCaptureSortKeys(url));
    const auto update =
        directoryWasSwitched ? ScreenCaptureUpdateType::directoryChanged() : ScreenCaptureUpdateType::newItems();
    MainQueue::async([store, urls = std::move(*urls), update, keys = std::move(keys)] {
      if (auto strong = store.lock()) strong->screenCaptureURLsGroup_.send({urls, update, keys});
    });
  });
}

void ScreenCaptureStore::applyChanges(const QSet<QUrl>& added, const QSet<QUrl>& removed,
                                      const CaptureSortKeyMap& addedKeys) {
  ScreenCaptureURLsGroup group = screenCaptureURLsGroup_.value();
  for (const QUrl& url : removed) {
    group.urls.remove(url);
    group.keys.remove(url);
  }
  for (const QUrl& url : added) {
    group.urls.insert(url);
    group.keys.insert(url, addedKeys.value(url));
  }
  group.latestUpdate = ScreenCaptureUpdateType::itemsAddedRemoved(added, removed);
  screenCaptureURLsGroup_.send(std::move(group));
}

void ScreenCaptureStore::changeDirectory() {
  QThreadPool::globalInstance()->start([store = shared_from_this()] {
    store->directoryWillChangePublisher_.send(std::monostate{});
    store->ensureDirectories(true);
  });
}

// --- publishers

AnyPublisher<ScreenCaptureURLsGroup> ScreenCaptureStore::screenCaptureURLsGroupPublisher() const {
  return screenCaptureURLsGroup_.eraseToAnyPublisher();
}

AnyPublisher<QSet<QUrl>> ScreenCaptureStore::urlsPublisher() const {
  return screenCaptureURLsGroup_.eraseToAnyPublisher().map(
      [](const ScreenCaptureURLsGroup& group) { return group.urls; });
}

AnyPublisher<ScreenCaptureStoreService::ItemUpdate> ScreenCaptureStore::itemDidUpdatedPublisher() const {
  return itemDidUpdatedPublisher_.eraseToAnyPublisher();
}

AnyPublisher<std::monostate> ScreenCaptureStore::directoryWillChangePublisher() const {
  return directoryWillChangePublisher_.eraseToAnyPublisher();
}

bool ScreenCaptureStore::isEmpty() const { return screenCaptureURLsGroup_.value().urls.isEmpty(); }

// --- items

ScreenCapturePtr ScreenCaptureStore::screenCapture(const QUrl& url) const {
  const QString extension = pathExtension(url);
  if (extension == u"png") return std::make_shared<Screenshot>(url);
  if (extension == u"mp4") return std::make_shared<Screencast>(url);
  if (extension == u"gif") return std::make_shared<GIF>(url);
  return std::make_shared<OtherItem>(url);
}

std::optional<ScreenCaptureItemModel> ScreenCaptureStore::itemModel(const QUrl& url) const {
  if (!screenCaptureURLsGroup_.value().urls.contains(url)) return std::nullopt;
  ScreenCapturePtr item = screenCapture(url);
  const ShareState state = shareStatesService_->state(*item);
  auto text = progressText(*item, state);
  return ScreenCaptureItemModel{std::move(item), state, std::move(text)};
}

std::optional<QString> ScreenCaptureStore::progressText(const ScreenCapture& item, ShareState state) const {
  if (state != ShareState::uploading) return std::nullopt;
  const auto progress = shareStatesService_->progress(item);
  if (!progress) return std::nullopt;
  return progressText(progress->fileSize, progress->progress);
}

QString ScreenCaptureStore::progressText(qint64 fileSize, double progress) {
  const double megabytes = static_cast<double>(fileSize) / (1024.0 * 1024.0);
  return QStringLiteral("↑ %1MB of %2MB").arg(megabytes * progress, 0, 'f', 1).arg(megabytes, 0, 'f', 1);
}

void ScreenCaptureStore::shareStateDidChange(const ScreenCapturePtr& item, ShareState state) {
  MainQueue::async([store = weak_from_this(), item, state] {
    auto strong = store.lock();
    if (!strong) return;
    strong->itemDidUpdatedPublisher_.send(
        {ScreenCaptureItemUpdate{item, ScreenCaptureItemUpdateType::shareState(state)},
         strong->screenCaptureURLsGroup_.value().urls});
  });
}

void ScreenCaptureStore::progressDidChange(const ScreenCapturePtr& item, qint64 fileSize, double progress) {
  MainQueue::async([store = weak_from_this(), item, text = progressText(fileSize, progress)] {
    auto strong = store.lock();
    if (!strong) return;
    strong->itemDidUpdatedPublisher_.send(
        {ScreenCaptureItemUpdate{item, ScreenCaptureItemUpdateType::progressText(text)},
         strong->screenCaptureURLsGroup_.value().urls});
  });
}

void ScreenCaptureStore::setShareService(std::weak_ptr<ShareService> shareService) {
  std::lock_guard lock(shareServiceMutex_);
  shareService_ = std::move(shareService);
}

void ScreenCaptureStore::fetchShareURL(const ScreenCapturePtr& item) {
  std::shared_ptr<ShareService> share;
  {
    std::lock_guard lock(shareServiceMutex_);
    share = shareService_.lock();
  }
  if (!share || !item) return;
  const auto helper = share->shareURLHelper();
  if (!helper) return;
  auto check = [weakShare = std::weak_ptr<ShareService>(share), item](std::optional<QUrl> link) {
    // The store is ending: the digest was given up, not missing.
    if (DispatchQueue::currentIsCancelled()) return;
    if (!link) {
      Log::error(QStringLiteral("Can't make the public link of %1: the file has no digest")
                     .arg(item->fileURL().toLocalFile()));
      return;
    }
    if (auto share = weakShare.lock()) share->checkRemoteState(*link, item);
  };
  helper->fetchShareURL(item, shareURLQueue_, std::move(check));
}

// --- file operations

QUrl ScreenCaptureStore::uniqueURL(const QUrl& folder, const QString& fileName) const {
  const QDir dir(folder.toLocalFile());
  QString candidate = fileName;
  while (entryExists(dir.filePath(candidate))) candidate = CaptureFiles::nextFreeName(candidate);
  return QUrl::fromLocalFile(dir.filePath(candidate));
}

template <class Place>
StoreURLResult ScreenCaptureStore::placeUnique(const QString& folder, const QString& fileName, Place place) const {
  const QUrl folderURL = QUrl::fromLocalFile(folder);
  for (int attempt = 0; attempt < kPlacementAttempts; ++attempt) {
    const QUrl url = uniqueURL(folderURL, fileName);
    const auto error = place(url.toLocalFile());
    if (!error) return StoreURLResult::success(url);
    if (error->code != Code::fileExists) return StoreURLResult::failure(*error);
  }
  return StoreURLResult::failure(ScreenCaptureStoreError(
      Code::fileExists, QStringLiteral("No free name for \"%1\" in \"%2\"").arg(fileName, folder), folder));
}

std::optional<QUrl> ScreenCaptureStore::copyScreenshot(const QUrl& source, const std::optional<QUrl>& folder) {
  auto fail = [](const ScreenCaptureStoreError& error) -> std::optional<QUrl> {
    Log::error(QStringLiteral("Error copying screenshot. ") + errorSuffix(error.localizedDescription()));
    record(error);
    return std::nullopt;
  };
  QString destination;
  if (folder) {
    destination = cleanAbsolute(folder->toLocalFile());
  } else {
    const StoreURLResult userFiles = userFilesDirectory();
    if (!userFiles) return fail(*userFiles.error());
    destination = userFiles.value().toLocalFile();
  }
  const ImageFormat format = image_format::fromText(pathExtension(source));
  const QString name = screencaptureHelper_->fileName(kScreenShotPrefix, image_format::fileExtension(format));
  const QByteArray sourcePath = NativePath::fromURL(source);
  const StoreURLResult result = placeUnique(
      destination, name, [&](const QString& path) { return CaptureFiles::copyExclusive(sourcePath, path); });
  if (!result) return fail(*result.error());
  return result.value();
}

std::optional<QUrl> ScreenCaptureStore::saveImage(const QByteArray& data, ImageFormat format) {
  auto fail = [](const ScreenCaptureStoreError& error) -> std::optional<QUrl> {
    Log::error(QStringLiteral("Error saving image. ") + errorSuffix(error.localizedDescription()));
    record(error);
    return std::nullopt;
  };
  const StoreURLResult userFiles = userFilesDirectory();
  if (!userFiles) return fail(*userFiles.error());
  const QString name = screencaptureHelper_->fileName(kScreenShotPrefix, image_format::fileExtension(format));
  const StoreURLResult result = placeUnique(userFiles.value().toLocalFile(), name, [&](const QString& path) {
    return CaptureFiles::writeExclusive(data, path);
  });
  if (!result) return fail(*result.error());
  return result.value();
}

StoreURLResult ScreenCaptureStore::bringIntoStore(const QUrl& source, bool move) {
  const StoreURLResult userFiles = userFilesDirectory();
  if (!userFiles) return userFiles;
  // Read by the name's own bytes; the copy is named by its text.
  const QByteArray sourcePath = NativePath::fromURL(source);
  const StoreURLResult placed =
      placeUnique(userFiles.value().toLocalFile(), source.fileName(), [&](const QString& path) {
        return move ? CaptureFiles::moveExclusive(sourcePath, path) : CaptureFiles::copyExclusive(sourcePath, path);
      });
  if (!placed) return placed;
  // A failed stamp leaves the file in place.
  if (auto error = CaptureFiles::stampModificationDate(placed.value().toLocalFile(), QDateTime::currentDateTime())) {
    return StoreURLResult::failure(*error);
  }
  return placed;
}

StoreURLResult ScreenCaptureStore::copyItemToStore(const QUrl& source) {
  StoreURLResult result = bringIntoStore(source, false);
  if (!result) Log::error(QStringLiteral("Error copying itemm to store. Error: %1").arg(result.error()->message));
  return result;
}

StoreURLResult ScreenCaptureStore::moveItemToStore(const QUrl& source) { return bringIntoStore(source, true); }

void ScreenCaptureStore::removeItems(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return;
  // What the user was asked to agree to.
  const bool toTrash = settings_->trashMenuBarItems();
  // Resolved here, on the main thread, where the alert is shown.
  std::shared_ptr<AlertsPresenterService> presenter = alertsPresenter_.get();
  // On the store's queue, never on the caller's thread: a Trash on another
  // file system takes a copy of each file. Behind the listings and the
  // watcher's reports queued before it.
  directoryWatcherQueue_.async([urls, toTrash, presenter = std::move(presenter)] {
    QStringList failures;
    for (const QUrl& url : urls) {
      // By the name's own bytes: one that is no text still names its file.
      const QByteArray path = NativePath::fromURL(url);
      const auto error = toTrash ? CaptureFiles::moveToTrash(path) : CaptureFiles::remove(path);
      // A file that is gone already needs no word.
      if (!error || !entryExists(path)) continue;
      const QString message = QStringLiteral("Can't delete \"%1\", which stays where it is. %2")
                                  .arg(QFile::decodeName(path), error->localizedDescription());
      Log::error(message);
      record(*error);
      failures.append(message);
    }
    // One alert for the lot; the files named in it are where they were.
    if (failures.isEmpty()) return;
    MainQueue::async([presenter, message = failures.join(u'\n')] { presenter->presentError(message); });
  });
}

void ScreenCaptureStore::deleteUploadedItem(const ScreenCapturePtr& item) {
  std::shared_ptr<ShareService> share;
  {
    std::lock_guard lock(shareServiceMutex_);
    share = shareService_.lock();
  }
  if (!share || !item) return;
  auto task = share->deleteUploaded(item);
  if (!task) return;
  task->setDelegate(share);
  share->uploadQueue().operationQueue().addOperation(std::move(task));
}

}  // namespace kelvo
