#pragma once

#include "core/text_recognizer_service.h"
#include "platform/container/container.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace kelvo {

class SettingsService;

class TextRecognizer final : public TextRecognizerService {
 public:
  // Pixels beyond this longer side are scaled down before recognition.
  static constexpr int maximumSide = 16384;

  // Takes `settingsService` eagerly; its `ocrLanguageSelected` ("deu",
  // "eng+fra"), when set, names the languages recognised ("eng" otherwise,
  // and for languages whose models are not installed).
  explicit TextRecognizer(Container& container = Container::shared());
  ~TextRecognizer() override;

  void recognizeText(const QImage& image, const std::function<void(TextResult)>& completion) override;
  void recognizeEmails(const QImage& image, const std::function<void(EmailsResult)>& completion) override;
  TextResult recognizeTextAsync(const QImage& image) override;
  TextResult recognizeTextInFile(const QUrl& fileURL) override;

  // The e-mail addresses in `text`, in text order (case-insensitive; any
  // top-level domain of two letters or more).
  static QList<EmailMatch> findEmails(const QString& text);
  // The size an image of `size` is recognised at: unchanged up to 16384 px
  // on the longer side, else scaled to that side (each side rounded down,
  // at least 1).
  static QSize downscaledSize(const QSize& size);
  // The image itself, or its copy scaled to downscaledSize().
  static QImage downscaledImage(const QImage& image);
  // The image file decoded at downscaledSize(), within the memory of a
  // largest image (maximumSide x maximumSide, 4 bytes a pixel): a file
  // claiming more pixels than that is refused before anything is allocated.
  // A null image, with the reason in `error`, when it can't be read.
  // Only a regular file is read (a FIFO of that name would block).
  static QImage readImage(const QString& path, QString* error);
  // The same for a path given as the file system's bytes.
  static QImage readImage(const QByteArray& nativePath, QString* error);
  static constexpr qint64 decodeBudgetBytes = qint64(maximumSide) * maximumSide * 4;

 private:
  QString languages() const;

  Injected<SettingsService> settings_;
};

}  // namespace kelvo
