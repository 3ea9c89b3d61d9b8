#pragma once

// Stand-ins for the sharing services and a fixture that builds the capture
// library's services over a temporary home folder.

#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/user_account_store_service.h"
#include "library/screen_capture_store.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/logging/log.h"
#include "platform/screen/fixed_screen_provider.h"
#include "support/posted_events.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace kelvo::test {

// In milliseconds, and only an upper limit: a wait ends as soon as its condition holds.
constexpr int kWatcherTimeout = 15000;

// Keeps states and progress by local file path, so different item objects for one file share an
// entry.
class FakeShareStatesService final : public ShareStatesService {
 public:
  ShareState state(const ScreenCapture& item) const override {
    std::lock_guard lock(mutex_);
    // A file whose state was never set answers unknown.
    return states_.value(item.fileURL().toLocalFile(), ShareState::unknown);
  }
  std::optional<ProgressModel> progress(const ScreenCapture& item) const override {
    std::lock_guard lock(mutex_);
    const auto it = progress_.find(item.fileURL().toLocalFile());
    // The value is copied into the result while the lock is still held, so a later insert cannot
    // invalidate it.
    return it == progress_.end() ? std::nullopt : std::optional<ProgressModel>(*it);
  }
  void setState(const ScreenCapturePtr& item, ShareState state) override {
    {
      std::lock_guard lock(mutex_);
      states_.insert(item->fileURL().toLocalFile(), state);
      // Keeps each call in order, repeats included, while states_ holds just the latest state of a
      // file.
      setStates_.push_back({item->fileURL(), state});
    }
    // Called after the lock is released: a delegate that asks for state() in return would
    // otherwise block on the mutex, which is not recursive. A delegate that no longer exists is
    // skipped.
    if (auto delegate = delegate_.lock()) delegate->shareStateDidChange(item, state);
  }
  void setDelegate(std::weak_ptr<ShareStatesServiceDelegate> delegate) override { delegate_ = std::move(delegate); }

  void setProgress(const QUrl& url, ProgressModel model) {
    std::lock_guard lock(mutex_);
    progress_.insert(url.toLocalFile(), model);
  }
  // Changes what state() answers without telling the delegate or adding to setStates(), for a
  // state that was there before the test begins.
  void setStoredState(const QUrl& url, ShareState state) {
    std::lock_guard lock(mutex_);
    states_.insert(url.toLocalFile(), state);
  }
  std::vector<std::pair<QUrl, ShareState>> setStates() const {
    std::lock_guard lock(mutex_);
    return setStates_;
  }

 private:
  mutable std::mutex mutex_;
  QHash<QString, ShareState> states_;
  QHash<QString, ProgressModel> progress_;
  std::vector<std::pair<QUrl, ShareState>> setStates_;
  std::weak_ptr<ShareStatesServiceDelegate> delegate_;
};

// A delete task that contacts nothing and is over as soon as it begins; ran tells a test whether
// it was started at all.
class FakeUploadTask final : public DeleteTask {
 public:
  FakeUploadTask() : DeleteTask(nullptr) {}
  std::atomic<bool> ran{false};

 protected:
  void begin() override {
    DeleteTask::begin();
    ran = true;
    // Finished is set last, so whoever waits for the end finds ran set and the task no longer
    // executing.
    setExecuting(false);
    setFinished(true);
  }
};

class FakeUploadQueue final : public UploadQueueService {
 public:
  OperationQueue& operationQueue() override { return queue_; }

 private:
  OperationQueue queue_{QStringLiteral("upload queue")};
};

