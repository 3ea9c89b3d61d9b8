#include "core/unique_names_generator.h"

#include <charconv>
#include <chrono>

namespace kelvo {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceDateSinceEpoch = 978307200.0;

// The shortest decimal text that reads back as `value`, with at least one
// fractional digit.
QString shortestDecimal(double value) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
  if (!text.contains(u'.')) {
    text += QStringLiteral(".0");
  }
  return text;
}

}  // namespace

double UniqueNamesGenerator::timeIntervalSinceReferenceDate() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateSinceEpoch;
}

QString UniqueNamesGenerator::uniqueName(const QUrl& fileURL) const {
  return uniqueName(fileURL, timeIntervalSinceReferenceDate());
}

QString UniqueNamesGenerator::uniqueName(const QUrl& fileURL, double secondsSinceReferenceDate) {
  QString path = fileURL.path();
  while (path.size() > 1 && path.endsWith(u'/')) {
    path.chop(1);
  }
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  // A leading dot belongs to the name of a hidden file, not to an extension.
  const qsizetype dot = name.lastIndexOf(u'.');
  const bool hasExtension = dot > 0;
  const QString stem = hasExtension ? name.left(dot) : name;
  const QString extension = hasExtension ? name.mid(dot + 1) : QString();
  return QStringLiteral("%1_%2.%3").arg(stem, shortestDecimal(secondsSinceReferenceDate), extension);
}

}  // namespace kelvo
