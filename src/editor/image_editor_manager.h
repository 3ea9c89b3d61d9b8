#pragma once

#include "core/image_editor_service.h"
#include "core/optional_injected.h"
#include "core/screenshot_helper.h"
#include "editor/image_editor_bar.h"
#include "editor/image_editor_output.h"
#include "editor/image_editor_view_controller.h"
#include "editor/image_editor_view_model.h"
#include "editor/image_editor_window.h"
#include "platform/dispatch/dispatch_queue.h"

#include <memory>
#include <vector>

namespace kelvo {

class AlertsPresenterService;
class AnalyticsService;
class Container;
class DirectoriesService;
class InputSettingsService;
class PasteboardHelperService;
class ScreenCaptureHelperService;
class ScreenCaptureStoreService;
class ScreenProvider;
class SettingsService;
class ShareService;

// The image editors: opens each in its own window, keeps them, decides
// which is active, and turns what an editor hands back into a stored file,
// the clipboard, a replaced original and an upload. Main thread.
class ImageEditorManager final : public ImageEditorService,
                                 public ImageEditorWindowDelegate,
                                 public ImageEditorViewControllerDelegate,
                                 public ImageEditorViewModelDelegate {
 public:
  ImageEditorManager(Container& container, std::shared_ptr<ScreenProvider> screens);
  ~ImageEditorManager() override;

  // ImageEditorService.
  void deactivateEditors() override;
  bool enableBecomeKeyEvents() const override { return enableBecomeKeyEvents_; }
  void setEnableBecomeKeyEvents(bool enabled) override { enableBecomeKeyEvents_ = enabled; }
  void openEditor(const QImage& image, const std::optional<QRectF>& rect, const Screen& screen, ImageEditorMode mode,
                  const ImageEditorOptions& options) override;
  void openEditor(const QUrl& fileURL, const std::optional<Screen>& screen) override;

  // Any source; `frame` in global coordinates.
  void open(const ImageEditorInputImageSource& source, const std::optional<QRectF>& frame,
                  const std::optional<Screen>& screen, ImageEditorMode mode, ImageEditorOptions options);

  // ImageEditorViewModelDelegate: a cropped or resized image (frame in the
  // desktop's coordinates).
  void openEditor(const ImageEditorInputImageSource& source, const QRectF& frame, QScreen* screen, ImageEditorMode mode,
                  const ImageEditorOptions& options) override;

  // ImageEditorViewControllerDelegate.
  void lowerEditorWindows() override;
  std::optional<Screen> screenOfWindow(QWidget* window) override;

  // ImageEditorWindowDelegate.
  void windowDidBecomeKey(ImageEditorWindow* window) override;
  void windowDidResignKey(ImageEditorWindow* window) override;
  void windowDidResize(ImageEditorWindow* window) override;
  void windowDidMove(ImageEditorWindow* window) override;
  void windowShouldClose(ImageEditorWindow* window) override;

  const std::vector<std::unique_ptr<ImageEditorWindowController>>& captureWindowControllers() const {
    return captureWindowControllers_;
  }
  ImageEditorBarWindowManager& barWindowManager() { return barWindowManager_; }

  void handleResult(ImageEditorWindowController* controller, const ImageEditorInputImageSource& source,
                    const ImageEditorOutputResult& result);
  void handleOutput(const ImageEditorOutput& output, const ImageEditorInputImageSource& source, bool byCopyAction);

 private:
  ImageEditorWindowController* controllerOf(QWidget* window) const;
  std::optional<Screen> screenWithMouse() const;
  void presentError(const QString& text);
  // The store's copy of the output, or (without a store) a new "Screen
  // Shot" file in `folder` (else the capture folder). None on failure.
  std::optional<QUrl> copyIntoLibrary(const QUrl& file, const std::optional<QUrl>& folder);

  Container& container_;
  std::shared_ptr<ScreenProvider> screens_;
  // The capture store can be made only once sharing is part of the build;
  // until then copies go straight into the capture folder.
  OptionalInjected<ScreenCaptureStoreService> screenCaptureStore_;
  std::shared_ptr<ScreenCaptureHelperService> screenCaptureHelper_;
  // Resolved at the first upload, once sharing is part of the build.
  OptionalInjected<ShareService> shareService_;
  std::shared_ptr<PasteboardHelperService> pasteboardHelper_;
  std::shared_ptr<AlertsPresenterService> alertPresenterService_;
  std::shared_ptr<AnalyticsService> analyticsService_;
  std::shared_ptr<SettingsService> settingsService_;
  std::shared_ptr<InputSettingsService> inputSettings_;
  std::shared_ptr<DirectoriesService> directoriesService_;
  std::shared_ptr<const ScreenshotHelper> screenshotHelper_ = std::make_shared<ScreenshotHelper>();
  ImageEditorBarWindowManager barWindowManager_;
  std::vector<std::unique_ptr<ImageEditorWindowController>> captureWindowControllers_;
  // The recognitions of closed editors end here; the last of the editors
  // and this service to go waits for them.
  std::shared_ptr<QueueRetirement> endingRecognitions_ = std::make_shared<QueueRetirement>();
  bool enableBecomeKeyEvents_ = true;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelvo
