#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <vector>

namespace kelvo {

// Reads a JSON document from a device chunk by chunk (RFC 8259, strict:
// UTF-8 only, no trailing commas, nothing after the document), so that a
// large stored file is decoded while it is read and never held whole.
// Memory: one buffer of the device's bytes and the current string.
//
//   JsonStreamReader reader(file);
//   for (auto token = reader.next(); ...; token = reader.next()) ...
//
// Inside an object every member comes as `name` followed by its value's
// tokens. After an error every call answers `error` again.
class JsonStreamReader {
 public:
  enum class Token { beginArray, endArray, beginObject, endObject, name, string, number, boolean, null, end, error };

  explicit JsonStreamReader(QIODevice& device, int maximumDepth = 512);

  Token next();
  // Reads past the value that begins with `first` (a token just read):
  // nothing more for a scalar, up to the matching end for an array or
  // object. False on an error.
  bool skip(Token first);

  // The text of the last `name` or `string`.
  const QString& string() const { return string_; }
  double number() const { return number_; }
  bool boolean() const { return boolean_; }
  // Arrays and objects open around the last token.
  int depth() const { return int(stack_.size()); }

  // What was wrong and where (the byte offset in the document).
  const QString& errorString() const { return errorString_; }
  qint64 errorOffset() const { return errorOffset_; }

 private:
  enum class Expect { arrayFirst, arrayNext, objectFirst, objectNext, objectValue };

  bool fill();
  int peek();
  int take();
  void skipWhitespace();
  Token fail(const QString& what);
  Token value();
  Token endOf(Token token);
  bool readString(QString& into);
  bool readNumber();
  bool readLiteral(const char* literal);

  QIODevice& device_;
  const int maximumDepth_;
  QByteArray buffer_;
  qsizetype position_ = 0;
  qint64 consumed_ = 0;  // bytes of the document before `buffer_`
  bool atEnd_ = false;
  std::vector<Expect> stack_;
  bool documentDone_ = false;
  bool failed_ = false;
  QString string_;
  QByteArray bytes_;
  double number_ = 0;
  bool boolean_ = false;
  QString errorString_;
  qint64 errorOffset_ = -1;
};

}  // namespace kelvo
