/*
 * Checks a pull parser for JSON: a call of next() yields one token, and string(), number() or
 * boolean() then gives the value that belongs to it. One test flattens whole documents into token
 * lists, which pins both what is accepted and how far the reading gets before a fault. The other
 * two drive the reader by hand, over documents longer than 65,000 bytes and through skip(). The
 * QBuffer is filled before it is opened, because QBuffer ignores setData() while it is open.
 */
#include "core/json_stream_reader.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using Token = JsonStreamReader::Token;

// The document's tokens in a short notation: [ ] { } name:x "x" 1.5 true null, or
// "error" last.
QStringList tokens(const QByteArray& document) {
  QBuffer buffer;
  buffer.setData(document);
  buffer.open(QIODevice::ReadOnly);
  // With a limit of 4, four nested arrays still pass, and the fifth [ yields an error instead of a
  // token.
  JsonStreamReader reader(buffer, 4);
  QStringList seen;
  // Only end and error leave the loop, so the reader has to reach one of them for any document,
  // the empty one included.
  for (;;) {
    switch (reader.next()) {
      case Token::beginArray: seen << QStringLiteral("["); break;
      case Token::endArray: seen << QStringLiteral("]"); break;
      case Token::beginObject: seen << QStringLiteral("{"); break;
      case Token::endObject: seen << QStringLiteral("}"); break;
      case Token::name: seen << QStringLiteral("name:") + reader.string(); break;
      case Token::string: seen << QLatin1Char('"') + reader.string() + QLatin1Char('"'); break;
      case Token::number: seen << QString::number(reader.number()); break;
      case Token::boolean: seen << (reader.boolean() ? QStringLiteral("true") : QStringLiteral("false")); break;
      case Token::null: seen << QStringLiteral("null"); break;
      case Token::end: return seen;
      case Token::error:
        EXPECT_FALSE(reader.errorString().isEmpty());
        EXPECT_GE(reader.errorOffset(), 0);
        seen << QStringLiteral("error");
        return seen;
    }
  }
}

// The tokens before "error" matter as much as the error. [01] still gives 0, since a leading zero
// is a complete number and the 1 after it is the fault, while [1.] gives no number at all. {"a" 1}
// gives no name, because a name is reported only once its colon has been found.
TEST(JsonStreamReaderTest, ReadsStrictJsonAndStopsAtTheFirstFault) {
  struct Case {
    const char* document;
    QStringList expected;
  };
  const Case cases[] = {
      {R"([{"id":"\/a b.png","state":"uploaded"}])",
       {"[", "{", "name:id", "\"/a b.png\"", "name:state", "\"uploaded\"", "}", "]"}},
      {" [ 1 , -2.5e1 , true , false , null , [ ] , { } ] \n", {"[", "1", "-25", "true", "false", "null", "[", "]", "{", "}", "]"}},
      {R"("\u00e9\ud83d\ude00\n\"\\")", {"\"é😀\n\"\\\""}},
      {"\"caf\xc3\xa9\"", {"\"café\""}},
      {"7", {"7"}},
      // Faults: each ends the reading where it stands.
      {"", {"error"}},
      {"[1,]", {"[", "1", "error"}},
      {"[1 2]", {"[", "1", "error"}},
      {"{\"a\" 1}", {"{", "error"}},
      {"{1:2}", {"{", "error"}},
      {"[01]", {"[", "0", "error"}},
      {"[1.]", {"[", "error"}},
      {"[-]", {"[", "error"}},
      {"[tru]", {"[", "error"}},
      {"[\"open", {"[", "error"}},
      {"[1", {"[", "1", "error"}},
      {"[] []", {"[", "]", "error"}},
      {"[\"a\tb\"]", {"[", "error"}},
      {"[\"\\x\"]", {"[", "error"}},
      {"[\"\\ud800\"]", {"[", "error"}},
      {"[\"\\udc00\"]", {"[", "error"}},
      {"[\"\xff\xfe\"]", {"[", "error"}},
      {"\xef\xbb\xbf[]", {"error"}},
      {"[[[[1]]]]", {"[", "[", "[", "[", "1", "]", "]", "]", "]"}},
      {"[[[[[1]]]]]", {"[", "[", "[", "[", "error"}},  // deeper than the reader's limit of 4
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokens(c.document), c.expected) << c.document;
  }
}

// The device is read in chunks: strings, escapes and numbers that straddle
// a chunk's end come out whole, and what the reader says matches Qt's own
// decoder for the same document.
TEST(JsonStreamReaderTest, ValuesAcrossTheChunksOfTheDeviceComeOutWhole) {
  for (qsizetype padding : {qsizetype(65536 - 3), qsizetype(65536 - 2), qsizetype(65536 - 1), qsizetype(65536)}) {
    SCOPED_TRACE(padding);
    const QByteArray document = "[\"" + QByteArray(padding, 'x') + "\\u00e9\xc3\xa9\\n\",123456.75,\"end\"]";
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer);
    ASSERT_EQ(reader.next(), Token::beginArray);
    ASSERT_EQ(reader.next(), Token::string);
    // The same bytes go through Qt's parser, so the expected text need not be spelled out for each
    // padding.
    const QJsonDocument qt = QJsonDocument::fromJson(document);
    EXPECT_EQ(reader.string(), qt.array().at(0).toString());
    ASSERT_EQ(reader.next(), Token::number);
    EXPECT_EQ(reader.number(), 123456.75);
    ASSERT_EQ(reader.next(), Token::string);
    EXPECT_EQ(reader.string(), QStringLiteral("end"));
    EXPECT_EQ(reader.next(), Token::endArray);
    EXPECT_EQ(reader.next(), Token::end);
  }
}

TEST(JsonStreamReaderTest, SkipPassesOverAWholeValue) {
  QBuffer buffer;
  buffer.setData(R"([{"a":[1,{"b":[]}],"c":"d"},"after"])");
  buffer.open(QIODevice::ReadOnly);
  JsonStreamReader reader(buffer);
  ASSERT_EQ(reader.next(), Token::beginArray);
  // The inner next() consumes the { and hands its token to skip(), which reads on to the matching
  // }, past the nested array and object.
  ASSERT_TRUE(reader.skip(reader.next()));
  // One container, the outer array, is still open, so the next token is its second element.
  EXPECT_EQ(reader.depth(), 1);
  ASSERT_EQ(reader.next(), Token::string);
  EXPECT_EQ(reader.string(), QStringLiteral("after"));
  EXPECT_EQ(reader.next(), Token::endArray);
  EXPECT_EQ(reader.next(), Token::end);
}

}  // namespace
}  // namespace kelvo
