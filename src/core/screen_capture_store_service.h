#pragma once

#include "core/input_settings.h"
#include "core/screen_capture.h"
#include "core/screen_capture_store_error.h"
#include "core/share_service.h"
#include "core/share_state.h"
#include "core/sort_capture_urls.h"
#include "platform/reactive/any_publisher.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace kelvo {

// The kind of the latest change of the capture store's URL set.
struct ScreenCaptureUpdateType {
  enum class Kind { itemsAddedRemoved, newItems, directoryChanged };

  static ScreenCaptureUpdateType itemsAddedRemoved(QSet<QUrl> added, QSet<QUrl> removed) {
    return {Kind::itemsAddedRemoved, std::move(added), std::move(removed)};
  }
  static ScreenCaptureUpdateType newItems() { return {Kind::newItems, {}, {}}; }
  static ScreenCaptureUpdateType directoryChanged() { return {Kind::directoryChanged, {}, {}}; }

  Kind kind = Kind::newItems;
  // The watcher's sets, for itemsAddedRemoved only.
  QSet<QUrl> added;
  QSet<QUrl> removed;

  bool operator==(const ScreenCaptureUpdateType&) const = default;
};

// The capture store's current set of file URLs with the kind of its latest
// change.
struct ScreenCaptureURLsGroup {
  QSet<QUrl> urls;
  ScreenCaptureUpdateType latestUpdate = ScreenCaptureUpdateType::newItems();
  // The sort keys of the URLs, read off the main thread when each was
  // listed or last reported; a URL without keys counts as unreadable.
  CaptureSortKeyMap keys;

  bool operator==(const ScreenCaptureURLsGroup&) const = default;
};

// What changed about one item.
struct ScreenCaptureItemUpdateType {
  enum class Kind { shareState, progressText };

  static ScreenCaptureItemUpdateType shareState(ShareState state) { return {Kind::shareState, state, std::nullopt}; }
  static ScreenCaptureItemUpdateType progressText(std::optional<QString> text) {
    return {Kind::progressText, ShareState::unknown, std::move(text)};
  }

  Kind kind = Kind::shareState;
  ShareState state = ShareState::unknown;  // for shareState
  std::optional<QString> text;             // for progressText
};

struct ScreenCaptureItemUpdate {
  ScreenCapturePtr screenCapture;
  ScreenCaptureItemUpdateType updateType;
};

// One row of the capture list.
struct ScreenCaptureItemModel {
  ScreenCapturePtr screenCapture;
  ShareState state = ShareState::unknown;
  std::optional<QString> progressText;
};

// A capture file with an optional state; equal, and hashed alike, by its
// file URL alone.
struct ScreenCaptureStoreModel {
  QUrl localUrl;
  std::optional<ShareState> state;

  bool operator==(const ScreenCaptureStoreModel& other) const { return localUrl == other.localUrl; }
};
inline size_t qHash(const ScreenCaptureStoreModel& model, size_t seed = 0) { return qHash(model.localUrl, seed); }

using StoreURLResult = StoreResult<QUrl>;

// The capture library on disk. Container key `screenCaptureStoreService`.
//
// The user files folder (where every capture lives) is the path of the
// setting `kelvoUserFilesDirectory` when it holds a text, else the Pictures
// folder + "Kelvo". Its direct, visible entries form the URL set, which
// changes through full listings and through the reports of its folder
// watcher; every change of the set and every item update is sent on the main
// thread.
class ScreenCaptureStoreService {
 public:
  using ItemUpdate = std::pair<ScreenCaptureItemUpdate, QSet<QUrl>>;

  virtual ~ScreenCaptureStoreService() = default;

  // --- the folder, the set and its publishers

  // The user files folder, created with its parents when missing.
  virtual StoreURLResult userFilesDirectory() const = 0;
  // Switches to the folder now stored in `kelvoUserFilesDirectory`: sends
  // directoryWillChange, moves the watcher, and the first set published
  // afterwards carries directoryChanged. Returns at once; the work runs on a
  // background thread.
  virtual void changeDirectory() = 0;

