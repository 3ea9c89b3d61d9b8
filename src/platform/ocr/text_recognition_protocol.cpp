/*
 * Turns images, sizes and recognised lines into the bytes of the worker protocol and parses them
 * back. Readers are strict: a wrong number of fields, a stray sign or an extra space makes the
 * whole line invalid instead of being repaired. Nothing here does I/O or keeps state, so the
 * caller splits the stream at line feeds and strips them before parsing.
 */
#include "platform/ocr/text_recognition_protocol.h"

#include <QList>
#include <QRect>
#include <QPainter>

#include <algorithm>

namespace kelvo::text_recognition {

namespace {

std::optional<int> readNumber(const QByteArray& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // Digits only: no sign, no spaces, no leading "+".
  if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return value;
}

std::optional<QRect> readBox(const QByteArray& text) {
  const QList<QByteArray> parts = text.split(',');
  if (parts.size() != 4) return std::nullopt;
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    // The left and top may be negative (a box cut by the page's edge).
    const QByteArray& part = parts[i];
    // Only one minus is taken off, and only for x and y: "-3,0,5,9" is read, while "--3,0,5,9" and
    // a negative width are refused.
    const bool negative = i < 2 && part.startsWith('-');
    const std::optional<int> number = readNumber(negative ? part.mid(1) : part);
    if (!number) return std::nullopt;
    values[i] = negative ? -*number : *number;
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace

QImage opaqueRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
  QImage flattened(image.size(), QImage::Format_RGB888);
  flattened.fill(Qt::white);
  QPainter painter(&flattened);
  painter.drawImage(0, 0, image);
  painter.end();
  return flattened;
}

QByteArray requestLine(QSize size) {
  return "image " + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) + '\n';
}

std::optional<QSize> readRequestLine(const QByteArray& line) {
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || parts[0] != "image") return std::nullopt;
  const std::optional<int> width = readNumber(parts[1]);
  const std::optional<int> height = readNumber(parts[2]);
  if (!width || !height || *width < 1 || *height < 1 || *width > largestSide || *height > largestSide) {
    return std::nullopt;
  }
  return QSize(*width, *height);
}

// Percent-encoding leaves no raw space or line feed in the text, so both can serve as separators:
// "a b" is sent as "a%20b" followed by three boxes, the null box of the space written as
// "0,0,0,0".
QByteArray replyLine(const OcrLine& line) {
  QByteArray reply = "line " + line.text.toUtf8().toPercentEncoding();
  for (const QRect& box : line.unitBoxes) {
    reply += ' ' + QByteArray::number(box.x()) + ',' + QByteArray::number(box.y()) + ',' +
             QByteArray::number(box.width()) + ',' + QByteArray::number(box.height());
  }
  reply += '\n';
  return reply;
}

QByteArray replyEnd() { return QByteArrayLiteral("done\n"); }

QByteArray replyError(const QString& message) { return "error " + message.toUtf8().toPercentEncoding() + '\n'; }

ReplyPart readReplyLine(const QByteArray& line, OcrResult& result) {
  if (line == "done") return ReplyPart::end;
  if (line.startsWith("error ")) {
    result.error = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(6)));
    // An error that says nothing would read as a result.
    return result.error.isEmpty() ? ReplyPart::garbage : ReplyPart::end;
  }
  if (!line.startsWith("line ")) return ReplyPart::garbage;
  const QList<QByteArray> parts = line.mid(5).split(' ');
  OcrLine read;
  read.text = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[0]));
  // The first part is the text and the others are its boxes, so "a b" needs four parts. The size
  // counts UTF-16 units: a character outside the basic plane needs two boxes. An empty text
  // without boxes passes.
  if (parts.size() - 1 != read.text.size()) return ReplyPart::garbage;
  read.unitBoxes.reserve(read.text.size());
  for (qsizetype part = 1; part < parts.size(); ++part) {
    const std::optional<QRect> box = readBox(parts[part]);
    if (!box) return ReplyPart::garbage;
    read.unitBoxes.append(*box);
  }
  result.lines.append(std::move(read));
  return ReplyPart::line;
}

}  // namespace kelvo::text_recognition
