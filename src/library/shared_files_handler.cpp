/*
 * Moves files that appear in the shared storage folder into the capture store, and shares them
 * when the account store has a user. A directory watcher reports new files, a report asks for an
 * import pass, and passes run as blocks on the handler's queue. A file is removed from the folder
 * only after its copy succeeded; one still being written stays for a later pass. Creating the
 * handler starts neither the watcher nor a pass: startWatching and importSharedFiles do that.
 */
#include "library/shared_files_handler.h"

#include "core/file_storage.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/user_account_store_service.h"
#include "core/screen_capture_store_service.h"
#include "platform/dispatch/dispatch_labels.h"
#include "platform/logging/log.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kelvo {

namespace {

// Whether some process has the file open for writing: a read lease is
// refused then. Where leases are not available the file counts as complete.
bool isOpenForWriting(const QString& path) {
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a pipe from stalling the queue. A file that
  // can't be opened counts as not busy, which leaves the outcome to the copy.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool busy = false;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    // Only EAGAIN points to a conflicting open; another error, as from a file system without
    // leases, lets the import go on.
    busy = errno == EAGAIN;
  }
  ::close(fd);
  return busy;
}

}  // namespace

// The watcher holds its delegate weakly and may lock it on the queue's
// thread; the relay keeps the handler itself out of that, so the handler is
// never released there.
class SharedFilesHandler::WatcherRelay final : public DirectoryWatcherDelegate {
 public:
  explicit WatcherRelay(SharedFilesHandler* handler) : handler_(handler) {}
  void directoryWatcherDidChange(const QSet<QUrl>& added, const QSet<QUrl>& removed) override {
    handler_->directoryDidChange(added, removed);
  }

 private:
  SharedFilesHandler* handler_;
};

// The constructor looks up these same five keys, so a new dependency belongs in both places.
QStringList SharedFilesHandler::neededServices() {
  using namespace service_keys;
  return {fileStorageService, screenCaptureStoreService, shareService, shareStatesService, userAccountStoreService};
}

std::shared_ptr<SharedFilesHandler> SharedFilesHandler::create(Container& container, CopyToStore copyToStore) {
  return std::make_shared<SharedFilesHandler>(Token{}, container, std::move(copyToStore));
}

SharedFilesHandler::SharedFilesHandler(Token, Container& container, CopyToStore copyToStore)
    : fileStorageService_(service_keys::fileStorageService, container),
      screenCaptureStoreService_(service_keys::screenCaptureStoreService, container),
      shareService_(service_keys::shareService, container),
      shareStatesService_(service_keys::shareStatesService, container),
      userAccountStore_(service_keys::userAccountStoreService, container),
      copyToStore_(std::move(copyToStore)),
      queue_(QString::fromLatin1(kSharedFilesHandlerQueueLabel)),
      relay_(std::make_shared<WatcherRelay>(this)) {}

SharedFilesHandler::~SharedFilesHandler() {
  if (directoryWatcher_) directoryWatcher_->stop();
  alive_->store(false);
}

// The block shares ownership of the flag, so the flag can be read after the handler is gone. A
// block that starts once the destructor has cleared it does nothing.
void SharedFilesHandler::onQueue(std::function<void()> block) {
  queue_.async([alive = alive_, block = std::move(block)] {
    if (alive->load()) block();
  });
}

void SharedFilesHandler::importSharedFiles() {
  onQueue([this] { runImportPass(); });
}

void SharedFilesHandler::startWatching() {
  const std::optional<QUrl> folder = fileStorageService_->sharedStorageURL();
  // Without a shared folder, a watcher from an earlier call is left as it is.
  if (!folder) return;
  if (directoryWatcher_) directoryWatcher_->stop();
  directoryWatcher_ = std::make_unique<DirectoryWatcher>(folder->toLocalFile(), queue_);
  directoryWatcher_->setDelegate(relay_);
  if (!directoryWatcher_->start()) {
    Log::error(QStringLiteral("Can't watch the shared storage folder %1").arg(folder->toLocalFile()));
  }
}

bool SharedFilesHandler::isWatching() const { return directoryWatcher_ && directoryWatcher_->isRunning(); }

void SharedFilesHandler::directoryDidChange(const QSet<QUrl>& added, const QSet<QUrl>& /*removed*/) {
  // Removals start no pass: runImportPass itself deletes the files it has imported.
  if (added.isEmpty()) return;
  onQueue([this] { importSharedFiles(); });
}

void SharedFilesHandler::waitForPendingPasses() {
  // A pass may schedule another (a change report); two rounds take both.
  for (int round = 0; round < 2; ++round) queue_.sync([] {});
}

void SharedFilesHandler::runImportPass() {
  const QList<QUrl> files = fileStorageService_->sharedStorageFiles();
  for (const QUrl& url : files) {
    const QString path = url.toLocalFile();
    if (isOpenForWriting(path)) {
      Log::debug(QStringLiteral("Shared file \"%1\" is still being written").arg(path));
      continue;
    }
    if (!copyToLibrary(url)) {
      Log::error(QStringLiteral("Shared file \"%1\" is kept for the next try").arg(path));
      continue;
    }
    // Comes after the copy, so an interruption between the two leaves the file to be imported
    // again rather than lost.
    QFile::remove(path);
  }
}

bool SharedFilesHandler::copyToLibrary(const QUrl& fileURL) {
  // A given function replaces the whole step, sharing included, and its result decides whether the
  // file is removed.
  if (copyToStore_) return copyToStore_(fileURL);
  const StoreURLResult copied = screenCaptureStoreService_->copyItemToStore(fileURL);
  if (!copied) {
    Log::error(QStringLiteral("Can't copy screencast to store: %1").arg(copied.error()->localizedDescription()));
    return false;
  }
  const ScreenCapturePtr item = screenCaptureStoreService_->screenCapture(copied.value());
  // Without a user the capture is stored but not shared. The state is set before share is called,
  // so it can't overwrite one that sharing sets.
  if (userAccountStore_->user()) {
    shareStatesService_->setState(item, ShareState::preparingForUploading);
    shareService_->share(item);
  }
  return true;
}

}  // namespace kelvo
