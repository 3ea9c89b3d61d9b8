/*
 * In-memory fakes that record calls for tests to read back and offer extra methods through which
 * tests push changes in. The capture store keeps its URL set and sort keys in one current-value
 * subject, so its getters and publishers draw on the same state. Files are still reached on disk:
 * they are read for sort keys and deleted on removal. Share state comes from a separate fake that
 * the test passes in.
 */
#pragma once

// Stand-ins for what the capture list uses of the library, the clipboard and
// the text index, over a temporary capture folder.

#include "core/ocr_items_service.h"
#include "core/pasteboard_helper.h"
#include "core/pasteboard_input_service.h"
#include "core/screen_capture_store_service.h"
#include "library/library_fixture.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QList>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

namespace kelvo::test {

// A capture store over one folder whose URL set the test sets by hand.
class FakeCaptureStore final : public ScreenCaptureStoreService {
 public:
  // The states pointer must not be null: itemModel and progressText dereference it without a
  // check.
  explicit FakeCaptureStore(QString folder, std::shared_ptr<FakeShareStatesService> states)
      : folder_(std::move(folder)), states_(std::move(states)) {}

  // The files' sort keys are read as the store reads them, off the list.
  void setURLs(const QSet<QUrl>& urls) {
    // Built from scratch on each call, so the keys of URLs that left the set go with them.
    CaptureSortKeyMap keys;
    for (const QUrl& url : urls) keys.insert(url, readCaptureSortKeys(url));
    group_.send({urls, ScreenCaptureUpdateType::newItems(), keys});
  }
  // As the folder watcher reports a file whose writer closed it: added
  // again, the set itself unchanged when it was there.
  void reportWritten(const QUrl& url) {
    // Works on a copy and sends it whole. The sort keys are read anew even for a known URL, since
    // a rewritten file may sort differently.
    ScreenCaptureURLsGroup group = group_.value();
    group.urls.insert(url);
    group.keys.insert(url, readCaptureSortKeys(url));
    group.latestUpdate = ScreenCaptureUpdateType::itemsAddedRemoved({url}, {});
    group_.send(group);
  }
  void sendItemUpdate(const ScreenCaptureItemUpdate& update) { itemUpdates_.send({update, group_.value().urls}); }

  StoreURLResult userFilesDirectory() const override { return StoreURLResult::success(QUrl::fromLocalFile(folder_)); }
  void changeDirectory() override {}
  ScreenCaptureURLsGroup screenCaptureURLsGroup() const override { return group_.value(); }
  AnyPublisher<ScreenCaptureURLsGroup> screenCaptureURLsGroupPublisher() const override { return group_; }
  AnyPublisher<QSet<QUrl>> urlsPublisher() const override {
    // Emits for each group sent, also when the set has not changed, as after reportWritten for a
    // known URL.
    return group_.eraseToAnyPublisher().map([](const ScreenCaptureURLsGroup& group) { return group.urls; });
  }
  AnyPublisher<ItemUpdate> itemDidUpdatedPublisher() const override { return itemUpdates_; }
  AnyPublisher<std::monostate> directoryWillChangePublisher() const override { return {}; }
  bool isEmpty() const override { return group_.value().urls.isEmpty(); }
  ScreenCapturePtr screenCapture(const QUrl& url) const override {
    // The comparison is case-sensitive: shot.png becomes a Screenshot, shot.PNG an OtherItem. Each
    // call builds a new object, so captures have to be compared by URL, not by pointer.
    const QString extension = QFileInfo(url.path()).suffix();
    if (extension == QStringLiteral("png")) return std::make_shared<Screenshot>(url);
    if (extension == QStringLiteral("mp4")) return std::make_shared<Screencast>(url);
    if (extension == QStringLiteral("gif")) return std::make_shared<GIF>(url);
    return std::make_shared<OtherItem>(url);
  }
  std::optional<ScreenCaptureItemModel> itemModel(const QUrl& url) const override {
    // A URL outside the set and one listed in forgotten both give no model.
    if (!group_.value().urls.contains(url) || forgotten.contains(url)) return std::nullopt;
    auto capture = screenCapture(url);
    const ShareState state = states_->state(*capture);
    return ScreenCaptureItemModel{capture, state, progressText(*capture, state)};
  }
  std::optional<QString> progressText(const ScreenCapture& item, ShareState state) const override {
    const auto progress = states_->progress(item);
    if (state != ShareState::uploading || !progress) return std::nullopt;
    // For a fileSize of 4194304 bytes and a progress of 0.5, size is 4.0 and the text reads ↑
    // 2.0MB of 4.0MB.
    const double size = double(progress->fileSize) / 1024.0 / 1024.0;
    return QString::asprintf("↑ %.01fMB of %.01fMB", size * progress->progress, size);
  }
  void fetchShareURL(const ScreenCapturePtr&) override {}
  std::optional<QUrl> copyScreenshot(const QUrl&, const std::optional<QUrl>&) override { return std::nullopt; }
  std::optional<QUrl> saveImage(const QByteArray&, ImageFormat) override { return std::nullopt; }
  StoreURLResult copyItemToStore(const QUrl& source) override { return StoreURLResult::success(source); }
  StoreURLResult moveItemToStore(const QUrl& source) override { return StoreURLResult::success(source); }
  // Joins the two without looking at the disk, so /a and b.png give /a/b.png even if that file
  // exists.
  QUrl uniqueURL(const QUrl& folder, const QString& name) const override {
    return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name);
  }
  // Deletes the files but sends no new group: the URLs stay in the set until the test calls
  // setURLs.
  void removeItems(const QList<QUrl>& urls) override {
    removed.append(urls);
    for (const QUrl& url : urls) QFile::remove(url.toLocalFile());
  }
  void deleteUploadedItem(const ScreenCapturePtr& item) override { deletedUploads.append(item->fileURL()); }
  void setShareService(std::weak_ptr<ShareService>) override {}

