#pragma once

#include "core/input_settings.h"
#include "core/screen_capture_store_service.h"
#include "core/screen_capture.h"
#include "core/screen_capture_store_error.h"
#include "core/share_service.h"
#include "core/share_state.h"
#include "core/share_states_service.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/reactive/any_publisher.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace kelvo {

class AlertsPresenterService;
class DirectoriesService;
class DirectoryWatcher;
class ScreenCaptureHelperService;
class SettingsService;

class ScreenCaptureStore final : public ScreenCaptureStoreService,
                                 public ShareStatesServiceDelegate,
                                 public std::enable_shared_from_this<ScreenCaptureStore> {
 private:
  struct Token {};

 public:
  // How long a hidden temporary of a copy into the capture folder stays
  // unchanged before the start-up listing takes it for one cut off.
  static constexpr std::chrono::seconds staleTemporaryAge{60};

  // Takes `screenCaptureHelperService`, `shareStatesService`,
  // `directoriesService` and `settingsService` from `container` eagerly,
  // then creates the folders, starts the watcher and schedules the first
  // listing (`newItems`), which first removes the stale temporaries of
  // copies that were cut off. Error alerts go through `alertsPresenterService`,
  // resolved when one is shown.
  static std::shared_ptr<ScreenCaptureStore> create(Container& container = Container::shared());

  ScreenCaptureStore(Token, Container& container);
  ~ScreenCaptureStore() override;

  StoreURLResult userFilesDirectory() const override;
  void changeDirectory() override;
  ScreenCaptureURLsGroup screenCaptureURLsGroup() const override { return screenCaptureURLsGroup_.value(); }
  AnyPublisher<ScreenCaptureURLsGroup> screenCaptureURLsGroupPublisher() const override;
  AnyPublisher<QSet<QUrl>> urlsPublisher() const override;
  AnyPublisher<ItemUpdate> itemDidUpdatedPublisher() const override;
  AnyPublisher<std::monostate> directoryWillChangePublisher() const override;
  bool isEmpty() const override;

  ScreenCapturePtr screenCapture(const QUrl& url) const override;
  std::optional<ScreenCaptureItemModel> itemModel(const QUrl& url) const override;
  std::optional<QString> progressText(const ScreenCapture& item, ShareState state) const override;
  void fetchShareURL(const ScreenCapturePtr& item) override;

  std::optional<QUrl> copyScreenshot(const QUrl& source, const std::optional<QUrl>& folder = std::nullopt) override;
  std::optional<QUrl> saveImage(const QByteArray& data, ImageFormat format) override;
  StoreURLResult copyItemToStore(const QUrl& source) override;
  StoreURLResult moveItemToStore(const QUrl& source) override;
  QUrl uniqueURL(const QUrl& folder, const QString& fileName) const override;
  // Returns at once; the files go on the store's queue.
  void removeItems(const QList<QUrl>& urls) override;
  void deleteUploadedItem(const ScreenCapturePtr& item) override;
  void setShareService(std::weak_ptr<ShareService> shareService) override;

  // ShareStatesServiceDelegate: forwarded to the main thread.
  void shareStateDidChange(const ScreenCapturePtr& item, ShareState state) override;
  void progressDidChange(const ScreenCapturePtr& item, qint64 fileSize, double progress) override;

  // Creates the folders; on success restarts the watcher and lists the
  // folder again (`directoryChanged` when `directoryWasSwitched`). A folder
  // the file system refused to write is repaired once per run (see
  // repairPermissions()); any other failure, or a second one, is shown in an
  // error alert. Either way the set keeps its last value.
  void ensureDirectories(bool directoryWasSwitched);
  // Lists the user files folder (on the watcher's queue, after any watcher
  // start already queued) and publishes the whole set on the main thread.
  // A folder that cannot be listed is logged; the set keeps its last value.
  void reloadItems(bool directoryWasSwitched);
  // Applies a watcher report to the set and publishes it; main thread.
  // `addedKeys` are the sort keys of the added URLs, read on the watcher's
  // queue (an added URL without them counts as unreadable).
  void applyChanges(const QSet<QUrl>& added, const QSet<QUrl>& removed, const CaptureSortKeyMap& addedKeys = {});

  // Makes the folder that refused a write private to its owner (chmod 700,
  // as this user, no shell, no elevation). True when it worked.
  bool repairPermissions(const QString& folder);

  // The store's own queue (see directoryWatcherQueue_).
  DispatchQueue& queue() { return directoryWatcherQueue_; }

  // "↑ <sent>MB of <size>MB", one decimal each, a megabyte being 1024 × 1024
  // bytes.
  static QString progressText(qint64 fileSize, double progress);

 private:
  class WatcherForwarder;

  std::optional<ScreenCaptureStoreError> createDirectories();
  void presentError(const QString& message) const;
  void startDirectoryWatcher(const QString& folder);
  void stopDirectoryWatcher();
  // Puts a new file into `folder` under the first free name derived from
  // `fileName`, by `place` (which must refuse a taken name with fileExists).
  template <class Place>
  StoreURLResult placeUnique(const QString& folder, const QString& fileName, Place place) const;
  StoreURLResult bringIntoStore(const QUrl& source, bool move);

  Injected<ScreenCaptureHelperService> screencaptureHelper_;
  Injected<ShareStatesService> shareStatesService_;
  Injected<DirectoriesService> directoriesService_;
  Injected<SettingsService> settings_;
  LazyInjected<AlertsPresenterService> alertsPresenter_;

  // The watcher lives on this queue: it is stopped and started there, and
  // its reports, the folder listings and the removals go through it in order.
  DispatchQueue directoryWatcherQueue_;
  // Where public links are computed; cancelled when the store ends.
  DispatchQueue shareURLQueue_;
  std::unique_ptr<DirectoryWatcher> directoryWatcher_;  // watcher queue only
  std::shared_ptr<WatcherForwarder> watcherForwarder_;
  std::weak_ptr<ShareService> shareService_;
  mutable std::mutex shareServiceMutex_;
  // Whether the start-up listing has removed stale temporaries.
  std::atomic<bool> temporariesSwept_{false};
  std::atomic<bool> permissionRepairTried_{false};

  CurrentValueSubject<ScreenCaptureURLsGroup> screenCaptureURLsGroup_{ScreenCaptureURLsGroup{}};
  PassthroughSubject<ItemUpdate> itemDidUpdatedPublisher_;
  PassthroughSubject<std::monostate> directoryWillChangePublisher_;
};

}  // namespace kelvo
