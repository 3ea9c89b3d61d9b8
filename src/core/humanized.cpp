/*
 * Splits a camel-case identifier into words, then fixes the case of each in a second pass; the
 * split comes first because it needs the original capitals.
 */
#include "core/humanized.h"

#include <QRegularExpression>

namespace kelvo {

QString humanized(const QString& text) {
  static const QRegularExpression pairPattern(QStringLiteral("([A-Z][a-z])"));
  QString spaced = text;
  // "OtherItem" becomes " Other Item"; the trim below removes the leading space.
  spaced.replace(pairPattern, QStringLiteral(" \\1"));
  const QString trimmed = spaced.trimmed();

  QString result;
  result.reserve(trimmed.size());
  bool atWordStart = true;
  for (const QChar c : trimmed) {
    if (c.isSpace()) {
      result += c;
      atWordStart = true;
    } else if (atWordStart) {
      result += c.toUpper();
      atWordStart = false;
    } else {
      result += c.toLower();
    }
  }
  return result;
}

}  // namespace kelvo
