#include "library/text_recognizer.h"

#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"
#include "platform/ocr/ocr_engine.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>

namespace kelvo {

namespace {

// The lines of the engine's result, each followed by a line feed.
QString joinedLines(const OcrResult& result) {
  QString text;
  for (const OcrLine& line : result.lines) {
    text += line.text;
    text += QLatin1Char('\n');
  }
  return text;
}

// The union of the character boxes of a range of the line, as a rectangle
// normalised to the image with its origin at the lower left; none when no
// character of the range has a box.
std::optional<QRectF> normalizedBox(const OcrLine& line, qsizetype position, qsizetype length, const QSize& imageSize) {
  QRect united;
  for (qsizetype unit = position; unit < position + length && unit < line.unitBoxes.size(); ++unit) {
    if (!line.unitBoxes[unit].isNull()) united = united.united(line.unitBoxes[unit]);
  }
  if (united.isNull() || imageSize.isEmpty()) return std::nullopt;
  const double width = imageSize.width();
  const double height = imageSize.height();
  const double bottom = united.y() + united.height();
  return QRectF(united.x() / width, (height - bottom) / height, united.width() / width, united.height() / height);
}

}  // namespace

TextRecognizer::TextRecognizer(Container& container) : settings_(service_keys::settingsService, container) {}

TextRecognizer::~TextRecognizer() = default;

QString TextRecognizer::languages() const {
  const std::optional<QString> selected = settings_->ocrLanguageSelected();
  if (!selected || selected->trimmed().isEmpty()) return QStringLiteral("eng");
  return selected->trimmed();
}

void TextRecognizer::recognizeText(const QImage& image, const std::function<void(TextResult)>& completion) {
  const OcrResult result = OcrEngine::forCurrentThread(languages()).recognize(downscaledImage(image));
  if (!result.ok()) {
    if (!OcrCancellationScope::isCancelled()) Log::error(QStringLiteral("Error recognizing text: \"%1\"").arg(result.error));
    completion(TextRecognizerError::recognizeTextRequestError(result.error));
    return;
  }
  completion(joinedLines(result));
}

void TextRecognizer::recognizeEmails(const QImage& image, const std::function<void(EmailsResult)>& completion) {
  const QImage scaled = downscaledImage(image);
  const OcrResult result = OcrEngine::forCurrentThread(languages()).recognize(scaled);
  if (!result.ok()) {
    if (!OcrCancellationScope::isCancelled()) {
      Log::error(QStringLiteral("Error recognizing text to obfuscate emails: %1").arg(result.error));
    }
    completion(TextRecognizerError::recognizeTextRequestError(result.error));
    return;
  }
  QList<RecognizedEmail> emails;
  for (const OcrLine& line : result.lines) {
    for (const EmailMatch& match : findEmails(line.text)) {
      if (const auto box = normalizedBox(line, match.position, match.length, scaled.size())) {
        emails.append({match.email, *box});
      }
    }
  }
  completion(emails);
}

TextResult TextRecognizer::recognizeTextAsync(const QImage& image) {
  const OcrResult result = OcrEngine::forCurrentThread(languages()).recognize(downscaledImage(image));
  if (!result.ok()) return TextRecognizerError::recognizeTextRequestError(result.error);
  return joinedLines(result);
}

QImage TextRecognizer::readImage(const QString& path, QString* error) {
  return readImage(QFile::encodeName(path), error);
}

QImage TextRecognizer::readImage(const QByteArray& nativePath, QString* error) {
  QFile file;
  if (const auto reason = RegularFile::openForReading(nativePath, file)) {
    if (error) *error = *reason;
    return {};
  }
  // The format comes from the content, as the name may not say it.
  QImageReader reader(&file);
  const QSize size = reader.size();
  if (size.isValid()) {
    if (qint64(size.width()) * size.height() * 4 > decodeBudgetBytes) {
      if (error) {
        *error = QStringLiteral("The image is too large to read (%1 x %2 pixels)").arg(size.width()).arg(size.height());
      }
      return {};
    }
    // Formats that can decode at a smaller size do so.
    if (const QSize target = downscaledSize(size); target != size) reader.setScaledSize(target);
  }
  // Also for formats that tell no size up front.
  reader.setAllocationLimit(int(decodeBudgetBytes / (1024 * 1024)));
  QImage image = reader.read();
  if (image.isNull()) {
    if (error) *error = reader.errorString();
    return {};
  }
  return downscaledImage(image);
}

TextResult TextRecognizer::recognizeTextInFile(const QUrl& fileURL) {
  const auto cancelled = [] {
    return TextRecognizerError::recognizeTextRequestError(QStringLiteral("The recognition was cancelled"));
  };
  if (OcrCancellationScope::isCancelled()) return cancelled();
  QString error;
  // The name's own bytes: one that is not UTF-8 does not survive a QString.
  const QByteArray path = NativePath::fromURL(fileURL);
  QImage image;
  // Decoding cannot be interrupted. Where the engines load on a queue of
  // their own, at the program's priority rather than this worker's lowered
  // one, the picture is decoded there too: whoever ends the work then never
  // waits for a thread that gets little processor time on a busy machine.
  if (DispatchQueue* loads = OcrEngineLoadScope::current()) {
    bool read = false;
    loads->sync([&] {
      image = readImage(path, &error);
      read = true;
    });
    if (!read) return cancelled();
  } else {
    image = readImage(path, &error);
  }
  if (OcrCancellationScope::isCancelled()) return cancelled();
  if (image.isNull()) {
    Log::error(QStringLiteral("Can't read \"%1\" for recognition: %2").arg(fileURL.toLocalFile(), error));
    return TextRecognizerError::fileIsntImage(fileURL);
  }
  return recognizeTextAsync(image);
}

QList<EmailMatch> TextRecognizer::findEmails(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"),
                                          QRegularExpression::CaseInsensitiveOption);
  QList<EmailMatch> matches;
  if (!pattern.isValid()) return matches;
  auto iterator = pattern.globalMatch(text);
  while (iterator.hasNext()) {
    const QRegularExpressionMatch match = iterator.next();
    matches.append({match.captured(0), match.capturedStart(0), match.capturedLength(0)});
  }
  return matches;
}

QSize TextRecognizer::downscaledSize(const QSize& size) {
  const int longerSide = std::max(size.width(), size.height());
  if (longerSide <= maximumSide) return size;
  const double factor = static_cast<double>(maximumSide) / longerSide;
  const int width = std::max(1, static_cast<int>(std::floor(size.width() * factor)));
  const int height = std::max(1, static_cast<int>(std::floor(size.height() * factor)));
  return {width, height};
}

QImage TextRecognizer::downscaledImage(const QImage& image) {
  const QSize size = downscaledSize(image.size());
  if (size == image.size()) return image;
  const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.isNull() ? image : scaled;
}

}  // namespace kelvo