  // The current set with the kind of its latest change; its publisher gives
  // the current value first, then every change.
  virtual ScreenCaptureURLsGroup screenCaptureURLsGroup() const = 0;
  virtual AnyPublisher<ScreenCaptureURLsGroup> screenCaptureURLsGroupPublisher() const = 0;
  // The `urls` of every value of screenCaptureURLsGroupPublisher().
  virtual AnyPublisher<QSet<QUrl>> urlsPublisher() const = 0;
  // Per-item changes of share state and upload progress, each with the
  // current URL set.
  virtual AnyPublisher<ItemUpdate> itemDidUpdatedPublisher() const = 0;
  // Sent just before the user files folder is switched (off the main thread).
  virtual AnyPublisher<std::monostate> directoryWillChangePublisher() const = 0;
  virtual bool isEmpty() const = 0;

  // --- items

  // By the exact extension: "png" a Screenshot, "mp4" a Screencast without a
  // thumbnail, "gif" a GIF, anything else (also "jpeg", "jpg", "PNG") an
  // OtherItem.
  virtual ScreenCapturePtr screenCapture(const QUrl& url) const = 0;
  // The row of a URL of the current set, with its share state and progress
  // read afresh; none for a URL that is not in the set.
  virtual std::optional<ScreenCaptureItemModel> itemModel(const QUrl& url) const = 0;
  // "↑ 5.0MB of 10.0MB" for an item being uploaded that has progress; none
  // otherwise.
  virtual std::optional<QString> progressText(const ScreenCapture& item, ShareState state) const = 0;
  // Re-checks the state of the item's uploaded copy through the share
  // service's public-link helper. An item without a public link (no digest)
  // is logged as an error.
  virtual void fetchShareURL(const ScreenCapturePtr& item) = 0;

  // --- file operations (synchronous, on the caller's thread). Each new file
  // reaches its folder whole and under a name no other file has; the folder
  // watcher then reports it.

  // Copies an image into `folder` (else the user files folder) as a new
  // "Screen Shot <date>" file with the extension of the image format its
  // own extension gives ("png", "jpeg"); a taken name gets the "_(n)"
  // counter. None on failure (logged and recorded).
  virtual std::optional<QUrl> copyScreenshot(const QUrl& source, const std::optional<QUrl>& folder = std::nullopt) = 0;
  // Writes image data as a new screenshot file in the user files folder,
  // with the counter when the name is taken. None on failure (logged and
  // recorded).
  virtual std::optional<QUrl> saveImage(const QByteArray& data, ImageFormat format) = 0;
  // Copies any file into the user files folder under uniqueURL() of its name
  // and stamps the copy's modification date with the time of the copy.
  virtual StoreURLResult copyItemToStore(const QUrl& source) = 0;
  // The same with a move; a failure is not logged.
  virtual StoreURLResult moveItemToStore(const QUrl& source) = 0;
  // A URL in `folder` whose path is free: the name itself, else the name
  // with its "_(n)" counter raised, or "_(1)" added, before the extension.
  virtual QUrl uniqueURL(const QUrl& folder, const QString& fileName) const = 0;
  // To the Trash, or removed for good when `trashMenuBarItems` is off (read
  // at the call), away from the caller's thread. A file that can't be
  // removed stays where it is, and the others go on; the failures are
  // logged and shown in one alert.
  virtual void removeItems(const QList<QUrl>& urls) = 0;
  // Queues the deletion of the item's uploaded copy with the share service.
  virtual void deleteUploadedItem(const ScreenCapturePtr& item) = 0;

  // Held weakly; set at start-up.
  virtual void setShareService(std::weak_ptr<ShareService> shareService) = 0;
};

}  // namespace kelvo