// Names links as the share-URL helper does: the digest and the extension.
class FakeShareURLHelper final : public ShareURLHelperService {
 public:
  std::optional<QUrl> publicURL(const ScreenCapture&, bool) const override { return std::nullopt; }
  std::optional<QUrl> thumbnailURL(const ScreenCapture&) const override { return std::nullopt; }
  // A screencast's page, every other item's file.
  std::optional<QUrl> shareURL(const ScreenCapture& item) const override {
    const auto name = publicLinkFileName(item.hash(), item.fileExtension());
    // Without a link name for the digest and extension there is no link either.
    if (!name) return std::nullopt;
    const bool page = dynamic_cast<const Screencast*>(&item) != nullptr;
    // A screencast's page differs from its file's link by a v in front of the name.
    return QUrl(QStringLiteral("https://links.test/") + (page ? QStringLiteral("v") : QString()) + *name);
  }
  void fetchShareURL(const ScreenCapturePtr& item, DispatchQueue& queue, Completion completion) override {
    // linkBegun is copied when the link is asked for, so setting it later does not reach fetches
    // already queued. Capturing the item keeps it alive until its turn.
    queue.async([item, begun = linkBegun, completion = std::move(completion)] {
      if (begun) begun(*item);
      const auto name = publicLinkFileName(item->hash(), item->fileExtension());
      // This is the file's link, without the v even for a screencast. The completion runs on the
      // queue that was passed in.
      completion(name ? std::optional<QUrl>(QUrl(QStringLiteral("https://links.test/") + *name)) : std::nullopt);
    });
  }
  // Told on the link's queue as each link is begun; set before asking.
  std::function<void(const ScreenCapture& item)> linkBegun;
};

// Sharing here means being noted in a list: nothing is uploaded and no share state changes.
class FakeShareService final : public ShareService {
 public:
  void share(const ScreenCapturePtr& item) override {
    std::lock_guard lock(mutex_);
    shared_.push_back(item);
  }
  std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr& /*item*/) override {
    // With giveDeleteTask off, callers meet the case that there is no remote copy to delete.
    if (!giveDeleteTask) return nullptr;
    // Kept so that a test can look at ran later; a further call replaces it.
    lastDeleteTask = std::make_shared<FakeUploadTask>();
    return lastDeleteTask;
  }
  UploadQueueService& uploadQueue() override { return uploadQueue_; }
  std::shared_ptr<ShareURLHelperService> shareURLHelper() const override { return helper_; }
  FakeShareURLHelper& fakeShareURLHelper() { return *helper_; }
  void checkRemoteState(const QUrl& link, const ScreenCapturePtr& item) override {
    std::lock_guard lock(mutex_);
    remoteChecks_.push_back({link, item->fileURL()});
  }

  std::vector<ScreenCapturePtr> shared() const {
    // Returns a copy, so a test can go through it while other threads go on sharing.
    std::lock_guard lock(mutex_);
    return shared_;
  }
  std::vector<std::pair<QUrl, QUrl>> remoteChecks() const {
    std::lock_guard lock(mutex_);
    return remoteChecks_;
  }

  bool giveDeleteTask = true;
  std::shared_ptr<FakeUploadTask> lastDeleteTask;

 private:
  mutable std::mutex mutex_;
  std::vector<ScreenCapturePtr> shared_;
  std::vector<std::pair<QUrl, QUrl>> remoteChecks_;
  FakeUploadQueue uploadQueue_;
  // One helper for the whole life of the service, so a linkBegun set through fakeShareURLHelper()
  // reaches the object that callers of shareURLHelper() hold.
  std::shared_ptr<FakeShareURLHelper> helper_ = std::make_shared<FakeShareURLHelper>();
};

class FakeUserAccountStore final : public UserAccountStoreService {
 public:
  // Signed in exactly while email is set; it is read at each call, so a test can switch users
  // between two calls.
  std::optional<User> user() const override { return email ? std::optional<User>(User{*email}) : std::nullopt; }
  std::optional<QString> authToken() const override { return std::nullopt; }
  bool setAuthToken(const std::optional<QString>&) override { return false; }
  UserDefaults& storage() const override { return UserDefaults::standard(); }
  // The account counts as loaded from the start, so the handler runs before this returns.
  void whenLoaded(std::function<void()> handler) override { handler(); }
  std::optional<QString> email;
};

class RecordingAlertsPresenter final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  // Goes through presentError(), so both kinds of alert end up in one list in the order they came.
  void present(const LocalizedError& error) override { presentError(error.localizedDescription()); }
  std::vector<QString> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<QString> messages_;
};

