/*
 * Checks two text helpers: one splits identifiers into capitalised words, the other lays out JSON
 * over several lines or returns nothing if the data is not a JSON object or array.
 */
#include "core/humanized.h"
#include "core/pretty_printed_json_string.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(Humanized, TurnsIdentifiersIntoCapitalisedWords) {
  // A run of capitals stays one word and keeps only its first capital, so "GIF" gives "Gif", while
  // "OtherItem" is split before the inner capital. Surrounding white space is trimmed.
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"OtherItem", "Other Item"},
      {"GIF", "Gif"},
      {"screenshotMetadataTiming", "Screenshot Metadata Timing"},
      {"selectMenuBarItem", "Select Menu Bar Item"},
      {"screenCaptureCmdRetries", "Screen Capture Cmd Retries"},
      {"CLI", "Cli"},
      {"capturePreviousSelection", "Capture Previous Selection"},
      // A space already before a matched pair stays: two spaces.
      {"First Seen 3", "First  Seen 3"},
      {"isInternal", "Is Internal"},
      {"contextMenu", "Context Menu"},
      {"shortcut", "Shortcut"},
      {"  padded\n", "Padded"},
      {"", ""},
      {"ÄrgerNow", "Ärger Now"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.input);
    EXPECT_EQ(humanized(QString::fromUtf8(testCase.input)), QString::fromUtf8(testCase.expected));
  }
}

TEST(PrettyPrintedJSONString, PrintsObjectsAndArraysOverSeveralLines) {
  const auto object = prettyPrintedJSONString(R"({"error":"Bad key","code":401})");
  ASSERT_TRUE(object.has_value());
  // Two members and two braces on lines of their own make three line breaks; the indentation is
  // left open.
  EXPECT_GT(object->count(u'\n'), 2);
  EXPECT_FALSE(object->endsWith(u'\n'));
  // Compared as parsed documents, because the order of the members carries no meaning.
  EXPECT_EQ(QJsonDocument::fromJson(object->toUtf8()), QJsonDocument::fromJson(R"({"code":401,"error":"Bad key"})"));

  const auto array = prettyPrintedJSONString(R"([1,"zwei",{"drei":3}])");
  ASSERT_TRUE(array.has_value());
  EXPECT_GT(array->count(u'\n'), 2);
  EXPECT_TRUE(array->startsWith(u'['));
  EXPECT_TRUE(array->contains(QStringLiteral("\"zwei\"")));

  EXPECT_EQ(prettyPrintedJSONString(QByteArray("{\"text\":\"Gr\xc3\xbc\xc3\x9f" "e\"}")).value_or(QString()).contains(QStringLiteral("Grüße")), true);
}

TEST(PrettyPrintedJSONString, NonJsonIsNothing) {
  // "42" and "\"text\"" are valid JSON values, yet are refused because they are neither object nor
  // array.
  for (const char* data : {"", "Bad response", "<html></html>", "{\"a\":", "42", "\"text\""}) {
    SCOPED_TRACE(data);
    EXPECT_FALSE(prettyPrintedJSONString(QByteArray(data)).has_value());
  }
}

}  // namespace
}  // namespace kelvo
