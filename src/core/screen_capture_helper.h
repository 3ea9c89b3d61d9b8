#pragma once

#include "core/directories_manager.h"
#include "core/localized_error.h"
#include "core/media_kind.h"
#include "platform/container/container.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_provider.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class DispatchQueue;
class ScreenCapture;

// The date of capture file names: "yyyy-MM-dd 'at' h.mm.ss a", e.g.
// "2024-03-05 at 3.07.09 PM": year, month and day, the word at, the hour of
// a 12-hour clock without a leading zero, minutes and seconds, and the
// day period, always "AM" or "PM" whatever the language. Everything else
// (digits) follows the locale the formatter was made with, the user's current
// one by default; the calendar is Gregorian and the time is local time.
// Immutable; safe from any thread.
class ScreenShotDateFormatter final {
 public:
  explicit ScreenShotDateFormatter(QLocale locale = QLocale());

  QString string(const QDateTime& date) const;
  const QLocale& locale() const { return locale_; }

 private:
  QLocale locale_;
};

// A file URL in the user files folder, or why it could not be made.
class FileURLResult {
 public:
  static FileURLResult success(QUrl url) { return FileURLResult(std::move(url), std::nullopt); }
  static FileURLResult failure(DirectoryError error) { return FileURLResult({}, std::move(error)); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Empty on failure.
  const QUrl& url() const { return url_; }
  // Present on failure only.
  const std::optional<DirectoryError>& error() const { return error_; }

 private:
  FileURLResult(QUrl url, std::optional<DirectoryError> error) : url_(std::move(url)), error_(std::move(error)) {}
  QUrl url_;
  std::optional<DirectoryError> error_;
};

// The thumbnail of a recording, or the error that prevented it.
struct ThumbnailResult {
  QImage image;
  // Present on failure only; its message starts "Error generating thumbnail: ".
  std::optional<TextError> error;

  bool ok() const { return !error.has_value(); }
};

// Names of new capture files and their place in the user files folder, and
// the questions about screens and capture items that many parts of the
// program ask. Container key `screenCaptureHelperService`.
//
// Screens and rectangles are in global coordinates (screen_coordinates.h).
// The screen calls read the provider's current screens and belong on the
// main thread (the system provider reads Qt's screen list); the others may be
// called from any thread.
class ScreenCaptureHelperService {
 public:
  using ThumbnailCompletion = std::function<void(ThumbnailResult)>;

  virtual ~ScreenCaptureHelperService() = default;

  // "<prefix> <date and time now>.<extension>", e.g. "Screen Shot 2024-03-05
  // at 3.07.09 PM.png". No uniqueness check: two names made in the same
  // second are equal.
  virtual QString fileName(const QString& prefix, const QString& extension) const = 0;
  // The URL of `fileName` in the user files folder: the folder of the setting
  // `kelvoUserFilesDirectory` when it holds a text, else the Pictures
  // folder + "Kelvo". The folder is not created. A Pictures folder that
  // cannot be had is the only failure; its error is passed on as it is.
  virtual FileURLResult fileURL(const QString& fileName) const = 0;

  // Whether a screen with a scale factor of 2 or more (truncated to a whole
  // number, so 1.5 is not) is connected.
  virtual bool hasRetinaScreen() const = 0;
  // The first screen whose frame contains the point by mouseInRect(); none
  // when no frame does. Callers pass the current mouse location,
  // screenProvider()->mouseLocation().
  virtual std::optional<Screen> screenWithMouse(QPointF point) const = 0;
  // The screen that shows most of the rectangle (ties keep the earlier
  // screen); none without screens or when the rectangle is on none of them.
  virtual std::optional<Screen> screenForRect(const QRectF& rect) const = 0;
  // The first screen whose frame starts exactly at the global origin.
  virtual std::optional<Screen> mainScreen() const = 0;

  // The localised title of the item's kind.
  virtual QString itemTitle(const ScreenCapture& item) const = 0;
  // The kind of file by its extension (mediaKind() of media_kind.h).
  virtual MediaKind mediaKind(const QUrl& fileURL) const = 0;

  // The PNG thumbnail of the video at `videoURL`, kept at `thumbnailURL`: an
  // image already readable there is handed back as it is, without reading
  // the video; otherwise the video's first frame is decoded and written there
  // as PNG, through a temporary file renamed into place, so a failure leaves
  // no file behind and no partial thumbnail is ever handed back. The work
  // runs on a background queue; `completion` is called there, exactly once.
  virtual void makeThumbnail(const QUrl& videoURL, const QUrl& thumbnailURL, ThumbnailCompletion completion) const = 0;

  // Where the screens come from; callers take the mouse location and the
  // coordinate conversion from it.
  virtual std::shared_ptr<ScreenProvider> screenProvider() const = 0;
};

class ScreenCaptureHelper final : public ScreenCaptureHelperService {
 public:
  using Clock = std::function<QDateTime()>;

  // Takes `directoriesService` from `container` eagerly. The date formatter
  // is made here, once, with the user's locale of this moment.
  explicit ScreenCaptureHelper(Container& container = Container::shared(),
                               std::shared_ptr<ScreenProvider> screenProvider = systemScreenProvider(),
                               Clock now = &QDateTime::currentDateTime);
  ~ScreenCaptureHelper() override;

  static ScreenShotDateFormatter makeDateFormatter();

  QString fileName(const QString& prefix, const QString& extension) const override;
  FileURLResult fileURL(const QString& fileName) const override;
  bool hasRetinaScreen() const override;
  std::optional<Screen> screenWithMouse(QPointF point) const override;
  std::optional<Screen> screenForRect(const QRectF& rect) const override;
  std::optional<Screen> mainScreen() const override;
  QString itemTitle(const ScreenCapture& item) const override;
  MediaKind mediaKind(const QUrl& fileURL) const override;
  void makeThumbnail(const QUrl& videoURL, const QUrl& thumbnailURL, ThumbnailCompletion completion) const override;
  std::shared_ptr<ScreenProvider> screenProvider() const override { return screenProvider_; }

  // The blocking body of makeThumbnail, for callers already off the main
  // thread.
  static ThumbnailResult thumbnail(const QUrl& videoURL, const QUrl& thumbnailURL);

  const ScreenShotDateFormatter& screenShotDateFormatter() const { return screenShotDateFormatter_; }

 private:
  Injected<DirectoriesService> directoriesService_;
  const ScreenShotDateFormatter screenShotDateFormatter_;
  std::shared_ptr<ScreenProvider> screenProvider_;
  Clock now_;
  std::unique_ptr<DispatchQueue> thumbnailQueue_;
};

}  // namespace kelvo
