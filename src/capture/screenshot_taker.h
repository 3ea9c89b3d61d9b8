#pragma once

#include "capture/image_file_writer.h"
#include "capture/screenshot_input.h"
#include "core/capture_result.h"
#include "core/screenshot_data.h"
#include "platform/container/container.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_grabber.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kelvo {

class DirectoriesService;
class InputSettingsService;
class PasteboardHelperService;
class ScreenCaptureHelperService;
class ScreenshotCaptureService;
class ScreenshotWritingQueue;

// Turns a selection or a whole screen into pixels at the screenshot size and,
// when asked, into a new "Screen Shot <date>.png|jpeg" file in the capture
// folder or in the internal "pasteboard" folder.
//
// Every operation is called on the main thread, reads the screens and
// settings there, does the grab, scaling and writing on a background queue
// and calls its completion once, on the main thread. A failed operation
// leaves no file behind and changes nothing on disk. Files never replace
// another: a taken name gets the "_(1)" counter.
//
// Not a container service: its users make their own. The work runs on the
// `screenshotWritingQueue` service, which writes the captures asked for
// before it goes.
class ScreenshotTaker {
 public:
  // Takes `screenCaptureHelperService`, `pasteboardHelperService`,
  // `inputSettingsService`, `screenshotCaptureService`,
  // `directoriesService` and `screenshotWritingQueue` from `container` now.
  explicit ScreenshotTaker(Container& container = Container::shared(),
                           std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system());
  ~ScreenshotTaker();

  // The area as a new file in the capture folder, or with `toPasteboard` in
  // the internal "pasteboard" folder (created when missing); there, once the
  // new file is written, every other regular file is removed, so the folder
  // keeps only the newest copied screenshot and a failed capture removes
  // nothing. `rect` of the result is the input's originalFrame.
  void takeAreaScreenshot(const ScreenshotInput& input, bool toPasteboard, CaptureCompletion<ScreenshotData> completion);
  // The same, then the file goes on the clipboard.
  void copyAreaScreenshot(const ScreenshotInput& input, bool toPasteboard, CaptureCompletion<ScreenshotData> completion);
  // Captures and scales the area; with a URL it is written there (or under
  // the next free name in that folder), without one nothing is written.
  void captureAreaImage(const ScreenshotInput& input, const std::optional<QUrl>& fileURL,
                        CaptureCompletion<ScreenshotData> completion);
  // The whole screen under the mouse into the capture folder, at the
  // screenshot size; ScreenshotError::currentScreenNotFound when no screen
  // holds the mouse.
  void takeFullScreenshot(CaptureCompletion<ScreenshotData> completion);
  // The screen at the downscale factor `scale` into the capture folder.
  void takeScreenshot(const Screen& screen, int scale, CaptureCompletion<ScreenshotData> completion);

  // The folder a new screenshot goes to and its file name: the capture folder
  // or the internal "pasteboard" folder. Only computed.
  struct Target {
    QString folder;
    QString fileName;
  };
  CaptureResult<Target> fileURL(const QString& fileName, bool toPasteboard) const;

  // The pixels divided by `scale` (truncated sizes, smooth scaling); a
  // factor below 2 returns the image as it is. None when the image is null
  // or cannot be scaled.
  static std::optional<QImage> downscaledImage(const QImage& image, int scale);

 private:
  struct Job;
  void run(Job job, CaptureCompletion<ScreenshotData> completion) const;
  ImageWriteOptions writeOptions(const QSizeF& dpi) const;
  QString newFileName() const;

  Injected<ScreenCaptureHelperService> screenCaptureHelper_;
  Injected<PasteboardHelperService> pasteboardHelpers_;
  Injected<InputSettingsService> inputSettings_;
  Injected<ScreenshotCaptureService> screenshotCaptureService_;
  Injected<DirectoriesService> directoriesService_;
  std::shared_ptr<ScreenGrabber> grabber_;
  // Made after the services above, so it goes before them at the end.
  Injected<ScreenshotWritingQueue> queue_;
};

}  // namespace kelvo
