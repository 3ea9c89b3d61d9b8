/*
 * Checks how a release feed becomes a decision about updates. Small XML documents go through
 * parseAppcast(), which gives a list of items or an error text, and compareVersions() and
 * newestItemNewerThan() are then tested on hand-made values. The tests share no state, and feed()
 * supplies the valid frame around the items under test.
 */
#include "platform/updates/appcast.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Declares the sparkle namespace on the root, without which the prefixed elements and attributes
// in the items would not be well-formed for a namespace-aware XML reader.
QByteArray feed(const QByteArray& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
         "<channel><title>Kelvo</title>" +
         items + "</channel></rss>";
}

TEST(AppcastTest, ReadsVersionsAndDownloadPagesOfEachItem) {
  const auto items = parseAppcast(feed(
      // Elements: the short version string is the program's version text.
      "<item><title>Kelvo 2.1</title><link>https://kelvo.example/download/</link>"
      "<sparkle:version>210</sparkle:version><sparkle:shortVersionString>2.1</sparkle:shortVersionString></item>"
      // Enclosure attributes; release notes stand in for a missing link.
      "<item><title>Kelvo 2.0</title><sparkle:releaseNotesLink>https://kelvo.example/notes/2.0</sparkle:releaseNotesLink>"
      "<enclosure url=\"https://kelvo.example/kelvo-2.0.tar.gz\" sparkle:version=\"200\" "
      "sparkle:shortVersionString=\"2.0\" length=\"1\" type=\"application/octet-stream\"/></item>"
      // Only a bundle version; a link that is no web address is dropped.
      "<item><title>Old</title><link>file:///etc/passwd</link><sparkle:version>1.9</sparkle:version></item>"
      // No version at all: left out.
      "<item><title>Broken</title><link>https://kelvo.example/</link></item>"));
  ASSERT_TRUE(items.has_value());
  // Four items go in and three come out. This is an ASSERT because the at() calls below need the
  // entries to exist.
  ASSERT_EQ(items->size(), 3);
  EXPECT_EQ(items->at(0), (AppcastItem{QStringLiteral("Kelvo 2.1"), QStringLiteral("2.1"),
                                       QUrl(QStringLiteral("https://kelvo.example/download/"))}));
  // The enclosure carries both 200 and 2.0; the short version string wins here, just as it does
  // for elements.
  EXPECT_EQ(items->at(1), (AppcastItem{QStringLiteral("Kelvo 2.0"), QStringLiteral("2.0"),
                                       QUrl(QStringLiteral("https://kelvo.example/notes/2.0"))}));
  // An unusable link costs the item only its page, not its place in the list.
  EXPECT_EQ(items->at(2), (AppcastItem{QStringLiteral("Old"), QStringLiteral("1.9"), std::nullopt}));
}

// A refusal has to return no value and also fill the error text. The cases range from empty input
// to a feed cut off in the middle of an item.
TEST(AppcastTest, RefusesDocumentsThatAreNoFeed) {
  const QByteArray cases[] = {
      "",
      "not xml at all",
      "<html><body>Sign in</body></html>",
      "<rss version=\"2.0\"></rss>",
      "<rss version=\"2.0\"><channel><item><title>cut off",
  };
  for (const QByteArray& document : cases) {
    QString error;
    EXPECT_FALSE(parseAppcast(document, &error).has_value()) << document.constData();
    EXPECT_FALSE(error.isEmpty()) << document.constData();
  }
  // The channel is what separates this from the refused bare rss element: with one present, having
  // no items is a valid, empty result. The error pointer may be left out.
  EXPECT_EQ(parseAppcast(feed("")), QList<AppcastItem>()) << "a feed without releases is a feed";
}

// Parts compare as numbers, so 1.10 is above 1.9. Missing parts count as zero, so 1.2 equals
// 1.2.0, and a letter suffix ranks below the plain version, so 1.0b1 comes before 1.0.
TEST(AppcastTest, ComparesVersionsAsReleasesAreNumbered) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  } cases[] = {
      {"1.0", "1.0", 0},       {"1.2", "1.2.0", 0},     {"1.10", "1.9", 1},     {"2.0", "10.0", -1},
      {"1.0.1", "1.0", 1},     {"1.0b1", "1.0", -1},    {"1.0b2", "1.0b10", -1}, {"1.0.1", "1.0b1", 1},
      {"1.0a", "1.0b", -1},    {"v1.2", "v1.2", 0},     {"0.1.0", "0.2", -1},   {"1.2-rc1", "1.2", -1},
  };
  for (const Case& testCase : cases) {
    const QString left = QString::fromUtf8(testCase.left);
    const QString right = QString::fromUtf8(testCase.right);
    EXPECT_EQ(compareVersions(left, right), testCase.expected) << testCase.left << " vs " << testCase.right;
    // Swapping the arguments must flip the sign, which covers the opposite direction of each row
    // without listing it.
    EXPECT_EQ(compareVersions(right, left), -testCase.expected) << testCase.right << " vs " << testCase.left;
  }
}

TEST(AppcastTest, NewestItemNewerThanTheRunningVersion) {
  const QList<AppcastItem> items{{QStringLiteral("a"), QStringLiteral("1.4"), std::nullopt},
                                 {QStringLiteral("b"), QStringLiteral("1.10"), std::nullopt},
                                 {QStringLiteral("c"), QStringLiteral("1.9"), std::nullopt}};
  // Both 1.10 and 1.9 are newer than 1.5. The winner sits in the middle of the list, so taking the
  // first or last match would fail.
  EXPECT_EQ(newestItemNewerThan(items, QStringLiteral("1.5"))->title, QStringLiteral("b"));
  // The running version itself is no update: the comparison is strict.
  EXPECT_FALSE(newestItemNewerThan(items, QStringLiteral("1.10")).has_value());
  EXPECT_FALSE(newestItemNewerThan({}, QStringLiteral("0.1")).has_value());
}

}  // namespace
}  // namespace kelvo
