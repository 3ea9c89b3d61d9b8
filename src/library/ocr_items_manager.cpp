#include "library/ocr_items_manager.h"

#include "core/directories_manager.h"
#include "core/file_hash_cache.h"
#include "core/hash_generator.h"
#include "platform/ocr/ocr_engine.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "library/ocr_recognition_task.h"
#include "core/screen_capture_store_service.h"
#include "library/text_recognizer.h"
#include "core/json_stream_reader.h"
#include "platform/files/aside_file.h"
#include "platform/files/regular_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace kelvo {

namespace {

using namespace std::chrono_literals;

QString lowerExtension(const QUrl& url) { return QFileInfo(url.path()).suffix().toLower(); }

bool isImage(const QString& extension) {
  return extension == QStringLiteral("png") || extension == QStringLiteral("jpeg") || extension == QStringLiteral("jpg");
}
bool isMovie(const QString& extension) { return extension == QStringLiteral("mp4") || extension == QStringLiteral("gif"); }

void printLine(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

// --- storage

QByteArray OCRStorage::encode(const QSet<OCRItem>& items) {
  QJsonArray array;
  for (const OCRItem& item : items) {
    array.append(QJsonObject{{QStringLiteral("id"), item.id},
                             {QStringLiteral("url"), QString::fromUtf8(item.url.toEncoded())},
                             {QStringLiteral("recognizedText"), item.recognizedText}});
  }
  // Compact JSON has "/" only inside strings, where "\/" means the same.
  return QJsonDocument(array).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

OCRStorage::Decoded OCRStorage::decode(QIODevice& device) {
  Decoded result;
  JsonStreamReader reader(device);
  auto failed = [&] {
    result.failure = QStringLiteral("not a JSON array of items: %1 at offset %2")
                         .arg(reader.errorString().isEmpty() ? QStringLiteral("another kind of value")
                                                             : reader.errorString())
                         .arg(reader.errorOffset());
    return result;
  };
  if (reader.next() != JsonStreamReader::Token::beginArray) return failed();
  QSet<OCRItem> items;
  for (;;) {
    JsonStreamReader::Token token = reader.next();
    if (token == JsonStreamReader::Token::endArray) break;
    if (token != JsonStreamReader::Token::beginObject) {
      if (!reader.skip(token)) return failed();
      ++result.skipped;
      continue;
    }
    std::optional<QString> id;
    std::optional<QString> url;
    std::optional<QString> text;
    bool wellFormed = true;
    int unknownMembers = 0;
    while ((token = reader.next()) == JsonStreamReader::Token::name) {
      std::optional<QString>* member = nullptr;
      if (reader.string() == QLatin1String("id")) member = &id;
      else if (reader.string() == QLatin1String("url")) member = &url;
      else if (reader.string() == QLatin1String("recognizedText")) member = &text;
      else ++unknownMembers;
      token = reader.next();
      if (member) {
        if (token == JsonStreamReader::Token::string) *member = reader.string();
        else wellFormed = false;
      }
      if (!reader.skip(token)) return failed();
    }
    if (token != JsonStreamReader::Token::endObject) return failed();
    const QUrl fileURL = url ? QUrl::fromEncoded(url->toUtf8(), QUrl::StrictMode) : QUrl();
    if (!wellFormed || !id || !text || !fileURL.isValid() || fileURL.isEmpty()) {
      ++result.skipped;
      continue;
    }
    result.unknownMembers += unknownMembers;
    items.insert({*id, fileURL, *text});
  }
  if (reader.next() != JsonStreamReader::Token::end) return failed();
  result.items = std::move(items);
  return result;
}

std::optional<QSet<OCRItem>> OCRStorage::decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return decode(buffer).items;
}

QString OCRStorage::asideBase() const {
  return storagePath_ + QStringLiteral(".corrupt-") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void OCRStorage::load() {
  items.clear();
  keepBeforeSave_ = false;
  if (storagePath_.isEmpty()) return;
  struct stat info {};
  if (::lstat(QFile::encodeName(storagePath_).constData(), &info) != 0 && errno == ENOENT) return;
  QFile file;
  QString failure;
  if (const std::optional<QString> refused = RegularFile::openForReading(storagePath_, file)) {
    failure = *refused;
  } else if (file.size() > maximumFileSize) {
    failure = QStringLiteral("it is %1 bytes long, more than %2").arg(file.size()).arg(maximumFileSize);
  } else {
    Decoded decoded = decode(file);
    if (decoded.items) {
      items = std::move(*decoded.items);
      if (decoded.skipped > 0) {
        Log::error(QStringLiteral("OCRStorage: Skipped %1 unreadable entries of the stored index \"%2\"; "
                                  "their captures are recognised again")
                       .arg(decoded.skipped)
                       .arg(storagePath_));
      }
      keepBeforeSave_ = decoded.skipped > 0 || decoded.unknownMembers > 0;
      return;
    }
    failure = decoded.failure;
  }
  file.close();
  const AsideFile::Kept kept = AsideFile::moveAside(storagePath_, asideBase());
  if (kept) {
    Log::error(QStringLiteral("OCRStorage: The stored index can't be read (%1); kept as \"%2\", recognising again")
                   .arg(failure, kept.path));
  } else {
    Log::error(QStringLiteral("OCRStorage: The stored index \"%1\" can't be read (%2) or moved aside: %3")
                   .arg(storagePath_, failure, kept.error));
  }
}

bool OCRStorage::save() {
  if (storagePath_.isEmpty()) return false;
  if (keepBeforeSave_ && QFileInfo(storagePath_).exists()) {
    const AsideFile::Kept kept = AsideFile::copyAside(storagePath_, asideBase());
    if (!kept) {
      Log::error(QStringLiteral("OCRStorage: Failed to save items to disk: the stored index holds entries that "
                                "can't be read and can't be kept aside first: %1")
                     .arg(kept.error));
      return false;
    }
    keepBeforeSave_ = false;
    Log::error(QStringLiteral("OCRStorage: The stored index held entries that can't be read; kept as \"%1\"")
                   .arg(kept.path));
  }
  QSaveFile file(storagePath_);
  // The recognised text of every capture: for the user's eyes only.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(encode(items)) < 0 || !file.commit()) {
    Log::error(QStringLiteral("OCRStorage: Failed to save items to disk: %1").arg(file.errorString()));
    return false;
  }
  return true;
}

void OCRStorage::removeFile() {
  keepBeforeSave_ = false;
  if (!storagePath_.isEmpty()) QFile::remove(storagePath_);
}

// --- manager

std::shared_ptr<OCRItemsManager> OCRItemsManager::create(Container& container, FileHashCache& hashCache) {
  auto manager = std::make_shared<OCRItemsManager>(Token{}, container, hashCache);
  manager->start();
  return manager;
}

OCRItemsManager::OCRItemsManager(Token, Container& container, FileHashCache& hashCache)
    : hashCache_(hashCache),
      directoriesService_(container.resolve<DirectoriesService>(service_keys::directoriesService)),
      screenCaptureStore_(container.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService)),
      textRecognitionService_(container.resolve<TextRecognizerService>(service_keys::textRecognizerService)),
      settingsService_(container.resolve<SettingsService>(service_keys::settingsService)),
      storageQueue_(QStringLiteral("com.kelvo.OCRStorage")),
      publicationQueue_(QStringLiteral("com.kelvo.OCRItemsManager")),
      imagesQueue_(
          [settings = settingsService_] { return imageWorkerPolicy(settings->ocrCPUUsage(), QThread::idealThreadCount()); },
          QStringLiteral("com.kelvo.OCRImagesQueue")),
      videoQueue_(1, QStringLiteral("com.kelvo.OCRVideoQueue")) {
  const DirectoryResult appDirectory = directoriesService_->appDirectory();
  if (appDirectory.ok()) {
    storage_ = std::make_unique<OCRStorage>(QDir(appDirectory.path()).filePath(QString::fromLatin1(OCRStorage::fileName)));
    // The digests of the captures are kept beside the index, so a start
    // reads only the files that are new or changed.
    hashCache_.attachStore(QDir(appDirectory.path()).filePath(QString::fromLatin1(FileDigestStore::fileName)));
  } else {
    // Without the internal folder the index lives in memory only.
    Log::error(QStringLiteral("OCR index: no internal folder, the index is not stored") +
               (appDirectory.error() ? QStringLiteral(" ") + errorSuffix(appDirectory.error()->localizedDescription()) : QString()));
    storage_ = std::make_unique<OCRStorage>(QString());
  }
}

// The blocks on the manager's own threads take no reference to it (a
// thread must not end the queue it runs on); they check that it is not
// going, and what already runs is waited for here, before the queues and
// the state they use go.
OCRItemsManager::~OCRItemsManager() {
  cancellable_.cancel();
  stopping_ = true;
  imagesQueue_.cancelAll();
  videoQueue_.cancelAll();
  if (imageQueueMonitorTask_.joinable()) imageQueueMonitorTask_.join();
  if (videoQueueMonitorTask_.joinable()) videoQueueMonitorTask_.join();
  publicationQueue_.sync([] {});
  // What was recognised since the last write is not lost.
  storageQueue_.sync([this] {
    saveIfScheduled();
    hashCache_.save();
  });
}

OCRWorkerPolicy OCRItemsManager::imageWorkerPolicy(OCRCPUUsage usage, int cores) {
  cores = std::max(1, cores);
  if (usage == OCRCPUUsage::normal) return {cores, false};
  return {std::max(1, cores / 2), true};
}

void OCRItemsManager::start() {
  const std::weak_ptr<OCRItemsManager> weak = weak_from_this();
  imageQueueMonitorTask_ = std::thread([this] { monitor(imagesQueue_, true); });
  videoQueueMonitorTask_ = std::thread([this] { monitor(videoQueue_, false); });
  cancellable_ = screenCaptureStore_->screenCaptureURLsGroupPublisher().sink([weak](const ScreenCaptureURLsGroup& group) {
    const auto manager = weak.lock();
    if (!manager) return;
    manager->publicationQueue_.async([weak, raw = manager.get(), group] {
      if (!weak.expired()) raw->handle(group);
    });
  });
}

QSet<OCRItem> OCRItemsManager::cachedItems() const {
  std::lock_guard lock(mutex_);
  return cachedItems_;
}

AnyPublisher<std::optional<QUrl>> OCRItemsManager::latestItemRecognized() const {
  return latestItemRecognized_.eraseToAnyPublisher();
}

AnyPublisher<OCRProcessingStatus> OCRItemsManager::itemsProcessingStatus() const {
  return itemsProcessingStatus_.eraseToAnyPublisher();
}

void OCRItemsManager::waitForPublications() {
  publicationQueue_.sync([] {});
  storageQueue_.sync([this] {
    saveIfScheduled();
    hashCache_.save();
  });
}

void OCRItemsManager::scheduleDigestsSave() {
  if (digestsSaveScheduled_ || !hashCache_.hasUnsavedDigests()) return;
  digestsSaveScheduled_ = true;
  storageQueue_.asyncAfter(indexSaveDelay, [this] {
    digestsSaveScheduled_ = false;
    hashCache_.save();
  });
}

void OCRItemsManager::scheduleSave() {
  // A burst of captures would write the whole index once per text; one
  // write a while after the first new text keeps them all.
  if (saveScheduled_) return;
  saveScheduled_ = true;
  // The manager outlives the block: its destructor writes what is pending,
  // and the queue drops delayed blocks when it goes.
  storageQueue_.asyncAfter(indexSaveDelay, [this] { saveIfScheduled(); });
}

void OCRItemsManager::saveIfScheduled() {
  if (!saveScheduled_) return;
  saveScheduled_ = false;
  storage_->save();
}

void OCRItemsManager::handle(const ScreenCaptureURLsGroup& group) {
  const bool first = !loaded_;
  if (!loaded_) {
    loaded_ = true;
    QSet<OCRItem> loaded;
    storageQueue_.sync([&] {
      storage_->load();
      loaded = storage_->items;
    });
    std::lock_guard lock(mutex_);
    cachedItems_ = loaded;
  }
  if (!settingsService_->enableOCRFeature()) return;

  QList<QUrl> chosen;
  switch (group.latestUpdate.kind) {
    case ScreenCaptureUpdateType::Kind::directoryChanged:
      reset();
      chosen = group.urls.values();
      break;
    case ScreenCaptureUpdateType::Kind::newItems: chosen = group.urls.values(); break;
    case ScreenCaptureUpdateType::Kind::itemsAddedRemoved:
      // The first group is the store's listing as it stands when the index
      // starts following it: every capture in it is new here, not only the
      // ones its last change added.
      chosen = first ? group.urls.values() : group.latestUpdate.added.values();
      break;
  }

  // Newest first; a file without a date counts as the distant past.
  QList<std::pair<QDateTime, QUrl>> dated;
  for (const QUrl& url : chosen) dated.append({QFileInfo(url.toLocalFile()).lastModified(), url});
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
    if (!a.first.isValid()) return false;
    if (!b.first.isValid()) return true;
    return a.first > b.first;
  });

  const bool movies = settingsService_->ocrRecognitionObjects() == OCRRecognitionObjects::screenshotsAndMovies;
  QList<QUrl> images;
  QList<QUrl> videos;
  for (const auto& [date, url] : dated) {
    const QString extension = lowerExtension(url);
    if (isImage(extension)) images.append(url);
    else if (movies && isMovie(extension)) videos.append(url);
  }

  if (!movies) {
    enqueue(images, imagesQueue_);
    return;
  }
  // The movies wait until no image job is left. They are set aside before
  // the images are queued: the last image job may end, and the queue say
  // so, before this goes on, and movies set aside after that would wait for
  // an end that has passed.
  {
    std::lock_guard lock(mutex_);
    isVideoQueueSuspended_ = true;
    pendingVideoURLs_ += videos;
  }
  enqueue(images, imagesQueue_);
  if (imagesQueue_.taskCount() == 0) resumeVideos();
}

