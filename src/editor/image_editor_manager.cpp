/*
 * Opens image editors in windows of their own and follows each one from its source image to its
 * stored result. The openEditor overloads adapt their arguments and meet in open, which has the
 * window assembled, wires the callbacks, places and shows it, and keeps its controller in
 * captureWindowControllers_. That list is the shared state: a result, or a key, resize or close
 * event, counts only while its editor is in it. A result runs through handleResult, which takes
 * the editor off the list, and a rendered image goes on to handleOutput, which stores, copies,
 * replaces and uploads it.
 */
#include "editor/image_editor_manager.h"

#include "core/alerts_presenter.h"
#include "core/analytics_service.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "editor/image_editor_scene_assembler.h"
#include "platform/container/container.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/screen/screen_provider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kelvo {

// Resolves most services once, here. The capture store and the share service get the container and
// the key of the service they depend on instead, and are tested at each use.
ImageEditorManager::ImageEditorManager(Container& container, std::shared_ptr<ScreenProvider> screens)
    : container_(container),
      screens_(std::move(screens)),
      screenCaptureStore_(service_keys::screenCaptureStoreService, container, {service_keys::shareStatesService}),
      screenCaptureHelper_(container.resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)),
      shareService_(service_keys::shareService, container, {service_keys::shareStatesService}),
      pasteboardHelper_(container.resolve<PasteboardHelperService>(service_keys::pasteboardHelperService)),
      alertPresenterService_(container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)),
      analyticsService_(container.resolve<AnalyticsService>(service_keys::analyticsService)),
      settingsService_(container.resolve<SettingsService>(service_keys::settingsService)),
      inputSettings_(container.resolve<InputSettingsService>(service_keys::inputSettingsService)),
      directoriesService_(container.resolve<DirectoriesService>(service_keys::directoriesService)) {}

ImageEditorManager::~ImageEditorManager() {
  // Goes first: a result callback that fires while the windows close finds its weak pointer
  // expired and returns, instead of working on a manager that is being torn down.
  alive_.reset();
  for (auto& controller : captureWindowControllers_) controller->close();
  captureWindowControllers_.clear();
}

void ImageEditorManager::presentError(const QString& text) {
  if (alertPresenterService_) alertPresenterService_->presentError(text);
  else Log::error(text);
}

// Finds the screen whose frame holds the mouse; none without a screen provider or when the pointer
// is in no frame. The result only serves to size a window whose caller named no screen, and
// without it the assembler reports that there is no current screen.
std::optional<Screen> ImageEditorManager::screenWithMouse() const {
  if (!screens_) return std::nullopt;
  const QPointF mouse = screens_->mouseLocation();
  for (const Screen& screen : screens_->screens()) {
    if (mouseInRect(mouse, screen.frame)) return screen;
  }
  return std::nullopt;
}

// Tries three ways in turn: the screen Qt gives for the window, the frame that holds the window's
// centre, and the first screen listed. The result is empty only without a window, a provider or a
// single screen.
std::optional<Screen> ImageEditorManager::screenOfWindow(QWidget* window) {
  if (window == nullptr || !screens_) return std::nullopt;
  const QList<Screen> all = screens_->screens();
  // The match relies on Screen::id being the QScreen's name, as the overload of openEditor that
  // takes a QScreen does too.
  if (QScreen* own = window->screen()) {
    for (const Screen& screen : all) {
      if (screen.id == own->name()) return screen;
    }
  }
  // The widget's geometry is in desktop coordinates and the screen frames are global, so the
  // centre is converted before it is tested.
  const QPointF centre = screens_->coordinates().x11ToGlobal(QPointF(window->geometry().center()));
  for (const Screen& screen : all) {
    if (mouseInRect(centre, screen.frame)) return screen;
  }
  if (!all.isEmpty()) return all.first();
  return std::nullopt;
}

// The screen is required here, so open replaces any scale and DPI the caller put into the options.
void ImageEditorManager::openEditor(const QImage& image, const std::optional<QRectF>& rect, const Screen& screen,
                                    ImageEditorMode mode, const ImageEditorOptions& options) {
  open(image, rect, screen, mode, options);
}

