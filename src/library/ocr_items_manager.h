#pragma once

#include "core/file_hash_cache.h"
#include "core/ocr_items_service.h"
#include "library/ocr_async_queue.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/reactive/any_publisher.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"

#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo {

enum class OCRCPUUsage;
class DirectoriesService;
class ScreenCaptureStoreService;
class SettingsService;
class TextRecognizerService;
struct ScreenCaptureURLsGroup;


// The index file: a JSON array of {"id", "url", "recognizedText"} objects,
// written whole and atomically, slashes escaped ("\/"). Not thread-safe: the
// index uses it on one queue.
class OCRStorage {
 public:
  static constexpr const char* fileName = "ocr_menu_items_data.json";
  // An index file larger than this is kept aside unread (a real library's
  // index is tens of megabytes).
  static constexpr qint64 maximumFileSize = qint64(256) * 1024 * 1024;

  explicit OCRStorage(QString storagePath) : storagePath_(std::move(storagePath)) {}

  QSet<OCRItem> items;

  const QString& storagePath() const { return storagePath_; }
  // Reads the file into `items`, decoding it as it is read. A missing file
  // gives an empty index. Entries that are not complete items are skipped
  // (logged) and the others kept; the file as it was is then kept aside
  // before the next save leaves them out. A file that is not an index at
  // all, is no regular file (a FIFO, a device) or is too large is moved
  // aside; the index then starts empty. Aside copies are named
  // ".corrupt-<date>", with "-2", "-3", ... when that name is taken.
  void load();
  // Writes `items`; a failure is logged and the next save tries again.
  bool save();
  // Removes the file; the next save writes it anew.
  void removeFile();

  static QByteArray encode(const QSet<OCRItem>& items);

  struct Decoded {
    // None when the content is no JSON array at all (`failure` says why).
    std::optional<QSet<OCRItem>> items;
    QString failure;
    // Entries without a string "id", "recognizedText" or valid "url".
    int skipped = 0;
    // Members other than those three of the entries kept.
    int unknownMembers = 0;
  };
  static Decoded decode(QIODevice& device);
  // The items of a whole index, none when it is no JSON array.
  static std::optional<QSet<OCRItem>> decode(const QByteArray& bytes);

 private:
  QString asideBase() const;

  QString storagePath_;
  // Set when the file held entries a save would leave out.
  bool keepBeforeSave_ = false;
};


// Follows the capture store's URL group: recognises the captures not yet in
// the index (same content at the same location), still images newest first,
// then videos and GIFs (when `ocrRecognitionObjectsValue` allows them) once
// no image job is left, and keeps the results in memory and in the internal
// folder's "ocr_menu_items_data.json". A capture is known by the digest of
// its content, which `hashCache` keeps beside the index (a file that stays
// the same is not read again, in this run or the next). Nothing new is indexed while
// `enableOCRFeature` is off. A change of the capture folder empties the
// index and indexes the new folder.
class OCRItemsManager final : public OCRItemsService, public std::enable_shared_from_this<OCRItemsManager> {
 private:
  struct Token {};

 public:
  // Takes `directoriesService`, `screenCaptureStoreService`,
  // `textRecognizerService` and `settingsService` from `container`.
  static std::shared_ptr<OCRItemsManager> create(Container& container = Container::shared(),
                                                 FileHashCache& hashCache = FileHashCache::shared());

  OCRItemsManager(Token, Container& container, FileHashCache& hashCache);
  ~OCRItemsManager() override;

  QSet<OCRItem> cachedItems() const override;
  AnyPublisher<std::optional<QUrl>> latestItemRecognized() const override;
  AnyPublisher<OCRProcessingStatus> itemsProcessingStatus() const override;
  void clearCache() override;

  // Waits until the publications received so far have been handled and
  // what they recognised is written (tests).
  void waitForPublications();

  // How long new texts wait before the index is written with them.
  static constexpr std::chrono::milliseconds indexSaveDelay{1000};

  // How the screenshots are recognised on a machine of `cores` cores: on
  // every core at normal priority for `normal`, on half of them (at least
  // one) at lowered priority for `background`. Asked before every start, so a
  // change of the setting applies to the next screenshots.
  static OCRWorkerPolicy imageWorkerPolicy(OCRCPUUsage usage, int cores);

 private:
  void start();
  void handle(const ScreenCaptureURLsGroup& group);
  void reset();
  int enqueue(const QList<QUrl>& urls, OCRAsyncQueue& queue);
  void storeItem(const OCRItem& item, quint64 generation);
  // Storage queue only.
  void scheduleSave();
  void saveIfScheduled();
  void scheduleDigestsSave();
  void resumeVideos();
  void updateStatus();
  void monitor(OCRAsyncQueue& queue, bool resumesVideos);

  FileHashCache& hashCache_;
  std::shared_ptr<DirectoriesService> directoriesService_;
  std::shared_ptr<ScreenCaptureStoreService> screenCaptureStore_;
  std::shared_ptr<TextRecognizerService> textRecognitionService_;
  std::shared_ptr<SettingsService> settingsService_;

  CurrentValueSubject<std::optional<QUrl>> latestItemRecognized_{std::nullopt};
  CurrentValueSubject<OCRProcessingStatus> itemsProcessingStatus_{OCRProcessingStatus{}};

  // The storage is used on this queue only.
  DispatchQueue storageQueue_;
  std::unique_ptr<OCRStorage> storage_;
  bool saveScheduled_ = false;  // storage queue only
  bool digestsSaveScheduled_ = false;  // storage queue only
  // Publications are handled here, one after another.
  DispatchQueue publicationQueue_;
  bool loaded_ = false;  // publication queue only

  mutable std::mutex mutex_;
  QSet<OCRItem> cachedItems_;
  bool isVideoQueueSuspended_ = false;
  QList<QUrl> pendingVideoURLs_;
  // Raised by every reset: results of jobs started before it are dropped.
  std::atomic<quint64> generation_{0};

  std::atomic<bool> stopping_{false};
  // The frames of movies recognised at normal priority; it goes after the
  // queues whose work waits on it.
  DispatchQueue videoFrames_{QStringLiteral("com.kelvo.OCRVideoFrames")};
  OCRAsyncQueue imagesQueue_;
  OCRAsyncQueue videoQueue_;
  std::thread imageQueueMonitorTask_;
  std::thread videoQueueMonitorTask_;
  Cancellable cancellable_;
};

}  // namespace kelvo