void OCRItemsManager::reset() {
  ++generation_;
  imagesQueue_.cancelAll();
  videoQueue_.cancelAll();
  {
    std::lock_guard lock(mutex_);
    isVideoQueueSuspended_ = false;
    pendingVideoURLs_.clear();
    cachedItems_.clear();
  }
  storageQueue_.sync([&] {
    storage_->items.clear();
    saveScheduled_ = false;
    storage_->save();
  });
}

int OCRItemsManager::enqueue(const QList<QUrl>& urls, OCRAsyncQueue& queue) {
  int count = 0;
  // The index is made again at the next start: an end does not wait for it.
  const HashGenerator::StopScope whileRunning([this] { return stopping_.load(); });
  for (const QUrl& url : urls) {
    if (stopping_) break;
    const std::optional<QString> digest = hashCache_.hash(url);
    if (!digest) continue;
    const QString id = *digest;
    bool known = false;
    storageQueue_.sync([&] { known = storage_->items.contains(OCRItem{id, url, {}}); });
    if (known) continue;

    const QString extension = lowerExtension(url);
    std::shared_ptr<OCRRecognitionTask> task;
    if (isImage(extension)) {
      task = std::make_shared<OCRScreenshotTask>(textRecognitionService_);
    } else if (extension == QStringLiteral("mp4")) {
      const auto priority = settingsService_->ocrCPUUsage() == OCRCPUUsage::normal ? OCRVideoTaskPriority::normal
                                                                                   : OCRVideoTaskPriority::background;
      task = std::make_shared<OCRVideoTask>(textRecognitionService_, priority, 120, &videoFrames_);
    } else if (extension == QStringLiteral("gif")) {
      task = std::make_shared<OCRGIFTask>(textRecognitionService_);
    } else {
      continue;
    }
    const bool movie = !isImage(extension);
    const quint64 generation = generation_.load();
    const std::weak_ptr<OCRItemsManager> weak = weak_from_this();
    // The work holds no reference of its own: the last one must not go on
    // a thread of the manager's, which its destructor joins.
    queue.enqueue(id, [weak, self = this, task, url, id, movie, generation](const OCRCancellation& cancellation) {
      if (weak.expired()) return;
      const OCRTaskResult result = [&] {
        const OcrCancellationScope whileWanted([&cancellation] { return cancellation.isCancelled(); });
        return task->recognize(url, cancellation);
      }();
      if (weak.expired()) return;
      QString text;
      if (const auto* recognized = std::get_if<QString>(&result)) {
        text = *recognized;
      } else {
        const OCRTaskError& error = std::get<OCRTaskError>(result);
        if (error.kind() == OCRTaskError::Kind::cancelled) {
          printLine(QStringLiteral("OCR task cancelled for ") + QFileInfo(url.path()).fileName());
          return;
        }
        // Kept as an entry without text, so it is not decoded again at every
        // launch. The id is of the content: a movie that was still being
        // written gets a new one when it is complete, and is tried again.
        if (movie) {
          Log::error(QStringLiteral("OCR index: can't recognise \"%1\" ").arg(url.toLocalFile()) +
                     errorSuffix(error.localizedDescription()));
        }
      }
      self->storeItem({id, url, text}, generation);
    });
    ++count;
  }
  storageQueue_.sync([this] { scheduleDigestsSave(); });
  return count;
}

