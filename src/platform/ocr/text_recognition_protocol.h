#pragma once

#include "platform/ocr/ocr_engine.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// What the program and its text recognition worker (kelvo-text-recognition)
// say to each other over the worker's standard input and output, one stream
// socket.
//
// The program sends one image at a time: the line "image <width> <height>",
// then its pixels, 3 bytes (red, green, blue) each, row after row without
// padding. The worker answers with lines of text:
//   line <text> <box> <box> ...   one recognised text line; <text> is its
//                                 UTF-8 in percent-encoding, then for every
//                                 UTF-16 unit of it the box "x,y,w,h"
//   done                          the end of the result
//   error <message>               instead of a result; the message in
//                                 percent-encoding
// and then waits for the next image. The end of its input ends the worker.
namespace kelvo::text_recognition {

// The longest side of an image the worker takes (the recognition scales
// larger pictures down to it before).
constexpr int largestSide = 16384;
// What either side reads before the line's end, at most: a longer line is
// no line of this protocol.
constexpr qsizetype longestRequestLine = 64;
constexpr qsizetype longestReplyLine = qsizetype(1) << 20;
// A whole reply, at most: far more than the text a largest page holds.
constexpr qint64 largestReply = qint64(256) << 20;

// The pixels the engine reads: 24-bit RGB, transparency flattened onto white.
QImage opaqueRgb(const QImage& image);

// "image <width> <height>\n".
QByteArray requestLine(QSize size);
// The size of the request line (given without its line feed); none when it
// is not one, or its image is empty or larger than largestSide.
std::optional<QSize> readRequestLine(const QByteArray& line);

// The reply's lines, each with its line feed.
QByteArray replyLine(const OcrLine& line);
QByteArray replyEnd();
QByteArray replyError(const QString& message);

enum class ReplyPart { line, end, garbage };
// One line of a reply (without its line feed), added to `result`: a text
// line, the end (with `result.error` set for an error) or none of these.
ReplyPart readReplyLine(const QByteArray& line, OcrResult& result);

}  // namespace kelvo::text_recognition