  QList<QUrl> removed;
  QList<QUrl> deletedUploads;
  // Held in the URL set but without a row any more.
  QSet<QUrl> forgotten;

 private:
  QString folder_;
  std::shared_ptr<FakeShareStatesService> states_;
  CurrentValueSubject<ScreenCaptureURLsGroup> group_{ScreenCaptureURLsGroup{}};
  PassthroughSubject<ItemUpdate> itemUpdates_;
};

class RecordingPasteboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl& fileUrl) override { return copyFiles({fileUrl}); }
  // An empty list is still recorded, although the result is false.
  bool copyFiles(const QList<QUrl>& fileUrls) override {
    files.append(fileUrls);
    return !fileUrls.isEmpty();
  }
  // Unlike copyFiles, an empty list leaves no trace here, and a later copy replaces the earlier
  // one.
  bool copyURLs(const QList<QUrl>& urls) override {
    if (urls.isEmpty()) return false;
    links = urls;
    return true;
  }
  bool copyText(const QString& text) override {
    texts.append(text);
    return true;
  }
  QList<QList<QUrl>> files;
  std::optional<QList<QUrl>> links;
  QStringList texts;
};

class FakeOCRItems final : public OCRItemsService {
 public:
  QSet<OCRItem> cachedItems() const override { return items; }
  AnyPublisher<std::optional<QUrl>> latestItemRecognized() const override { return latest; }
  AnyPublisher<OCRProcessingStatus> itemsProcessingStatus() const override { return status; }
  void clearCache() override { items.clear(); }

  void recognise(const QUrl& url, const QString& text) {
    // The set's size serves as the id: 0 for the first item, 1 for the second. Inserting comes
    // before sending, so a subscriber reacting to latest already finds the item in cachedItems.
    items.insert({QStringLiteral("%1").arg(items.size()), url, text});
    latest.send(url);
  }

  QSet<OCRItem> items;
  CurrentValueSubject<std::optional<QUrl>> latest{std::nullopt};
  CurrentValueSubject<OCRProcessingStatus> status{OCRProcessingStatus{}};
};

class RecordingPasteboardInput final : public PasteboardInputService {
 public:
  void paste() override { ++pastes; }
  int pastes = 0;
};

// What a desktop launcher was asked to open or start.
struct LaunchRecord {
  QList<QUrl> opened;
  QList<QStringList> started;

  // The callbacks hold this, so the record must stay at its address for as long as the launcher is
  // used. Both report success.
  DesktopLauncher launcher() {
    DesktopLauncher launcher;
    launcher.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    launcher.startDetached = [this](const QString& program, const QStringList& arguments) {
      // One list per start, with the program first and its arguments after it.
      started.append(QStringList{program} + arguments);
      return true;
    };
    // No file manager answers here: revealing opens the folder.
    launcher.fileManagerService = QStringLiteral("org.kelvo.test.NoFileManager");
    return launcher;
  }
};

}  // namespace kelvo::test
