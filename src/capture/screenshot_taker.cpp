/*
 * Each public method settles the file name, target folder, rectangle and write options on the
 * calling thread, packs them into a Job and hands it to run(). On the shared writing queue, run()
 * then grabs, downscales, writes when there is a target, and sets the picture's pixel ratio,
 * stopping at the first step that fails. Success and failure both leave through deliver(), which
 * posts the completion to the main queue. copyAreaScreenshot() wraps the completion of
 * takeAreaScreenshot(), so its clipboard step comes after the write and back on the main queue.
 */
#include "capture/screenshot_taker.h"

#include "capture/safe_capture.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "core/screenshot_capture_service.h"
#include "core/screenshot_errors.h"
#include "core/screenshot_helper.h"
#include "core/service_keys.h"
#include "capture/screenshot_writing_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFileInfo>

namespace kelvo {

namespace {

const QString kScreenShotPrefix = QStringLiteral("Screen Shot");
const QString kPasteboardFolder = QStringLiteral("pasteboard");

// Failures found before a job is queued come through here too, so callers get them by the same
// posted route as results from the writing queue.
template <class T>
void deliver(CaptureCompletion<T> completion, CaptureResult<T> result) {
  // The lambda is mutable because the captured result is moved out of it; a const capture would be
  // copied instead.
  MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
    completion(std::move(result));
  });
}

}  // namespace

// Carries all the values run() needs, so the background step reads neither the input nor the
// settings, which may change while the job waits.
struct ScreenshotTaker::Job {
  // Runs on the screenshot queue.
  std::function<CaptureResult<QImage>()> capture;
  int scale = 1;
  // The captured rectangle in global coordinates, for the result.
  QRectF rect;
  // Without a target nothing is written and the result's fileUrl stays empty.
  std::optional<Target> target;
  ImageWriteOptions options;
  // Makes run() clear the other files from the target's folder after a successful write; it has no
  // effect without a target.
  bool toPasteboard = false;
};

ScreenshotTaker::ScreenshotTaker(Container& container, std::shared_ptr<ScreenGrabber> grabber)
    : screenCaptureHelper_(service_keys::screenCaptureHelperService, container),
      pasteboardHelpers_(service_keys::pasteboardHelperService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      screenshotCaptureService_(service_keys::screenshotCaptureService, container),
      directoriesService_(service_keys::directoriesService, container),
      grabber_(std::move(grabber)),
      queue_(service_keys::screenshotWritingQueue, container) {}

ScreenshotTaker::~ScreenshotTaker() = default;

std::optional<QImage> ScreenshotTaker::downscaledImage(const QImage& image, int scale) {
  if (image.isNull()) return std::nullopt;
  // This also keeps a zero or negative factor away from the divisions below.
  if (scale < 2) return image;
  const int width = image.width() / scale;
  const int height = image.height() / scale;
  // Integer division can reach zero on thin selections: a 300 x 1 image at factor 2 gives 150 x 0,
  // which run() reports as a resizing error.
  if (width < 1 || height < 1) return std::nullopt;
  QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) return std::nullopt;
  return scaled;
}

// The extension comes from the same format setting that writeOptions() reads. The callers use both
// before queuing the job, so that the name and the encoding agree.
QString ScreenshotTaker::newFileName() const {
  return screenCaptureHelper_->fileName(kScreenShotPrefix, image_format::fileExtension(inputSettings_->imageFormat()));
}

ImageWriteOptions ScreenshotTaker::writeOptions(const QSizeF& dpi) const {
  return {inputSettings_->imageFormat(), inputSettings_->jpegQuality(), dpi};
}

// The writer takes folder and name separately, so the helper's URL is split: /a/b/Shot.png becomes
// folder /a/b and name Shot.png. The pasteboard branch joins its path from the app directory and
// keeps the name as given.
CaptureResult<ScreenshotTaker::Target> ScreenshotTaker::fileURL(const QString& fileName, bool toPasteboard) const {
  if (!toPasteboard) {
    const FileURLResult url = screenCaptureHelper_->fileURL(fileName);
    if (!url) return CaptureResult<Target>::failure(*url.error());
    const QFileInfo file(url.url().toLocalFile());
    return CaptureResult<Target>::success({file.absolutePath(), file.fileName()});
  }
  const DirectoryResult app = directoriesService_->appDirectory();
  if (!app) return CaptureResult<Target>::failure(*app.error());
  return CaptureResult<Target>::success({QDir(app.path()).filePath(kPasteboardFolder), fileName});
}

void ScreenshotTaker::takeAreaScreenshot(const ScreenshotInput& input, bool toPasteboard,
                                         CaptureCompletion<ScreenshotData> completion) {
  auto target = fileURL(newFileName(), toPasteboard);
  if (!target) return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(target.error()));
  // Converted here because it reads the screen provider, which belongs to the calling thread. An
  // empty result is not reported yet; the capture step turns it into a failure.
  const auto rootRect = rootPixelRect(input.quartzConvertedFrame, *screenCaptureHelper_->screenProvider());
  Job job;
  // Holds its own share of the grabber and does not capture this, so the grab does not depend on
  // the taker still existing when the queue reaches it.
  job.capture = [grabber = grabber_, rootRect] {
    if (!rootRect) return CaptureResult<QImage>::failure(SafeCaptureError::nilImageReturned());
    return safeCaptureImage(*rootRect, *grabber);
  };
  job.scale = input.scale;
  job.rect = input.originalFrame;
  job.target = target.value();
  job.options = writeOptions(input.dpi);
  job.toPasteboard = toPasteboard;
  run(std::move(job), std::move(completion));
}

