/*
 * Turns the bytes of a device into JSON tokens, one for each call of next(). A stack with one
 * entry for each open container says what may come next, and value() moves the entry on before it
 * reads the value itself. Bytes pass through peek() and take(), which refill a single buffer
 * through fill(), while strings are scanned in that buffer directly. The first failure is recorded
 * with its offset and ends the reading for good. The text, number and boolean of a token sit in
 * shared members that later tokens overwrite, so a caller copies what it needs before the next
 * call.
 */
#include "core/json_stream_reader.h"

#include <QStringDecoder>

namespace kelvo {

namespace {

constexpr qint64 chunkSize = 64 * 1024;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Encodes one code point as one to four bytes: the lead byte holds the top bits and each following
// byte six more. For example, 0x20ac takes the three-byte branch and gives e2 82 ac. Surrogates
// must be combined or refused before the call.
void appendUtf8(QByteArray& bytes, char32_t code) {
  if (code < 0x80) {
    bytes.append(char(code));
  } else if (code < 0x800) {
    bytes.append(char(0xc0 | (code >> 6)));
    bytes.append(char(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    bytes.append(char(0xe0 | (code >> 12)));
    bytes.append(char(0x80 | ((code >> 6) & 0x3f)));
    bytes.append(char(0x80 | (code & 0x3f)));
  } else {
    bytes.append(char(0xf0 | (code >> 18)));
    bytes.append(char(0x80 | ((code >> 12) & 0x3f)));
    bytes.append(char(0x80 | ((code >> 6) & 0x3f)));
    bytes.append(char(0x80 | (code & 0x3f)));
  }
}

}  // namespace

JsonStreamReader::JsonStreamReader(QIODevice& device, int maximumDepth)
    : device_(device), maximumDepth_(maximumDepth) {}

bool JsonStreamReader::fill() {
  // The device is read only when the buffer is used up, since a refill overwrites it. Unread bytes
  // are therefore not lost, but pointers into the buffer don't survive this call.
  if (position_ < buffer_.size()) return true;
  if (atEnd_) return false;
  // Counted before the buffer is replaced, so that consumed_ + position_ stays the offset in the
  // document.
  consumed_ += buffer_.size();
  buffer_.resize(chunkSize);
  const qint64 count = device_.read(buffer_.data(), chunkSize);
  position_ = 0;
  if (count <= 0) {
    // An empty buffer with position 0 keeps later calls returning false without another read.
    buffer_.clear();
    atEnd_ = true;
    if (count < 0) {
      fail(QStringLiteral("the file can't be read: %1").arg(device_.errorString()));
    }
    return false;
  }
  // A short read is normal; the buffer shrinks to the bytes that arrived, so its stale tail is not
  // parsed.
  buffer_.resize(qsizetype(count));
  return true;
}

// The cast keeps bytes from 0x80 up positive; as a signed char, 0xff would look like the -1 that
// marks the end.
int JsonStreamReader::peek() { return fill() ? static_cast<unsigned char>(buffer_[position_]) : -1; }

int JsonStreamReader::take() { return fill() ? static_cast<unsigned char>(buffer_[position_++]) : -1; }

void JsonStreamReader::skipWhitespace() {
  for (;;) {
    const int c = peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++position_;
  }
}

JsonStreamReader::Token JsonStreamReader::fail(const QString& what) {
  // Only the first failure counts. When a read error in fill() cuts off a string, the caller's
  // later "a string is not closed" doesn't replace the real cause.
  if (!failed_) {
    failed_ = true;
    errorString_ = what;
    errorOffset_ = consumed_ + position_;
  }
  return Token::error;
}

JsonStreamReader::Token JsonStreamReader::next() {
  if (failed_) return Token::error;
  skipWhitespace();
  // Skipping whitespace may have refilled the buffer and met a read error.
  if (failed_) return Token::error;
  if (stack_.empty()) {
    if (!documentDone_) return value();
    // After the top value only whitespace may follow, and the end is reported again at each
    // further call.
    if (peek() < 0) return failed_ ? Token::error : Token::end;
    return fail(QStringLiteral("more after the end of the document"));
  }
  const int c = peek();
  if (c < 0) return fail(QStringLiteral("the document ends too early"));
  switch (stack_.back()) {
    case Expect::arrayFirst:
    case Expect::arrayNext:
      // The closing bracket is accepted before a first element or after a complete one, but not
      // after a comma: in [1,] the comma is consumed below and value() then refuses the bracket.
      if (c == ']') {
        ++position_;
        return endOf(Token::endArray);
      }
      if (stack_.back() == Expect::arrayNext) {
        if (c != ',') return fail(QStringLiteral("a comma or ] is missing"));
        ++position_;
        // value() doesn't skip whitespace itself, so its first byte must be next.
        skipWhitespace();
      }
      return value();
    case Expect::objectFirst:
    case Expect::objectNext:
      if (c == '}') {
        ++position_;
        return endOf(Token::endObject);
      }
      if (stack_.back() == Expect::objectNext) {
        if (c != ',') return fail(QStringLiteral("a comma or } is missing"));
        ++position_;
        skipWhitespace();
      }
      // This also refuses a trailing comma: in {"a":1,} the brace comes where a quote is needed.
      if (peek() != '"') return fail(QStringLiteral("a member name is missing"));
      ++position_;
      if (!readString(string_)) return Token::error;
      skipWhitespace();
      if (take() != ':') return fail(QStringLiteral("a colon is missing"));
      // The next call then reads this member's value, and value() sets the entry to objectNext.
      stack_.back() = Expect::objectValue;
      return Token::name;
    case Expect::objectValue:
      return value();
  }
  return fail(QStringLiteral("unexpected state"));
}

JsonStreamReader::Token JsonStreamReader::endOf(Token token) {
  stack_.pop_back();
  // Closing the outermost container completes the document.
  if (stack_.empty()) documentDone_ = true;
  return token;
}

JsonStreamReader::Token JsonStreamReader::value() {
  // The container around this value expects the next one after it.
  if (!stack_.empty()) {
    // Done before the push below, which may reallocate the stack and leave this reference
    // dangling.
    Expect& around = stack_.back();
    around = (around == Expect::objectValue) ? Expect::objectNext : Expect::arrayNext;
  }
  const int c = take();
  const bool scalarAtTop = stack_.empty();
  Token token = Token::error;
  switch (c) {
    case '[':
    case '{':
      // Checked before the push: with a maximum of 512, the 512th nested container still opens and
      // the 513th fails.
      if (int(stack_.size()) >= maximumDepth_) return fail(QStringLiteral("nested too deeply"));
      stack_.push_back(c == '[' ? Expect::arrayFirst : Expect::objectFirst);
      return c == '[' ? Token::beginArray : Token::beginObject;
    case '"':
      if (!readString(string_)) return Token::error;
      token = Token::string;
      break;
    case 't':
      // The first letter is already taken, so only the rest of the word is compared.
      if (!readLiteral("rue")) return Token::error;
      boolean_ = true;
      token = Token::boolean;
      break;
    case 'f':
      if (!readLiteral("alse")) return Token::error;
      boolean_ = false;
      token = Token::boolean;
      break;
    case 'n':
      if (!readLiteral("ull")) return Token::error;
      token = Token::null;
      break;
    case -1:
      return fail(QStringLiteral("the document ends too early"));
    default:
      if (c != '-' && !isDigit(c)) return fail(QStringLiteral("an unexpected character"));
      --position_;  // still in the buffer: take() just read it from there
      if (!readNumber()) return Token::error;
      token = Token::number;
      break;
  }
  // A scalar at the top level never touches the stack, so endOf() can't mark the document as done.
  if (scalarAtTop) documentDone_ = true;
  return token;
}

bool JsonStreamReader::readLiteral(const char* literal) {
  for (const char* p = literal; *p; ++p) {
    if (take() != static_cast<unsigned char>(*p)) {
      fail(QStringLiteral("an unknown word"));
      return false;
    }
  }
  return true;
}

bool JsonStreamReader::readNumber() {
  QByteArray text;
  auto digits = [&] {
    bool any = false;
    while (isDigit(peek())) {
      text.append(char(take()));
      any = true;
    }
    return any;
  };
  if (peek() == '-') text.append(char(take()));
  // A leading zero stands alone. In [01] the number ends after 0, and the next call fails because
  // 1 is not a comma.
  if (peek() == '0') {
    text.append(char(take()));
  } else if (!digits()) {
    fail(QStringLiteral("a number without digits"));
    return false;
  }
  if (peek() == '.') {
    text.append(char(take()));
    if (!digits()) {
      fail(QStringLiteral("a number without digits after its point"));
      return false;
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    text.append(char(take()));
    if (peek() == '+' || peek() == '-') text.append(char(take()));
    if (!digits()) {
      fail(QStringLiteral("a number without digits in its exponent"));
      return false;
    }
  }
  number_ = text.toDouble();  // the C locale's notation, whatever the user's locale
  // A read error looks like the end of the digits to peek(), so a number cut off by one is refused
  // here.
  return !failed_;
}

bool JsonStreamReader::readString(QString& into) {
  bytes_.clear();
  // Stays true while the result holds only bytes below 0x80, which allows the cheaper conversion
  // at the end.
  bool ascii = true;
  for (;;) {
    if (!fill()) {
      fail(QStringLiteral("a string is not closed"));
      return false;
    }
    // Plain runs are copied at once.
    const char* data = buffer_.constData();
    qsizetype end = position_;
    while (end < buffer_.size()) {
      const unsigned char c = static_cast<unsigned char>(data[end]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) ascii = false;
      ++end;
    }
    bytes_.append(data + position_, end - position_);
    position_ = end;
    // The run reached the end of the buffer, so the string goes on in the next chunk.
    if (end == buffer_.size()) continue;
    const int c = take();
    if (c == '"') break;
    if (c < 0x20) {
      // Steps back so that the reported offset is that of the control character. The byte came
      // from this buffer, so the position can't drop below zero.
      --position_;
      fail(QStringLiteral("a control character in a string"));
      return false;
    }
    // A backslash.
    const int escaped = take();
    switch (escaped) {
      case '"': bytes_.append('"'); break;
      case '\\': bytes_.append('\\'); break;
      case '/': bytes_.append('/'); break;
      case 'b': bytes_.append('\b'); break;
      case 'f': bytes_.append('\f'); break;
      case 'n': bytes_.append('\n'); break;
      case 'r': bytes_.append('\r'); break;
      case 't': bytes_.append('\t'); break;
      case 'u': {
        auto hex4 = [&](char32_t& unit) {
          unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = take();
            int digit = -1;
            if (h >= '0' && h <= '9') digit = h - '0';
            else if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
            // The end of the input gives -1, which is no digit either and ends up here.
            if (digit < 0) return false;
            unit = unit * 16 + char32_t(digit);
          }
          return true;
        };
        char32_t unit = 0;
        if (!hex4(unit)) {
          fail(QStringLiteral("a bad \\u escape"));
          return false;
        }
        if (unit >= 0xd800 && unit <= 0xdbff) {
          char32_t low = 0;
          if (take() != '\\' || take() != 'u' || !hex4(low) || low < 0xdc00 || low > 0xdfff) {
            fail(QStringLiteral("a lone surrogate in a \\u escape"));
            return false;
          }
          // Each half carries ten bits. For d83d and de00 this is 0x10000 + 0xf400 + 0x200 =
          // 0x1f600.
          unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
          fail(QStringLiteral("a lone surrogate in a \\u escape"));
          return false;
        }
        appendUtf8(bytes_, unit);
        if (unit >= 0x80) ascii = false;
        break;
      }
      default:
        fail(QStringLiteral("a bad escape in a string"));
        return false;
    }
  }
  if (ascii) {
    into = QString::fromLatin1(bytes_);
    return true;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  into = decoder.decode(bytes_);
  if (decoder.hasError()) {
    fail(QStringLiteral("a string that is not UTF-8"));
    return false;
  }
  return true;
}

bool JsonStreamReader::skip(Token first) {
  if (first == Token::error || first == Token::end) return false;
  if (first != Token::beginArray && first != Token::beginObject) return true;
  // The container's own begin token has already raised the depth, so the target is one less. With
  // depth 3 after beginArray, reading stops when the matching end brings it to 2; inner containers
  // only return it to 3.
  const int depth = this->depth() - 1;
  while (this->depth() > depth) {
    const Token token = next();
    if (token == Token::error || token == Token::end) return false;
  }
  return true;
}

}  // namespace kelvo
