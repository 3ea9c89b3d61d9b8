#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// One release of an appcast feed (an RSS 2.0 channel with the Sparkle
// namespace "http://www.andymatuschak.org/xml-namespaces/sparkle").
struct AppcastItem {
  QString title;
  // The release's version text, as the program numbers itself: the short
  // version string (<sparkle:shortVersionString>, else the enclosure's
  // attribute of that name), else the bundle version (<sparkle:version>,
  // else the enclosure's).
  QString version;
  // Where the user can get the release: the item's <link>, else its release
  // notes; only http and https addresses are kept.
  std::optional<QUrl> downloadPage;

  bool operator==(const AppcastItem&) const = default;
};

// The releases of the feed, in feed order; items without any version are
// left out. None for a document that is not a well-formed RSS feed (then
// `error` says why).
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& document, QString* error = nullptr);

// Compares release versions the way appcasts number them: runs of digits
// compare as numbers, runs of letters as text, "1.2" equals "1.2.0", and a
// letter part after a common prefix marks a pre-release ("1.0b1" < "1.0" <
// "1.0.1"). Negative, zero or positive like strcmp.
int compareVersions(const QString& left, const QString& right);

// The newest release newer than `currentVersion`, if any.
std::optional<AppcastItem> newestItemNewerThan(const QList<AppcastItem>& items, const QString& currentVersion);

}  // namespace kelvo