// Here toPasteboard only chooses the folder; the file goes on the clipboard with either value.
void ScreenshotTaker::copyAreaScreenshot(const ScreenshotInput& input, bool toPasteboard,
                                         CaptureCompletion<ScreenshotData> completion) {
  takeAreaScreenshot(input, toPasteboard,
                     [pasteboard = pasteboardHelpers_.get(), completion = std::move(completion)](auto result) {
                       if (result && result.value().fileUrl.isEmpty()) {
                         return completion(
                             CaptureResult<ScreenshotData>::failure(TextError(QStringLiteral("Can't get screenshot URL"))));
                       }
                       // A pasteboard that refuses the file is a failed copy, not a
                       // success: the user would paste something else. The written
                       // file stays where it is.
                       if (result && !pasteboard->copyFile(result.value().fileUrl)) {
                         return completion(CaptureResult<ScreenshotData>::failure(
                             TextError(QStringLiteral("Can't put the screenshot on the pasteboard"))));
                       }
                       // A failed capture skips both checks above, so its original error reaches
                       // the caller unchanged.
                       completion(std::move(result));
                     });
}

void ScreenshotTaker::captureAreaImage(const ScreenshotInput& input, const std::optional<QUrl>& fileURL,
                                       CaptureCompletion<ScreenshotData> completion) {
  const auto rootRect = rootPixelRect(input.quartzConvertedFrame, *screenCaptureHelper_->screenProvider());
  Job job;
  job.capture = [grabber = grabber_, rootRect] {
    if (!rootRect) return CaptureResult<QImage>::failure(SafeCaptureError::nilImageReturned());
    return safeCaptureImage(*rootRect, *grabber);
  };
  job.scale = input.scale;
  job.rect = input.originalFrame;
  // The job's toPasteboard flag stays false here, so other files in the caller's folder are never
  // cleared.
  if (fileURL) {
    const QFileInfo file(fileURL->toLocalFile());
    job.target = Target{file.absolutePath(), file.fileName()};
  }
  job.options = writeOptions(input.dpi);
  run(std::move(job), std::move(completion));
}

void ScreenshotTaker::takeFullScreenshot(CaptureCompletion<ScreenshotData> completion) {
  const auto provider = screenCaptureHelper_->screenProvider();
  const auto screen = screenCaptureHelper_->screenWithMouse(provider->mouseLocation());
  if (!screen) {
    return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(
                                              ScreenshotError(ScreenshotError::Kind::currentScreenNotFound)));
  }
  // For example, a screen factor of 2 gives 2 at the regular size and 1 at "large"; a factor of
  // 1.5 is truncated to 1, so no pixels are dropped.
  takeScreenshot(*screen, screenshotScale(inputSettings_->screenshotQuality(), *screen), std::move(completion));
}

void ScreenshotTaker::takeScreenshot(const Screen& screen, int scale, CaptureCompletion<ScreenshotData> completion) {
  auto target = fileURL(newFileName(), false);
  if (!target) return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(target.error()));
  Job job;
  // The display ID and factor are looked up now and only the grab itself is left for the queue.
  job.capture = [capturer = screenshotCaptureService_.get(), id = screenshotCaptureService_->displayID(screen),
                 factor = screen.backingScaleFactor] { return capturer->captureImage(id, factor); };
  job.scale = scale;
  job.rect = screen.frame;
  job.target = target.value();
  // The resolution is worked out with the same factor that run() divides the pixels by, so the two
  // must change together.
  job.options = writeOptions(ScreenshotHelper().scaledScreenDPI(screen, scale));
  run(std::move(job), std::move(completion));
}

// Uses no member state inside the queued block, only the job and the static helpers. The early
// returns keep the order strict: a failed grab, resize or write ends the job before older
// pasteboard files are touched.
void ScreenshotTaker::run(Job job, CaptureCompletion<ScreenshotData> completion) const {
  queue_->async([job = std::move(job), completion = std::move(completion)]() mutable {
    auto captured = job.capture();
    if (!captured) return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(captured.error()));
    auto scaled = downscaledImage(captured.value(), job.scale);
    if (!scaled) {
      return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(
                                                ScreenshotError(ScreenshotError::Kind::errorResizingCapturedImage)));
    }
    ScreenshotData data;
    data.rect = job.rect;
    if (job.target) {
      auto written = ImageFileWriter::writeNewFile(*scaled, job.target->folder, job.target->fileName, job.options);
      if (!written) return deliver(std::move(completion), CaptureResult<ScreenshotData>::failure(written.error()));
      data.fileUrl = written.value();
      // Only now, with the new copy in place, do the older ones go.
      if (job.toPasteboard) ImageFileWriter::removeOtherFiles(job.target->folder, data.fileUrl.toLocalFile());
    }
    // The image's size in points: the rectangle's, divided by the factor
    // when the pixels were divided.
    const QSizeF points = job.scale >= 2 ? job.rect.size() / job.scale : job.rect.size();
    // A rectangle 800 points wide grabbed as 1600 pixels gets ratio 2 at factor 1. At factor 2 it
    // is 800 pixels over 400 points, again 2. The ratio is set after the write, so it affects only
    // the delivered image, and a zero width keeps the existing ratio instead of dividing by zero.
    if (points.width() > 0) scaled->setDevicePixelRatio(scaled->width() / points.width());
    data.image = std::move(*scaled);
    deliver(std::move(completion), CaptureResult<ScreenshotData>::success(std::move(data)));
  });
}

}  // namespace kelvo
