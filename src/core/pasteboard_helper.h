#pragma once

#include "platform/container/container.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace kelvo {

class AnalyticsService;

// Every write of a file, links or text to the clipboard.
class PasteboardHelperService {
 public:
  virtual ~PasteboardHelperService() = default;

  // Puts the file on the clipboard. False, with the clipboard unchanged,
  // when the file does not exist. Records the copy (analytics) either way.
  virtual bool copyFile(const QUrl& fileUrl) = 0;
  // Puts the files on the clipboard together, in the order given (an image
  // as image data too when it is the only one). False, with the clipboard
  // unchanged, when none of them exists.
  virtual bool copyFiles(const QList<QUrl>& fileUrls) {
    return fileUrls.size() == 1 ? copyFile(fileUrls.first()) : false;
  }
  // Puts the links on the clipboard as text, one per line in the order
  // given. False, with the clipboard unchanged, for an empty list.
  virtual bool copyURLs(const QList<QUrl>& urls) = 0;
  // Puts the text on the clipboard as plain text.
  virtual bool copyText(const QString& text) = 0;
};

// The clipboard of the running QGuiApplication: callable from any thread,
// the write itself happens on the main thread. A file goes as text/uri-list
// and x-special/gnome-copied-files (what file managers paste), a PNG or JPEG
// image file also as image/png (what image programs and chats paste).
// The result is whether the program holds the clipboard afterwards.
class PasteboardHelper final : public PasteboardHelperService {
 public:
  // Takes the analytics service from `container` now.
  explicit PasteboardHelper(Container& container = Container::shared());
  ~PasteboardHelper() override;

  bool copyFile(const QUrl& fileUrl) override;
  bool copyFiles(const QList<QUrl>& fileUrls) override;
  bool copyURLs(const QList<QUrl>& urls) override;
  bool copyText(const QString& text) override;

  // The clipboard contents for an existing file, by its absolute file URL.
  static QMimeData* fileMimeData(const QUrl& fileURL);
  // The same for several files; an image's data only when it is alone.
  static QMimeData* filesMimeData(const QList<QUrl>& fileURLs);

 private:
  Injected<AnalyticsService> analyticsService_;
};

}  // namespace kelvo
