/*
 * Cuts a URL's text into scheme, host and query by hand, using QUrl only to check it and to decode
 * percent escapes. The query map is built on that split.
 */
#include "core/url_query_items.h"

#include <QUrl>

namespace kelvo {

std::optional<RawUrlParts> splitUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;

  RawUrlParts parts;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  parts.scheme = text.left(colon);
  QString rest = text.mid(colon + 1);
  const qsizetype hash = rest.indexOf(QLatin1Char('#'));
  // The fragment goes first, so a '?' inside it does not start a query.
  if (hash >= 0) rest.truncate(hash);
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  if (question >= 0) {
    parts.query = rest.mid(question + 1);
    rest.truncate(question);
  }
  if (rest.startsWith(QLatin1String("//"))) {
    QString authority = rest.mid(2);
    const qsizetype slash = authority.indexOf(QLatin1Char('/'));
    if (slash >= 0) authority.truncate(slash);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    // User information is dropped before the port is cut, since it may hold a colon itself:
    // "u:p@Host:80" gives "Host".
    if (at >= 0) authority = authority.mid(at + 1);
    if (!authority.startsWith(QLatin1Char('['))) {
      const qsizetype port = authority.indexOf(QLatin1Char(':'));
      if (port >= 0) authority.truncate(port);
    }
    parts.host = QUrl::fromPercentEncoding(authority.toUtf8());
  }
  return parts;
}

std::optional<std::map<QString, QString>> queryItems(const QString& url) {
  const auto parts = splitUrl(url);
  if (!parts || !parts->query) return std::nullopt;
  std::map<QString, QString> items;
  if (parts->query->isEmpty()) return items;
  for (const QString& item : parts->query->split(QLatin1Char('&'))) {
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    // Decoding follows the splitting, so an escaped "%26" or "%3D" stays part of its name or
    // value.
    const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
    if (equals < 0) {
      // "a=1&a" ends without "a", while "a&a=1" keeps it.
      items.erase(name);
    } else {
      items[name] = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
  }
  return items;
}

}  // namespace kelvo
