#pragma once

#include "core/ocr_cache_service.h"
#include "platform/reactive/any_publisher.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// One entry of the OCR index: a capture file's content digest (32 lower-case
// hex characters), its location and its recognised text. Equal, and hashed
// alike, by `id` and `url`: the first text stored for a pair stays.
struct OCRItem {
  QString id;
  QUrl url;
  QString recognizedText;

  bool operator==(const OCRItem& other) const { return id == other.id && url == other.url; }

  // The text contains `query`, letter case ignored.
  bool matches(const QString& query) const { return recognizedText.contains(query, Qt::CaseInsensitive); }
};

inline size_t qHash(const OCRItem& item, size_t seed = 0) { return qHashMulti(seed, item.id, item.url); }

// Load of the two recognition queues: images, then videos and GIFs
// (pending plus running jobs; held-back videos are not counted).
struct OCRProcessingStatus {
  int processingCount = 0;
  int movies = 0;

  bool operator==(const OCRProcessingStatus&) const = default;
};

// The text recognised in every capture, for the capture list's search.
// Container key `ocrItemsService`.
class OCRItemsService : public OCRCacheService {
 public:
  virtual ~OCRItemsService() = default;

  // A snapshot of the in-memory index.
  virtual QSet<OCRItem> cachedItems() const = 0;
  // The file of each item stored, on the main thread.
  virtual AnyPublisher<std::optional<QUrl>> latestItemRecognized() const = 0;
  // The queues' load after each change, on the main thread.
  virtual AnyPublisher<OCRProcessingStatus> itemsProcessingStatus() const = 0;
  // Forgets the index: the stored file, the entries in memory and the work
  // queued or running (its results are dropped). Cannot fail.
  void clearCache() override = 0;
};

}  // namespace kelvo