// Collects log lines for as long as it lives. Its end clears the sink rather than bringing back an
// earlier one, so two captures must not overlap.
class LogCapture {
 public:
  LogCapture() {
    // The sink holds a bare pointer to this object, which is why the destructor has to remove it.
    Log::setSink([this](LogLevel level, const QString& message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, message});
    });
  }
  ~LogCapture() { Log::setSink(nullptr); }

  std::vector<QString> lines(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<QString> result;
    for (const auto& [lineLevel, line] : lines_) {
      if (lineLevel == level) result.push_back(line);
    }
    return result;
  }
  bool hasError(const QString& prefix) const {
    // lines() returns a copy, so the search runs without the lock and logging can go on meanwhile.
    for (const QString& line : lines(LogLevel::error)) {
      if (line.startsWith(prefix)) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, QString>> lines_;
};

// Creates missing parent folders and replaces a file that is already there. A failed open ends
// just this helper: the failure is recorded, but the calling test goes on.
inline void writeFile(const QString& path, const QByteArray& content = "data") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened and an empty one give the same result, so a test that has to tell
  // them apart must check for existence as well.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Visible and hidden entries of a folder, sorted.
inline QStringList entries(const QString& folder) {
  // The fixed order lets tests compare whole lists. A folder that does not exist gives an empty
  // list.
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A temporary home: Pictures/, share/ (the Library folder) and the service
// container with the real settings, folders and naming, and stand-ins for
// the sharing services and alerts. The clock of file names is `now`.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Settings are stored inside the temporary home, so tests do not see each other's values.
    defaults_ = std::make_unique<UserDefaults>(path(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<DirectoriesService>(directoriesService, [this] {
      return std::make_shared<DirectoriesManager>(
          container_, FileLocationRoots{path(QStringLiteral("Pictures")), path(QStringLiteral("share"))});
    });
    container_.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] {
      // The lambda reads now when a name is made, so a test can change the time after the service
      // was resolved.
      return std::make_shared<ScreenCaptureHelper>(container_, std::make_shared<FixedScreenProvider>(),
                                                   [this] { return now; });
    });
    container_.registerFactory<ShareStatesService>(shareStatesService, [this] { return shareStates_; });
    container_.registerFactory<ShareService>(shareService, [this] { return shareService_; });
    container_.registerFactory<UserAccountStoreService>(userAccountStoreService, [this] { return userStore_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    // The store is built when it is first resolved, not here, so a test that has to prepare files
    // or settings beforehand can do so after SetUp().
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService,
                                                          [this] { return ScreenCaptureStore::create(container_); });
  }

  QString path(const QString& relative) const { return dir_.filePath(relative); }
  // The default place; a test that stores another capture folder in the settings has to build its
  // own path.
  QString captureFolder() const { return path(QStringLiteral("Pictures/Kelvo")); }
  QString capture(const QString& name) const { return QDir(captureFolder()).filePath(name); }
  QUrl captureURL(const QString& name) const { return QUrl::fromLocalFile(capture(name)); }
  QString videosFolder() const { return path(QStringLiteral("share/kelvo/videos")); }

  std::shared_ptr<ScreenCaptureStore> store() {
    // The cast holds because the factory in SetUp() registers a ScreenCaptureStore; a test that
    // registers another type under this key must not call store().
    return std::static_pointer_cast<ScreenCaptureStore>(
        container_.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService));
  }

  // Waits until the store's URL set is `expected`.
  bool waitForURLs(const QSet<QUrl>& expected) {
    auto target = store();
    // Sets are compared, so the order does not matter. The wait runs the event loop, which lets
    // changes be published on the main thread meanwhile.
    return QTest::qWaitFor([&] { return target->screenCaptureURLsGroup().urls == expected; }, kWatcherTimeout);
  }

  // Returns once what the store had queued on its watcher's queue (its
  // listings, the watcher's reports) has run and been published on the main
  // thread.
  bool waitForStoreQueue() {
    // The queue comes first and the posted events second: the other way round, a result posted by
    // the last queued block would be missed.
    store()->queue().sync([] {});
    return waitForPostedEvents();
  }

  QDateTime now = QDateTime(QDate(2024, 1, 5), QTime(15, 4, 5));

  // Members are destroyed in reverse order, so the folder, declared first, is removed after
  // everything that works in it. Likewise defaults_ stands before settings_, which is given a
  // reference to it.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<FakeShareStatesService> shareStates_ = std::make_shared<FakeShareStatesService>();
  std::shared_ptr<FakeShareService> shareService_ = std::make_shared<FakeShareService>();
  std::shared_ptr<FakeUserAccountStore> userStore_ = std::make_shared<FakeUserAccountStore>();
  std::shared_ptr<RecordingAlertsPresenter> alerts_ = std::make_shared<RecordingAlertsPresenter>();
};

}  // namespace kelvo::test