// With a screen given, open sets the DPI from that screen and the file's own DPI is not used for
// sizing. Without one, the file's DPI decides, if it has any.
void ImageEditorManager::openEditor(const QUrl& fileURL, const std::optional<Screen>& screen) {
  open(fileURL, std::nullopt, screen, ImageEditorMode::editExistingImage, ImageEditorOptions{});
}

// Brings desktop values into the manager's terms: the QScreen becomes the Screen of the same name
// and the frame becomes global. If no screen matches, the target stays empty and the caller's
// scale and DPI pass through unchanged.
void ImageEditorManager::openEditor(const ImageEditorInputImageSource& source, const QRectF& frame, QScreen* screen,
                                    ImageEditorMode mode, const ImageEditorOptions& options) {
  std::optional<Screen> target;
  if (screens_) {
    for (const Screen& candidate : screens_->screens()) {
      if (screen && candidate.id == screen->name()) target = candidate;
    }
  }
  // Without a provider the frame can't be converted, so it is dropped and the window is placed as
  // if none had been asked for.
  const std::optional<QRectF> global =
      screens_ ? std::optional<QRectF>(screens_->coordinates().x11ToGlobal(frame)) : std::nullopt;
  open(source, global, target, mode, options);
}

// The options come by value because the first step rewrites them. Until the controller is put into
// the list, nothing the manager keeps has changed, so a failed assembly needs only an alert.
void ImageEditorManager::open(const ImageEditorInputImageSource& source, const std::optional<QRectF>& frame,
                              const std::optional<Screen>& screen, ImageEditorMode mode, ImageEditorOptions options) {
  // 1. The screen decides the scale and resolution of a fresh image.
  if (screen) {
    const bool large = inputSettings_ && inputSettings_->screenshotQuality() == ScreenshotSize::large;
    // Scale 1 keeps the captured pixels; otherwise a fresh capture is divided by the screen's
    // factor. At factor 2 a capture 2000 pixels wide stays 2000 at the large size and becomes 1000
    // at others. The cast drops fractions, so 1.5 counts as 1, and the lower bound keeps the
    // divisor from reaching 0.
    const int scale = large ? 1 : std::max(1, int(screen->backingScaleFactor));
    const QSizeF dpi = screenshotHelper_->scaledScreenDPI(*screen, scale);
    options.scale = scale;
    options.imageDPI = ImageDPI{int(dpi.width()), int(dpi.height())};
  }
  // 2. The screen the window is sized for.
  const std::optional<Screen> sizingScreen = screen ? screen : screenWithMouse();
  // 3, 4. The editor.
  ImageEditorSceneInputParts input{source, mode, options, {screenshotHelper_, settingsService_, endingRecognitions_}};
  // The mouse's screen may stand in for a missing one here, but only for the size: placing the
  // window below looks at the caller's screen alone.
  auto assembled = ImageEditorSceneAssembler::assemble(input, sizingScreen, container_);
  if (!assembled) {
    presentError(assembled.error().localizedDescription());
    return;
  }
  // The raw pointers taken from the controller stay valid when it moves into the list, because
  // only the owning pointer moves and not the object.
  std::unique_ptr<ImageEditorWindowController> controller = std::move(assembled.value().windowController);
  const QSizeF windowSize = assembled.value().windowSize;
  ImageEditorWindow* window = controller->window();
  ImageEditorViewController* viewController = controller->contentViewController();

  // 5. Wiring.
  viewController->delegate = this;
  window->delegate = this;
  ImageEditorWindowController* raw = controller.get();
  // The callback can fire after the manager or the list entry is gone. The weak pointer covers the
  // first case; for the second, raw is only compared with the list and not dereferenced until it
  // is found there. A further result from an editor already taken off the list is therefore
  // ignored. The source is copied in, since handleOutput needs it to tell whether there is an
  // original to replace.
  viewController->viewModel()->resultCallback = [alive = std::weak_ptr<int>(alive_), this, raw,
                                                 source](const ImageEditorOutputResult& result) {
    if (!alive.lock()) return;
    const bool open = std::any_of(captureWindowControllers_.begin(), captureWindowControllers_.end(),
                                  [raw](const auto& candidate) { return candidate.get() == raw; });
    if (open) handleResult(raw, source, result);
  };
  viewController->viewModel()->delegate = this;

  // 6. The requested place, when the window has its size.
  std::optional<QRectF> keptFrame;
  // Only whole parts are compared, as the window size is already whole while a frame may have
  // fractions. A frame of 400.6 x 300.2 fits a window of 400 x 300; one of 399.9 x 300 does not,
  // and the window is centred instead.
  if (frame && std::trunc(frame->width()) == std::trunc(windowSize.width()) &&
      std::trunc(frame->height()) == std::trunc(windowSize.height())) {
    keptFrame = frame;
  }

  // 7. Showing: floating, key, placed.
  window->setLevel(ImageEditorWindow::floatingLevel);
  const QSize size(int(windowSize.width()), int(windowSize.height()));
  if (keptFrame && screens_) {
    // At the frame's place; its fractions do not change the size.
    window->setGeometry(QRect(screens_->coordinates().globalToX11Pixels(*keptFrame).topLeft(), size));
  } else if (screen && screens_) {
    // Centres on the full frame, not the visible part. For an area of 1920 x 1080 at 0,0
    // QRect::center gives 959,539, so a 400 x 300 window starts at 759,389.
    const QRect area = screens_->coordinates().globalToX11Pixels(screen->frame);
    window->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
    window->setGeometry(QRect(primary->geometry().center() - QPoint(size.width() / 2, size.height() / 2), size));
  }
  // 8. Kept from now on.
  captureWindowControllers_.push_back(std::move(controller));
  // Must come after the controller is in the list: windowDidBecomeKey looks the window up there,
  // and would otherwise return without showing its bar.
  window->makeKeyAndOrderFront();
  Log::info(QStringLiteral("Image editor opened at %1,%2 %3x%4")
                .arg(window->x())
                .arg(window->y())
                .arg(window->width())
                .arg(window->height()));
}

