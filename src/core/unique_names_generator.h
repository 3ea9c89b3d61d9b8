#pragma once

#include <QString>
#include <QUrl>

namespace kelvo {

// A file name that does not collide with earlier copies of the same file:
// the current time goes into it.
class UniqueNamesGenerator {
 public:
  // The stem of the URL's file name, "_", the seconds since 2001-01-01
  // 00:00:00 UTC (shortest text that reads back as the same double, always
  // with a point), ".", and the extension. Without an extension the name
  // ends in the point: "notes" -> "notes_756000000.25.".
  QString uniqueName(const QUrl& fileURL) const;

  // The same at a given moment, in seconds since the reference date.
  static QString uniqueName(const QUrl& fileURL, double secondsSinceReferenceDate);

  // Seconds from 2001-01-01 00:00:00 UTC to now.
  static double timeIntervalSinceReferenceDate();
};

}  // namespace kelvo
