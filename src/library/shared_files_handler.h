#pragma once

#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/watcher/directory_watcher.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

namespace kelvo {

class FileStorageService;
class ScreenCaptureStoreService;
class ShareService;
class ShareStatesService;
class UserAccountStoreService;

// Brings the files the share executable leaves in the shared folder into the
// capture library: at launch whatever is waiting, then every file that is
// completed there while the program runs. Each file is copied into the user
// files folder, shared when a user is signed in, and removed from the shared
// folder only once the copy is in the library; a failed copy stays for the
// next pass. Only regular files of this user are taken; links and other
// kinds are left alone (and logged by the storage), as are files some
// process still has open for writing (their completion is reported again).
class SharedFilesHandler final {
 private:
  struct Token {};

 public:
  // Copies one file into the capture library; true when it arrived there.
  using CopyToStore = std::function<bool(const QUrl& fileURL)>;

  // Takes `fileStorageService`, `screenCaptureStoreService`, `shareService`,
  // `shareStatesService` and `userAccountStoreService` from `container`
  // eagerly. `copyToStore` replaces the copy into the library (tests).
  static std::shared_ptr<SharedFilesHandler> create(Container& container = Container::shared(),
                                                    CopyToStore copyToStore = {});
  SharedFilesHandler(Token, Container& container, CopyToStore copyToStore);
  // The container keys the handler (and the store it copies through) is
  // made with; create() needs a factory for each.
  static QStringList neededServices();
  // Stops watching; a pass that is running ends first, queued ones are
  // dropped.
  ~SharedFilesHandler();

  SharedFilesHandler(const SharedFilesHandler&) = delete;
  SharedFilesHandler& operator=(const SharedFilesHandler&) = delete;

  // Schedules one import pass on the handler's queue and returns at once.
  void importSharedFiles();
  // (Re)creates the watcher on the shared folder and starts it; nothing
  // without a shared folder.
  void startWatching();
  bool isWatching() const;

  // The watcher's report: a pass when at least one file was added or
  // completed; removals alone start none.
  void directoryDidChange(const QSet<QUrl>& added, const QSet<QUrl>& removed);

  // Returns once every pass scheduled so far has run.
  void waitForPendingPasses();

 private:
  class WatcherRelay;

  // Runs `block` on the queue unless the handler is being destroyed.
  void onQueue(std::function<void()> block);
  void runImportPass();
  bool copyToLibrary(const QUrl& fileURL);

  Injected<FileStorageService> fileStorageService_;
  Injected<ScreenCaptureStoreService> screenCaptureStoreService_;
  Injected<ShareService> shareService_;
  Injected<ShareStatesService> shareStatesService_;
  Injected<UserAccountStoreService> userAccountStore_;
  CopyToStore copyToStore_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  // Declared after the services, so it is joined while they still exist.
  DispatchQueue queue_;
  std::shared_ptr<WatcherRelay> relay_;
  std::unique_ptr<DirectoryWatcher> directoryWatcher_;
};

}  // namespace kelvo