// Gives null for a window that is not listed, such as one open is still setting up or one
// handleResult has taken out. The handlers that use it return early then.
ImageEditorWindowController* ImageEditorManager::controllerOf(QWidget* window) const {
  for (const auto& controller : captureWindowControllers_) {
    if (controller->window() == window) return controller.get();
  }
  return nullptr;
}

// Ends one editor: the bar and the window go first, the controller is queued for release, and only
// then is the output handled. Both references may point into the editor (the source is the copy
// held by its callback), so they rely on that delayed release. An alert shown by handleOutput
// finds the editor already off the list.
void ImageEditorManager::handleResult(ImageEditorWindowController* controller, const ImageEditorInputImageSource& source,
                                      const ImageEditorOutputResult& result) {
  auto entry = std::find_if(captureWindowControllers_.begin(), captureWindowControllers_.end(),
                            [controller](const auto& candidate) { return candidate.get() == controller; });
  if (entry == captureWindowControllers_.end()) return;
  barWindowManager_.hideBar(controller->window());
  controller->close();
  // The call comes from inside the editor (its view model, a key press, a
  // menu entry), which is still on the stack when this returns: the editor
  // is released only once the event loop that delivered the call takes over
  // again. A modal alert below runs a loop of its own, which must not.
  MainQueue::releaseLater(std::shared_ptr<ImageEditorWindowController>(std::move(*entry)));
  // The move above left a null pointer in this entry. It has to go before any loop over the list
  // runs, since those dereference every controller.
  captureWindowControllers_.erase(entry);
  if (const auto* generated = std::get_if<OutputGenerated>(&result)) {
    handleOutput(generated->output, source, generated->byCopyAction);
  }
}

