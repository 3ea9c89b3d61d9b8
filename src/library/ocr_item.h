#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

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

}  // namespace kelvo
