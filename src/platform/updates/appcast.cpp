/*
 * Turns the XML of an update feed into a list of releases and finds the newest one by comparing
 * version texts. One forward-only reader walks the document; the raw texts of an item are gathered
 * first and chosen from afterwards, so the order of different elements inside an item does not
 * matter. Version texts are split into number and letter tokens, and that comparison serves both
 * to drop old releases and to find the highest of the rest. No state is kept between calls.
 */
#include "platform/updates/appcast.h"

#include <QXmlStreamReader>

#include <variant>
#include <vector>

namespace kelvo {
namespace {

// Elements are matched by this namespace address, not by their prefix, so a feed may bind any
// prefix to it.
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

std::optional<QUrl> webAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return std::nullopt;
  return url;
}

struct ItemFields {
  QString title;
  QString version;
  QString shortVersion;
  QString enclosureVersion;
  QString enclosureShortVersion;
  QString link;
  QString releaseNotes;
};

std::optional<AppcastItem> itemFrom(const ItemFields& fields) {
  AppcastItem item;
  item.title = fields.title.trimmed();
  // The first candidate that is not blank wins: with a short version of "  " and a version of
  // "210", the result is "210".
  for (const QString& candidate : {fields.shortVersion, fields.enclosureShortVersion, fields.version,
                                   fields.enclosureVersion}) {
    if (!candidate.trimmed().isEmpty()) {
      item.version = candidate.trimmed();
      break;
    }
  }
  if (item.version.isEmpty()) return std::nullopt;
  item.downloadPage = webAddress(fields.link);
  // Reached also when the item has a link that webAddress refused, not just when it has none.
  if (!item.downloadPage) item.downloadPage = webAddress(fields.releaseNotes);
  return item;
}

// Reads one <item>; the reader stands on its start element.
ItemFields readItem(QXmlStreamReader& reader) {
  ItemFields fields;
  // Ends at the item's own end tag. Each branch has to consume its child up to the child's end
  // tag, or the loop would go on inside the child and lose its place.
  while (reader.readNextStartElement()) {
    const bool sparkle = reader.namespaceUri() == sparkleNamespace;
    const QStringView name = reader.name();
    if (!sparkle && reader.namespaceUri().isEmpty() && name == QLatin1String("title")) {
      // Nested markup is taken in as text; the reader's default would raise an error there, and
      // parseAppcast would then reject the whole feed.
      fields.title = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (!sparkle && reader.namespaceUri().isEmpty() && name == QLatin1String("link")) {
      fields.link = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (sparkle && name == QLatin1String("version")) {
      fields.version = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (sparkle && name == QLatin1String("shortVersionString")) {
      fields.shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (sparkle && name == QLatin1String("releaseNotesLink")) {
      fields.releaseNotes = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (name == QLatin1String("enclosure")) {
      // Taken before skipCurrentElement moves the reader on. A missing attribute gives an empty
      // text, which itemFrom passes over; with several enclosures the values of the last one stay.
      const QXmlStreamAttributes attributes = reader.attributes();
      fields.enclosureVersion = attributes.value(sparkleNamespace, QStringLiteral("version")).toString();
      fields.enclosureShortVersion =
          attributes.value(sparkleNamespace, QStringLiteral("shortVersionString")).toString();
      reader.skipCurrentElement();
    } else {
      reader.skipCurrentElement();
    }
  }
  return fields;
}

using Token = std::variant<qulonglong, QString>;

// Splits "1.0b12" into 1, 0, "b" and 12: a change between digits and letters divides parts just as
// a dot does.
std::vector<Token> tokens(const QString& version) {
  std::vector<Token> result;
  qsizetype i = 0;
  while (i < version.size()) {
    const QChar c = version.at(i);
    if (c.isDigit()) {
      qsizetype end = i;
      while (end < version.size() && version.at(end).isDigit()) ++end;
      bool ok = false;
      const qulonglong number = version.mid(i, end - i).toULongLong(&ok);
      // A run that does not fit 64 bits counts as the largest number, so two such runs compare as
      // equal.
      result.emplace_back(ok ? number : ~0ULL);
      i = end;
    } else if (c.isLetter()) {
      qsizetype end = i;
      while (end < version.size() && version.at(end).isLetter()) ++end;
      // Lower case makes "1.0B1" equal to "1.0b1".
      result.emplace_back(version.mid(i, end - i).toLower());
      i = end;
    } else {
      ++i;  // separators only divide the parts
    }
  }
  return result;
}

}  // namespace

std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& document, QString* error) {
  QXmlStreamReader reader(document);
  QList<AppcastItem> items;
  bool sawChannel = false;
  if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss")) {
    if (error) *error = QStringLiteral("The update feed is not an RSS document");
    return std::nullopt;
  }
  while (reader.readNextStartElement()) {
    if (reader.name() != QLatin1String("channel")) {
      reader.skipCurrentElement();
      continue;
    }
    sawChannel = true;
    while (reader.readNextStartElement()) {
      if (reader.name() == QLatin1String("item")) {
        if (auto item = itemFrom(readItem(reader))) items.append(*item);
      } else {
        reader.skipCurrentElement();
      }
    }
  }
  // The reading loops stop in the same way at an end tag and at an error, so only this check tells
  // them apart. Items read before the error are dropped with the rest. It comes before the channel
  // check so that a broken document is reported as malformed.
  if (reader.hasError()) {
    if (error) *error = QStringLiteral("The update feed is malformed: %1").arg(reader.errorString());
    return std::nullopt;
  }
  if (!sawChannel) {
    if (error) *error = QStringLiteral("The update feed has no channel");
    return std::nullopt;
  }
  return items;
}

int compareVersions(const QString& left, const QString& right) {
  const std::vector<Token> a = tokens(left);
  const std::vector<Token> b = tokens(right);
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i].index() != b[i].index()) {
      // A number against letters: the number is the later release
      // ("1.0.1" after "1.0b1").
      return std::holds_alternative<qulonglong>(a[i]) ? 1 : -1;
    }
    if (const auto* number = std::get_if<qulonglong>(&a[i])) {
      const qulonglong other = std::get<qulonglong>(b[i]);
      if (*number != other) return *number < other ? -1 : 1;
    } else {
      // Plain text order: "rc" comes after "beta", so "1.0rc1" is later than "1.0beta2".
      const int order = std::get<QString>(a[i]).compare(std::get<QString>(b[i]));
      if (order != 0) return order < 0 ? -1 : 1;
    }
  }
  // One is a prefix of the other: what follows decides. Letters mark a
  // pre-release of the shorter one; numbers other than zero a later release.
  const std::vector<Token>& longer = a.size() > b.size() ? a : b;
  // The sign is the result if the longer text is the later release. For "1.0" against "1.0b1" it
  // is -1; the letter part "b" turns it into 1, so "1.0" is later. With equal lengths the loop
  // below does not run.
  const int sign = a.size() > b.size() ? 1 : -1;
  for (size_t i = common; i < longer.size(); ++i) {
    if (std::holds_alternative<QString>(longer[i])) return -sign;
    if (std::get<qulonglong>(longer[i]) != 0) return sign;
  }
  return 0;
}

std::optional<AppcastItem> newestItemNewerThan(const QList<AppcastItem>& items, const QString& currentVersion) {
  std::optional<AppcastItem> newest;
  for (const AppcastItem& item : items) {
    if (compareVersions(item.version, currentVersion) <= 0) continue;
    // Strictly greater, so of two items with equal versions the one listed first in the feed
    // stays.
    if (!newest || compareVersions(item.version, newest->version) > 0) newest = item;
  }
  return newest;
}

}  // namespace kelvo