// Files are deleted only once their replacement exists. If storing fails, the method returns early
// and both the rendered file and the original remain on disk.
void ImageEditorManager::handleOutput(const ImageEditorOutput& output, const ImageEditorInputImageSource& source,
                                      bool byCopyAction) {
  const QString outputPath = output.imageFileURL.toLocalFile();
  // Both conditions are needed before an original may be removed: an image from memory has no
  // file, and a file opened in another mode is not being replaced.
  const bool editingStored = std::holds_alternative<QUrl>(source) && output.mode == ImageEditorMode::editExistingImage;
  // 1. An unchanged stored image: nothing to store.
  if (output.type == ImageEditorResultType::closedWithoutChanges && output.mode == ImageEditorMode::editExistingImage) {
    // Only the rendered file goes; the stored original stays as it was. The same result type in
    // another mode passes this test and is stored and uploaded.
    QFile::remove(outputPath);
    return;
  }
  // 2. A copy that is not to be kept goes to the internal "pasteboard"
  // folder, which then holds only the latest one.
  std::optional<QUrl> destination;
  // Without a settings service copies count as not to be kept.
  const bool keepCopies = settingsService_ && settingsService_->saveToFilesOnCopy();
  if (byCopyAction && !keepCopies && directoriesService_) {
    // If the app directory can't be had, the destination stays empty: the copy goes to the usual
    // place and, for a stored capture, replaces the original.
    const DirectoryResult app = directoriesService_->appDirectory();
    if (app) {
      const QString folder = QDir(app.path()).filePath(QStringLiteral("pasteboard"));
      QDir().mkpath(folder);
      // Emptied before the new file is copied in, or the new one would be deleted along with the
      // old.
      directoriesService_->deleteFiles(folder);
      destination = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    }
  }
  // 3. Into the store.
  const std::optional<QUrl> stored = copyIntoLibrary(output.imageFileURL, destination);
  if (!stored) {
    presentError(qtTrId("ime_error_cantCopyCapturedWindow"));
    return;
  }
  // 4. The clipboard.
  if (byCopyAction && pasteboardHelper_) pasteboardHelper_->copyFile(*stored);
  // 5. The rendered file is not needed any more.
  QFile::remove(outputPath);
  // 6. The edited copy replaces a stored original, with its uploaded copy.
  // A copy that only went to the "pasteboard" folder replaces nothing: the
  // next copy empties that folder, and the capture would be lost.
  if (editingStored && !destination) {
    const QUrl original = std::get<QUrl>(source);
    // Without a store there is no uploaded item to delete here, and only the local file is
    // removed.
    if (screenCaptureStore_) screenCaptureStore_->deleteUploadedItem(std::make_shared<Screenshot>(original));
    QFile::remove(original.toLocalFile());
  }
  // 7, 8. Uploaded unless saved without it.
  if (output.type == ImageEditorResultType::closeAndSaveWithoutUpload) return;
  if (shareService_) shareService_->share(std::make_shared<Screenshot>(*stored));
  else Log::error(QStringLiteral("This build can't upload the edited image"));
  if (analyticsService_) analyticsService_->track(ActionType::shareScreenshot, output.analyticsProperties);
}

// A store does the whole job when there is one. The rest builds a name and a path itself and
// copies the file directly.
std::optional<QUrl> ImageEditorManager::copyIntoLibrary(const QUrl& file, const std::optional<QUrl>& folder) {
  if (screenCaptureStore_) return screenCaptureStore_->copyScreenshot(file, folder);
  if (!screenCaptureHelper_) return std::nullopt;
  const QString name = screenCaptureHelper_->fileName(QStringLiteral("Screen Shot"), QStringLiteral("png"));
  QString target;
  if (folder) {
    target = QDir(folder->toLocalFile()).filePath(name);
  } else {
    const FileURLResult url = screenCaptureHelper_->fileURL(name);
    if (!url) return std::nullopt;
    target = url.url().toLocalFile();
  }
  const QFileInfo info(target);
  QDir().mkpath(info.absolutePath());
  // A taken name gets a counter: "Screen Shot ... _(1).png".
  for (int counter = 1; QFileInfo::exists(target); ++counter) {
    // Each try starts from the first name kept in info, not from the last one tried, so the
    // counters don't pile up: "a.b.png" leads to "a.b_(1).png" and then "a.b_(2).png". The
    // complete base name keeps all dots but the last.
    target = QDir(info.absolutePath()).filePath(QStringLiteral("%1_(%2).%3").arg(info.completeBaseName()).arg(counter).arg(info.suffix()));
  }
  // Written beside the target and renamed: the folder never shows half a file.
  if (!QFile::copy(file.toLocalFile(), target)) {
    Log::error(QStringLiteral("Can't copy the edited image to %1").arg(target));
    return std::nullopt;
  }
  return QUrl::fromLocalFile(target);
}

