/*
 * Checks three text helpers: cutting out a piece of a text, showing seconds as minutes and
 * seconds, and turning raw font descriptions into typed members. The first two are run through
 * inputs with their expected results. The font helper keeps state, so one instance goes through a
 * known, an unknown and an empty family, and each step relies on the members left by the one
 * before.
 */
#include "core/font_selector_helper.h"
#include "core/substring.h"
#include "core/time_string_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SubstringTest, ClampsToTheText) {
  struct Case {
    const char* text;
    qsizetype from;
    qsizetype to;
    const char* expected;
  };
  // The end is exclusive and both ends are clamped: 2 to 99 becomes 2 to 5 and gives "llo", -3 to
  // 2 becomes 0 to 2 and gives "he". A reversed range such as 4 to 1 gives the empty text.
  const std::vector<Case> cases = {
      {"hello", 2, 99, "llo"}, {"hello", -3, 2, "he"},  {"hello", 4, 1, ""},     {"hello", 0, 5, "hello"},
      {"hello", 1, 1, ""},     {"hello", 5, 9, ""},     {"hello", 9, 12, ""},    {"hello", -5, -1, ""},
      {"hello", 0, -1, ""},    {"", 0, 3, ""},          {"Shot 12", 5, 7, "12"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(substring(QString::fromUtf8(test.text), test.from, test.to), QString::fromUtf8(test.expected))
        << test.text << " " << test.from << ".." << test.to;
  }
}

TEST(SubstringTest, CountsUserPerceivedCharacters) {
  // "e" + combining acute, a flag (two code points), an emoji outside the BMP.
  const QString text = QStringLiteral("ae\u0301b\U0001F1E9\U0001F1EA\U0001F600z");
  // Positions count 0 for a, 1 for the accented e, 2 for b, 3 for the flag, 4 for the emoji and 5
  // for z.
  EXPECT_EQ(substring(text, 1, 2), QStringLiteral("e\u0301"));
  EXPECT_EQ(substring(text, 3, 5), QStringLiteral("\U0001F1E9\U0001F1EA\U0001F600"));
  EXPECT_EQ(substring(text, 4, 99), QStringLiteral("\U0001F600z"));
  EXPECT_EQ(substring(text, 0, 2).size(), 3) << "two characters, three code units";
}

TEST(TimeStringFormatterTest, MinutesAndSecondsPadded) {
  const TimeStringFormatter formatter;
  // Seconds are rounded before they are split, so 59.6 gives 01:00 and -0.2 gives 00:00 without a
  // minus sign. Minutes never carry into hours: 6000 gives 100:00.
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "00:00"},     {5, "00:05"},      {59, "00:59"},   {60, "01:00"},   {65, "01:05"},
      {65.4, "01:05"},  {59.6, "01:00"},   {599, "09:59"},  {3600, "60:00"}, {5999, "99:59"},
      {6000, "100:00"}, {-65, "-01:05"},   {-0.2, "00:00"},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(formatter.string(seconds), QString::fromLatin1(expected)) << seconds;
  }
  // No value, not a made-up text; 1e300 is finite but far beyond a 64-bit integer.
  EXPECT_EQ(formatter.string(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(formatter.string(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(formatter.string(1e300), std::nullopt);
}

TEST(FontSelectorHelperTest, KeepsWellFormedMemberDescriptions) {
  FontSelectorHelper helper([](const QString& family) -> std::optional<QList<QVariantList>> {
    if (family == QLatin1String("Test Sans")) {
      // Number types may differ: 700.0 and qint64(2) come out as 700 and 2. A malformed row is
      // dropped without losing its neighbours, so six rows give two members.
      return QList<QVariantList>{
          {QStringLiteral("TestSans-Regular"), QStringLiteral("Regular"), 400, 0},
          {QStringLiteral("TestSans-Bold"), QStringLiteral("Bold"), 700.0, qint64(2)},
          {QStringLiteral("TestSans-Odd"), QStringLiteral("Odd"), QStringLiteral("700"), 0},  // weight is text
          {QStringLiteral("TestSans-Short"), QStringLiteral("Short"), 400},                   // three entries
          {QStringLiteral("TestSans-Long"), QStringLiteral("Long"), 400, 0, 1},               // five entries
          {42, QStringLiteral("Number name"), 400, 0},
      };
    }
    if (family == QLatin1String("Empty")) return QList<QVariantList>{};
    return std::nullopt;
  });
  EXPECT_THAT(helper.selectedFontFamilyMembers, IsEmpty());
  EXPECT_EQ(helper.selectedFontFamily, std::nullopt);

  const QList<FontMember> members = helper.availableMembers(QStringLiteral("Test Sans"));
  EXPECT_THAT(members, ElementsAre(FontMember{QStringLiteral("TestSans-Regular"), QStringLiteral("Regular"), 400, 0},
                                   FontMember{QStringLiteral("TestSans-Bold"), QStringLiteral("Bold"), 700, 2}));
  EXPECT_EQ(helper.selectedFontFamilyMembers, members);

  // An unknown family leaves the previous members in place.
  EXPECT_THAT(helper.availableMembers(QStringLiteral("No Such Family")), IsEmpty());
  EXPECT_EQ(helper.selectedFontFamilyMembers, members);

  // A known family without faces replaces them.
  EXPECT_THAT(helper.availableMembers(QStringLiteral("Empty")), IsEmpty());
  EXPECT_THAT(helper.selectedFontFamilyMembers, IsEmpty());
}

}  // namespace
}  // namespace kelvo
