#pragma once

#include "app/analytics_service.h"
#include "app/key_combo.h"
#include "app/optional_injected.h"
#include "app/screen_capture_scene_service.h"
#include "app/screenshot_data.h"
#include "app/selection_preset_type.h"
#include "capture/capture_result.h"
#include "capture/screen_capture_scene_error.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/screen_capture_scene_window.h"
#include "capture/screenshot_input.h"
#include "platform/container/container.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class AlertsPresenterService;
class DesktopHideIconsService;
class DevicePermissionService;
class GIFConverterFlowService;
class ImageEditorService;
class InputSettingsService;
class ScreenCaptureHelperService;
class ScreencastScene;
class SelectionPresetService;
class SettingsService;
class WebcamScene;

// What a capture of the selection is for.
enum class SelectionCaptureAction : quint8 { share = 0, copy = 1, recognizeText = 2 };

// The coordinator of a capture session: takes the result of an interactive
// selection, opens it in the image editor or shows the selection with its
// tool windows, and owns the session's state. Every side effect of a state
// change happens in stateDidChange(). Main thread only.
//
// The work is spread over files by area: session start and states
// (screen_capture_scene.cpp), windows and their levels
// (screen_capture_scene_windows.cpp), presets and re-shaping
// (screen_capture_scene_presets.cpp).
class ScreenCaptureScene : public ScreenCaptureSceneService {
 public:
  // A registered global hot key; dropping it unregisters it.
  using HotKeyRegistration = std::shared_ptr<void>;

  // What the scene reaches beyond the container: the windows it makes, hot
  // keys, alerts, screenshots, timers and the recorder. Tests hand in
  // stand-ins.
  struct Environment {
    std::shared_ptr<ScreenCaptureSceneWindowFactory> windows;
    // Registers `combo` globally, calling `pressed` on the main thread on
    // each press, until the registration is dropped. None when it cannot.
    std::function<HotKeyRegistration(const KeyCombo& combo, std::function<void()> pressed)> registerHotKey;
    std::shared_ptr<AlertsPresenterService> alerts;
    // The whole screen under the mouse, written into the capture folder.
    std::function<void(CaptureCompletion<ScreenshotData>)> takeFullScreenshot;
    // The area's pixels, written nowhere.
    std::function<void(const ScreenshotInput&, CaptureCompletion<ScreenshotData>)> captureAreaImage;
    // The display identifier of a screen.
    std::function<DisplayID(const Screen&)> displayID;
    // Runs `block` later on the main thread: after `delay`, or as soon as
    // the loop comes round.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> block)> asyncAfter;
    // Brings the program to the front, ignoring other applications.
    std::function<void()> activateApplication;
    // Records a non-fatal error with the crash-reporting client.
    std::function<void(const QString& domain, qint64 code, const QString& message)> recordNonFatalError;
    std::shared_ptr<ScreencastScene> screencastScene;

    // The running program's: real windows, the hot-key registry, alerts,
    // the screenshot taker and the crash reporter.
    static Environment standard(Container& container = Container::shared());
  };

  static constexpr std::chrono::milliseconds prepareForCaptureDelay{100};
  // Escape, key code 53 without modifiers.
  static KeyCombo escapeKeyCombo() { return KeyCombo(53, 0); }

  explicit ScreenCaptureScene(Container& container = Container::shared());
  ScreenCaptureScene(Container& container, Environment environment);
  ~ScreenCaptureScene() override;
  ScreenCaptureScene(const ScreenCaptureScene&) = delete;
  ScreenCaptureScene& operator=(const ScreenCaptureScene&) = delete;

  // ---- session start and states

  ScreenCaptureState state() const override { return state_; }
  // Stores the state only; the caller runs stateDidChange() with the old
  // value (the start-up service does both).
  void setState(ScreenCaptureState state) override { state_ = state; }
  // Stores the state and runs its side effects, as every part of the
  // session changes it.
  void changeState(ScreenCaptureState state);
  void stateDidChange(ScreenCaptureState previous) override;
  bool hasSelectionController() const override { return selectionController_ != nullptr; }

  void start(const AnnotatingState& state) override;
  // `rect` in global coordinates; the image stands for `mode`'s part of the
  // screen. Does nothing while a selection window is open.
  void showSelection(const QRectF& rect, const Screen& screen, const QImage& image, InitialImageMode mode);
  void showSelection(const Screen& screen, const QRectF& rect) override {
    showSelection(rect, screen, QImage(), InitialImageMode::part);
  }
  void startSelectionAroundMouse(const QSizeF& size) override;
  void stopScreencast() override;

  // ---- windows

  void configureSelectionWindow(const QRectF& rect, const QImage& image, InitialImageMode mode);
  // Places every tool window around `rect` (global coordinates).
  void layoutToolWindows(const QRectF& rect);
  // Readies the screen for a screenshot, then calls `completion` 0.1 s
  // later. A request while a capture is already being prepared (until the
  // session is hidden) is ignored.
  void prepareForCapture(std::function<void()> completion = {});
  // Whether prepareForCapture() has run since the session was last hidden.
  bool isCapturePrepared() const { return isCapturing_; }
  // Ends the capture in progress without hiding the session (an action
  // that failed but keeps the selection open), so another may start.
  void captureRequestDidEnd() { isCapturing_ = false; }
  void closeAll();
  void closeHeaderAndSizeControl();
  // The geometry of a capture of the current selection.
  CaptureResult<ScreenshotInput> screenshotFrame() const;