// Works on the list directly, so it takes effect even while the key event switches are off. The
// windows stay open.
void ImageEditorManager::deactivateEditors() {
  for (const auto& controller : captureWindowControllers_) {
    if (ImageEditorViewController* content = controller->contentViewController()) {
      content->isKey = false;
      content->dropTool();
      if (content->mainView()) content->mainView()->hideControls();
    }
    barWindowManager_.hideBar(controller->window());
  }
}

// Lasts until an editor handles becoming key, which raises all of them again.
void ImageEditorManager::lowerEditorWindows() {
  for (const auto& controller : captureWindowControllers_) controller->window()->setLevel(ImageEditorWindow::normalLevel);
}

void ImageEditorManager::windowDidBecomeKey(ImageEditorWindow* window) {
  ImageEditorWindowController* controller = controllerOf(window);
  if (controller == nullptr) return;
  // Both switches must be on, the controller's own and the manager's. While either is off, focus,
  // levels and bars stay as they are.
  if (!controller->allowBecomeKeyEvents || !enableBecomeKeyEvents_) {
    Log::debug(QStringLiteral("Try to become key...Key events for %1 are disabled").arg(quintptr(controller), 0, 16));
    return;
  }
  window->setFocus(Qt::ActiveWindowFocusReason);
  ImageEditorViewController* content = controller->contentViewController();
  if (content) {
    content->isKey = true;
    if (content->mainView()) content->mainView()->showControls();
  }
  for (const auto& each : captureWindowControllers_) each->window()->setLevel(ImageEditorWindow::floatingLevel);
  // A resign that was suppressed leaves the bar up, so it is hidden before another is asked for.
  barWindowManager_.hideBar(window);
  ImageEditorBarView* bar = barWindowManager_.showBar(window, content, settingsService_);
  // A crop in progress puts its settings into the new bar.
  if (content) {
    // Set even when no crop is active, so that the crop scene refers to the current bar and not to
    // one shown earlier.
    content->cropScene().settingsView = bar;
    if (content->cropScene().isActive()) {
      content->cropScene().showCropSettings();
      content->setControlsHiddenForCrop(true);
    }
  }
}

// Obeys the same two switches as becoming key. When suppressed, the editor keeps its active look
// and its bar.
void ImageEditorManager::windowDidResignKey(ImageEditorWindow* window) {
  ImageEditorWindowController* controller = controllerOf(window);
  if (controller == nullptr) return;
  if (!controller->allowBecomeKeyEvents || !enableBecomeKeyEvents_) {
    Log::debug(QStringLiteral("Try to resign key...Key events for %1 are disabled").arg(quintptr(controller), 0, 16));
    return;
  }
  if (ImageEditorViewController* content = controller->contentViewController()) content->editorWindowDidResignKey();
  barWindowManager_.hideBar(window);
}

// The main view gets its new rectangle before it lays itself out, and the content and the bar
// follow. A resize that arrives while open is still placing the window finds no controller and is
// dropped.
void ImageEditorManager::windowDidResize(ImageEditorWindow* window) {
  ImageEditorWindowController* controller = controllerOf(window);
  if (controller == nullptr) return;
  if (ImageEditorViewController* content = controller->contentViewController(); content && content->mainView()) {
    content->mainView()->setGeometry(window->rect());
    content->mainView()->relayout();
    content->windowDidResize();
  }
  barWindowManager_.updateBarFrame(window);
}

// Needs no controller: the content is laid out from the window's own rectangle, which a move does
// not change, so only the bar has to follow.
void ImageEditorManager::windowDidMove(ImageEditorWindow* window) { barWindowManager_.updateBarFrame(window); }

// Does not close the window itself. The editor is asked to end, and the window closes in
// handleResult once a result arrives.
void ImageEditorManager::windowShouldClose(ImageEditorWindow* window) {
  ImageEditorWindowController* controller = controllerOf(window);
  if (controller == nullptr || controller->contentViewController() == nullptr) return;
  controller->contentViewController()->closeWithoutSaving();
}

}  // namespace kelvo