void OCRItemsManager::storeItem(const OCRItem& item, quint64 generation) {
  bool stale = false;
  storageQueue_.sync([&] {
    stale = generation != generation_.load();
    if (stale) return;
    storage_->items.insert(item);  // an equal item already present keeps its text
    scheduleSave();
  });
  if (stale) return;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_.load()) return;
    cachedItems_.insert(item);
  }
  const std::weak_ptr<OCRItemsManager> weak = weak_from_this();
  MainQueue::async([weak, url = item.url] {
    if (const auto self = weak.lock()) self->latestItemRecognized_.send(url);
  });
}

void OCRItemsManager::resumeVideos() {
  QList<QUrl> urls;
  {
    std::lock_guard lock(mutex_);
    if (!isVideoQueueSuspended_) return;
    isVideoQueueSuspended_ = false;
    urls = std::exchange(pendingVideoURLs_, {});
  }
  publicationQueue_.async([weak = weak_from_this(), this, urls] {
    if (!weak.expired()) enqueue(urls, videoQueue_);
  });
}

void OCRItemsManager::updateStatus() {
  const OCRProcessingStatus status{imagesQueue_.taskCount(), videoQueue_.taskCount()};
  MainQueue::async([weak = weak_from_this(), status] {
    if (const auto self = weak.lock()) self->itemsProcessingStatus_.send(status);
  });
}

void OCRItemsManager::monitor(OCRAsyncQueue& queue, bool resumesVideos) {
  while (!stopping_) {
    const std::optional<OCRAsyncQueueMessage> message = queue.stream().next(200ms);
    if (!message || message->kind != OCRAsyncQueueMessage::Kind::taskCountChanged) continue;
    if (resumesVideos && message->count == 0) resumeVideos();
    updateStatus();
  }
}

void OCRItemsManager::clearCache() {
  // Everything goes, so the next save cannot write the old entries back.
  ++generation_;
  imagesQueue_.cancelAll();
  videoQueue_.cancelAll();
  {
    std::lock_guard lock(mutex_);
    isVideoQueueSuspended_ = false;
    pendingVideoURLs_.clear();
    cachedItems_.clear();
  }
  storageQueue_.sync([&] {
    storage_->items.clear();
    saveScheduled_ = false;
    storage_->removeFile();
  });
}

}  // namespace kelvo