  bool isFloating() const { return isFloating_; }
  void setIsFloating(bool floating);
  bool isAnnotationModeEnabled() const { return isAnnotationModeEnabled_; }
  void setIsAnnotationModeEnabled(bool enabled);
  AnnotationMode annotationMode() const;
  bool isEditingText() const { return isEditingText_; }
  void setIsEditingText(bool editing) { isEditingText_ = editing; }

  // ---- after-capture actions

  // Captures the selection for `action`; called from prepareForCapture()'s
  // completion.
  void captureSelection(SelectionCaptureAction action);

  // ---- presets and re-shaping

  void sizeControlDidSelectPreset(SelectionPresetType preset);
  void selectionDoubleClicked();
  // `rect` in global coordinates.
  void selectionDidChange(const QRectF& rect);
  void beginSelectionReshape();
  // `rect` in the selection window's coordinates.
  void reshapeSelection(ScreenCaptureSceneSelectionWindow& controller, const QRectF& rect, bool isFullScreen);
  void endSelectionReshape(const QRectF& rect);

  // ---- what the session's parts read

  ScreenCaptureSceneFramesManager& framesManager() { return framesManager_; }
  const ScreenCaptureSceneFramesManager& framesManager() const { return framesManager_; }
  const std::optional<AnalyticsProperties>& anotateProperties() const { return anotateProperties_; }
  ScreenCaptureSceneSelectionWindow* selectionController() const { return selectionController_.get(); }
  ScreenCaptureSceneAnnotationWindow* annotationWindowController() const { return annotationWindowController_.get(); }
  ScreenCaptureSceneToolWindow* selectionHeaderWindowController() const {
    return selectionHeaderWindowController_.get();
  }
  ScreenCaptureSceneToolbarWindow* embeddedToolbarWindowController() const {
    return embeddedToolbarWindowController_.get();
  }
  ScreenCaptureSceneToolbarWindow* toolbarWindowController() const { return toolbarWindowController_.get(); }
  ScreenCaptureSceneToolWindow* undoRedoWindowController() const { return undoRedoWindowController_.get(); }
  ScreenCaptureSceneSizeControlWindow* sizeControlWindowController() const {
    return sizeControlWindowController_.get();
  }
  ScreenCaptureSceneOCRToolbarWindow* ocrToolbarWindowController() const { return ocrToolbarWindowController_.get(); }
  WebcamScene* webcamScene() const { return webcamScene_.get(); }
  bool hasEscHotKey() const { return escHotKey_ != nullptr; }

 private:
  // Session start.
  void failStart(AnalyticsProperties properties, ScreenCaptureSceneErrorCode code);
  void escapePressed();
  void registerEscHotKey();
  void startRecording();
  // Windows.
  void showUndoRedoWindow();
  void setUpWebcam();
  void applyAnnotationMode(bool wasEnabled);
  void captureAnnotationBackground();
  void handleOCRButton();
  void updateWindowLevels();
  void restack();
  QRectF selectedScreenFrame() const;
  std::vector<std::pair<SceneWindowKind, ScreenCaptureSceneWindow*>> windows() const;
  // Presets.
  void applySelectionRect(const QRectF& rect, bool isFullScreen);
  bool headerDoesNotFit() const;
  // Runs `block` later unless the scene is gone by then.
  void later(std::chrono::milliseconds delay, std::function<void()> block);

  Container& container_;
  Environment environment_;
  ScreenCaptureState state_ = ScreenCaptureState::hidden;

  Injected<SettingsService> settings_;
  Injected<InputSettingsService> inputSettings_;
  Injected<ScreenCaptureHelperService> screenCaptureHelper_;
  Injected<AnalyticsService> analyticsService_;
  Injected<SelectionPresetService> selectionPresetService_;
  OptionalInjected<DevicePermissionService> devicePermissionsService_;
  OptionalInjected<DesktopHideIconsService> desktopService_;
  OptionalInjected<ImageEditorService> imageEditorService_;
  OptionalInjected<GIFConverterFlowService> gifConverterFlowService_;

  std::unique_ptr<ScreenCaptureSceneSelectionWindow> selectionController_;
  std::unique_ptr<ScreenCaptureSceneAnnotationWindow> annotationWindowController_;
  std::unique_ptr<ScreenCaptureSceneToolWindow> selectionHeaderWindowController_;
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> embeddedToolbarWindowController_;
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> toolbarWindowController_;
  std::unique_ptr<ScreenCaptureSceneToolWindow> undoRedoWindowController_;
  std::unique_ptr<ScreenCaptureSceneSizeControlWindow> sizeControlWindowController_;
  std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> ocrToolbarWindowController_;
  std::unique_ptr<WebcamScene> webcamScene_;
  HotKeyRegistration escHotKey_;

  ScreenCaptureSceneFramesManager framesManager_;
  bool isFloating_ = true;
  mutable std::optional<AnnotationMode> annotationMode_;
  bool isAnnotationModeEnabled_ = false;
  std::optional<AnalyticsProperties> anotateProperties_;
  bool isEditingText_ = false;
  // From prepareForCapture() until the session is hidden.
  bool isCapturing_ = false;

  // Expires with the scene, so late callbacks find it gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace kelvo
