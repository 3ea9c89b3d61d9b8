/*
 * Names and places new captures, answers questions about the connected screens and makes
 * thumbnails of recordings. A name joins a prefix with the clock's time, and its folder is looked
 * up at each call. The screen questions fetch the provider's list every time, so no screen is
 * remembered between calls. Thumbnails are made on a queue the object owns, by a static function
 * that uses none of the object's state.
 */
#include "core/screen_capture_helper.h"

#include "core/screen_capture.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/thumbnails/first_video_frame.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTime>

#include <cmath>

namespace kelvo {

namespace {

constexpr const char* kThumbnailQueueLabel = "com.kelvo.ScreenCaptureHelper.thumbnails";

// The frame is normalized here, but the caller must pass `rect` normalized. Rectangles that only
// touch share no area and give 0.
double intersectionArea(const QRectF& frame, const QRectF& rect) {
  const QRectF common = frame.normalized().intersected(rect);
  return common.isEmpty() ? 0.0 : common.width() * common.height();
}

// An empty path, a missing file and one that can't be decoded all give a null image, so callers
// need only test isNull().
QImage readImage(const QString& path) {
  if (path.isEmpty()) return {};
  QImageReader reader(path);
  return reader.read();
}

}  // namespace

ScreenShotDateFormatter::ScreenShotDateFormatter(QLocale locale) : locale_(std::move(locale)) {}

// The time is turned into local time first. 00:05:09 becomes "12.05.09 AM", 12:05:09 "12.05.09 PM"
// and 13:05:09 "1.05.09 PM", in a locale with Western digits.
QString ScreenShotDateFormatter::string(const QDateTime& date) const {
  const QDateTime local = date.toLocalTime();
  const QTime time = local.time();
  // Qt's "h" counts 0 to 23 unless the format holds its own day period, which
  // would be the locale's word; the 12-hour value is formatted as an hour of
  // its own and the period is added in English.
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  const QString day = locale_.toString(local.date(), u"yyyy-MM-dd");
  const QString clock = locale_.toString(QTime(hour12, time.minute(), time.second()), u"h.mm.ss");
  const QString period = time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
  return QStringLiteral("%1 at %2 %3").arg(day, clock, period);
}

// A null provider or an empty clock is replaced by the system's screens or the current time, so
// both members can be used without a check.
ScreenCaptureHelper::ScreenCaptureHelper(Container& container, std::shared_ptr<ScreenProvider> screenProvider,
                                         Clock now)
    : directoriesService_(service_keys::directoriesService, container),
      screenShotDateFormatter_(makeDateFormatter()),
      screenProvider_(screenProvider ? std::move(screenProvider) : systemScreenProvider()),
      now_(now ? std::move(now) : Clock(&QDateTime::currentDateTime)),
      thumbnailQueue_(std::make_unique<DispatchQueue>(QString::fromLatin1(kThumbnailQueueLabel), QoS::utility)) {}

// Its owner may end inside a thumbnail's completion, which held it last.
ScreenCaptureHelper::~ScreenCaptureHelper() { letGoOfQueue(std::move(thumbnailQueue_)); }

// The default locale is taken when the formatter is made; a later change of the default doesn't
// reach the file names.
ScreenShotDateFormatter ScreenCaptureHelper::makeDateFormatter() { return ScreenShotDateFormatter(QLocale()); }

// All three parts are filled in by one arg() call, so a "%2" inside the prefix stays plain text.
// The time has whole seconds: equal prefixes and extensions within one second give equal names.
QString ScreenCaptureHelper::fileName(const QString& prefix, const QString& extension) const {
  return QStringLiteral("%1 %2.%3").arg(prefix, screenShotDateFormatter_.string(now_()), extension);
}

FileURLResult ScreenCaptureHelper::fileURL(const QString& fileName) const {
  // The local pointer keeps the settings alive while the raw pointer is in use on the next line.
  const std::shared_ptr<SettingsService> settings = directoriesService_->settingsService();
  const std::optional<QString> chosenFolder = chosenUserFilesDirectory(settings.get());
  QString folder;
  // A chosen folder wins and is used as it is. The pictures directory is asked for only without
  // one, so its failure can't affect a user who chose a folder.
  if (chosenFolder) {
    folder = *chosenFolder;
  } else {
    const DirectoryResult pictures = directoriesService_->picturesDirectory();
    if (!pictures) return FileURLResult::failure(*pictures.error());
    folder = QDir(pictures.path()).filePath(QStringLiteral("Kelvo"));
  }
  return FileURLResult::success(QUrl::fromLocalFile(QDir(folder).absoluteFilePath(fileName)));
}

bool ScreenCaptureHelper::hasRetinaScreen() const {
  for (const Screen& screen : screenProvider_->screens()) {
    // A scale of 1.75 is cut to 1 and doesn't count; 2.5 is cut to 2 and does.
    if (std::trunc(screen.backingScaleFactor) >= 2) return true;
  }
  return false;
}

// The first screen in the provider's order wins when frames overlap; a point outside every frame
// gives none.
std::optional<Screen> ScreenCaptureHelper::screenWithMouse(QPointF point) const {
  for (const Screen& screen : screenProvider_->screens()) {
    if (mouseInRect(point, screen.frame)) return screen;
  }
  return std::nullopt;
}

// Picks the screen that holds the largest part of the rectangle. A 100 by 50 rectangle with 40
// points of its width on the first screen and 60 on the second compares 2000 with 3000 and gives
// the second.
std::optional<Screen> ScreenCaptureHelper::screenForRect(const QRectF& rect) const {
  const QList<Screen> screens = screenProvider_->screens();
  if (screens.isEmpty()) return std::nullopt;
  const QRectF target = rect.normalized();
  qsizetype best = 0;
  double bestArea = intersectionArea(screens[0].frame, target);
  for (qsizetype i = 1; i < screens.size(); ++i) {
    const double area = intersectionArea(screens[i].frame, target);
    // The strict comparison leaves a tie with the earlier screen.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  // A rectangle that is empty or off every screen has no overlap, so it gets none rather than the
  // first screen.
  if (bestArea <= 0) return std::nullopt;
  return screens[best];
}

// The main screen is recognized by its frame starting at the global origin, not by its place in
// the list.
std::optional<Screen> ScreenCaptureHelper::mainScreen() const {
  for (const Screen& screen : screenProvider_->screens()) {
    if (screen.frame.x() == 0 && screen.frame.y() == 0) return screen;
  }
  return std::nullopt;
}

QString ScreenCaptureHelper::itemTitle(const ScreenCapture& item) const {
  if (dynamic_cast<const Screenshot*>(&item) != nullptr) return qtTrId("title_screenshot");
  if (dynamic_cast<const Screencast*>(&item) != nullptr) return qtTrId("title_screencast");
  if (dynamic_cast<const GIF*>(&item) != nullptr) return qtTrId("title_gif");
  return qtTrId("title_item");
}

// The qualifier selects the free function; without it the name would find this method, which would
// call itself without end.
MediaKind ScreenCaptureHelper::mediaKind(const QUrl& fileURL) const { return kelvo::mediaKind(fileURL); }

void ScreenCaptureHelper::makeThumbnail(const QUrl& videoURL, const QUrl& thumbnailURL,
                                        ThumbnailCompletion completion) const {
  // The block copies the URLs and doesn't capture the helper. `completion` runs on the thumbnail
  // queue, so work for the main thread must be sent there by the caller.
  thumbnailQueue_->async(
      [videoURL, thumbnailURL, completion = std::move(completion)] { completion(thumbnail(videoURL, thumbnailURL)); });
}

ThumbnailResult ScreenCaptureHelper::thumbnail(const QUrl& videoURL, const QUrl& thumbnailURL) {
  const QString thumbnailPath = thumbnailURL.isLocalFile() ? thumbnailURL.toLocalFile() : QString();
  // A readable image already at the path is returned before the video is looked at, so a thumbnail
  // is made once and stays until its file is removed. A damaged one reads as null and is made
  // again.
  if (QImage existing = readImage(thumbnailPath); !existing.isNull()) return {existing, std::nullopt};

  const auto failure = [](const QString& description) {
    return ThumbnailResult{QImage(), TextError(QStringLiteral("Error generating thumbnail: \"%1\"").arg(description))};
  };
  const auto quoted = [](const QUrl& url) { return QStringLiteral("\"%1\"").arg(url.toString()); };

  if (!videoURL.isLocalFile()) {
    return failure(QStringLiteral("Can't open the video %1: not a file").arg(quoted(videoURL)));
  }
  const VideoFrameResult frame = firstVideoFrame(NativePath::fromURL(videoURL));
  if (!frame.ok()) return failure(frame.error);

  // Written under a temporary name beside the thumbnail and renamed into
  // place once complete: readers never see a partial file, and a failure
  // leaves nothing behind.
  const QString cannotSave = QStringLiteral("Can't save generated thumbnail to %1").arg(quoted(thumbnailURL));
  // The path is empty when the thumbnail's URL is not a local file.
  if (thumbnailPath.isEmpty()) return failure(cannotSave);
  QSaveFile file(thumbnailPath);
  if (!file.open(QIODevice::WriteOnly)) return failure(cannotSave);
  // The format is fixed as PNG, whatever extension the thumbnail's name has.
  QImageWriter writer(&file, "png");
  if (!writer.write(frame.image)) {
    file.cancelWriting();
    return failure(cannotSave);
  }
  if (!file.commit()) return failure(cannotSave);

  // The image is read back from the file instead of reusing the frame, so this call returns what
  // later calls will find there.
  QImage image = readImage(thumbnailPath);
  if (image.isNull()) {
    return failure(QStringLiteral("Can't get thumbnail image from %1").arg(quoted(thumbnailURL)));
  }
  return {image, std::nullopt};
}

}  // namespace kelvo
