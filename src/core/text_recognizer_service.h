#pragma once

#include "core/localized_error.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <variant>

namespace kelvo {

// An e-mail address found in an image: the address as recognised in its
// line, and its box in normalised image coordinates (0 to 1 on each axis,
// origin at the lower-left corner of the image).
struct RecognizedEmail {
  QString email;
  QRectF normalizedRect;

  bool operator==(const RecognizedEmail&) const = default;
};

// An e-mail address within a text: the matched text and its range (UTF-16
// code units).
struct EmailMatch {
  QString email;
  qsizetype position = 0;
  qsizetype length = 0;

  bool operator==(const EmailMatch&) const = default;
};

class TextRecognizerError : public LocalizedError {
 public:
  enum class Kind { recognizeTextRequestError, fileIsntImage, cantGetCGImage };

  static TextRecognizerError recognizeTextRequestError(QString engineError) {
    return {Kind::recognizeTextRequestError, std::move(engineError), {}};
  }
  static TextRecognizerError fileIsntImage(QUrl url) { return {Kind::fileIsntImage, {}, std::move(url)}; }
  static TextRecognizerError cantGetCGImage() { return {Kind::cantGetCGImage, {}, {}}; }

  Kind kind() const { return kind_; }
  const QUrl& url() const { return url_; }
  // The engine's own description, or "File of <url> isn't image", or
  // "System error. Can't get CGImage instance".
  QString localizedDescription() const override;

 private:
  TextRecognizerError(Kind kind, QString engineError, QUrl url)
      : kind_(kind), engineError_(std::move(engineError)), url_(std::move(url)) {}

  Kind kind_;
  QString engineError_;
  QUrl url_;
};

// A value or the recogniser's error.
template <class T>
class RecognitionResult {
 public:
  RecognitionResult(T value) : value_(std::move(value)) {}                       // NOLINT: implicit on purpose
  RecognitionResult(TextRecognizerError error) : value_(std::move(error)) {}     // NOLINT

  bool ok() const { return std::holds_alternative<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  const TextRecognizerError& error() const { return std::get<TextRecognizerError>(value_); }

 private:
  std::variant<T, TextRecognizerError> value_;
};

using TextResult = RecognitionResult<QString>;
using EmailsResult = RecognitionResult<QList<RecognizedEmail>>;

// Turns images into text. Every recognised line is followed by one line
// feed, the last one included; an image without text gives "". All calls
// block their thread while the engine works: call them off the main thread.
// The engine of each calling thread is made once and reused, so callers
// recognise from long-lived threads (serial queues). Container key
// `textRecognizerService`.
class TextRecognizerService {
 public:
  virtual ~TextRecognizerService() = default;

  // The completion is called exactly once, on the caller's thread, before
  // the call returns.
  virtual void recognizeText(const QImage& image, const std::function<void(TextResult)>& completion) = 0;
  virtual void recognizeEmails(const QImage& image, const std::function<void(EmailsResult)>& completion) = 0;
  // The text of an image; a failure of the engine is the error.
  virtual TextResult recognizeTextAsync(const QImage& image) = 0;
  // The text of an image file: fileIsntImage when it cannot be read as one.
  virtual TextResult recognizeTextInFile(const QUrl& fileURL) = 0;
};

}  // namespace kelvo
