#pragma once

#include "capture/screen_capture_scene_error.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/screen_capture_scene_options.h"
#include "capture/screen_capture_scene_window.h"
#include "capture/screenshot_input.h"
#include "capture/selection_header_view_controller_delegate.h"
#include "capture/toolbar_delegate.h"
#include "core/analytics_service.h"
#include "core/capture_result.h"
#include "core/device_permission_service.h"
#include "core/key_combo.h"
#include "core/optional_injected.h"
#include "core/screen_capture_scene_service.h"
#include "core/screenshot_data.h"
#include "core/selection_preset_type.h"
#include "core/service_keys.h"
#include "core/webcam_scene.h"
#include "platform/container/container.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class AfterRecordingFlowService;
class AlertsPresenterService;
class DesktopHideIconsService;
class DirectoriesService;
class HotKeySettingsService;
class ScreenCapturesService;
class ScreenRecorderHotKeys;
class ScreenRecordingTimer;
class StatusItemService;
class DevicePermissionService;
class GIFConverterFlowService;
class ImageEditorService;
class InputSettingsService;
class ScreenCaptureHelperService;
class ScreencastScene;
class SelectionPresetService;
class SettingsService;
class CaptureDevicesService;
class TimerBeforeRecordingManager;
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
class ScreenCaptureScene : public ScreenCaptureSceneService,
                           public ToolbarDelegate,
                           public RecordButtonViewControllerDelegate,
                           public DevicePermissionServiceDelegate,
                           public WebcamSceneDelegate,
                           public SelectionHeaderViewControllerDelegate {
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
    // Calls `block` on the main thread when the program's event loop ends,
    // for as long as the registration is kept.
    std::function<std::shared_ptr<void>(std::function<void()> block)> whenQuitting;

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

  // After-capture actions.
  // (screen_capture_scene_actions.cpp)

  // The capture steps behind the actions; the running program's by default,
  // stand-ins in tests. Each completion is called once, on the main thread.
  struct CaptureActions {
    // A new "Screen Shot" file of the area: in the capture folder, or with
    // `toPasteboard` in the internal "pasteboard" folder.
    std::function<void(const ScreenshotInput&, bool toPasteboard, CaptureCompletion<ScreenshotData>)> takeAreaScreenshot;
    // The same, then the file goes on the clipboard.
    std::function<void(const ScreenshotInput&, bool toPasteboard, CaptureCompletion<ScreenshotData>)> copyAreaScreenshot;
    // The pixels of a display-space rectangle at full density, written
    // nowhere.
    std::function<void(const QRectF& displaySpaceRect, CaptureCompletion<QImage>)> captureDisplayImage;
    // Starts recognising the image's text and returns at once; false when
    // this build cannot recognise text.
    std::function<bool(const QImage&)> recognizeImage;

    static CaptureActions standard(Container& container);
  };
  void setCaptureActions(CaptureActions actions);

  // Captures the selection for `action`; called from prepareForCapture()'s
  // completion.
  void captureSelection(SelectionCaptureAction action);
  // prepareForCapture(), then captureSelection(action) unless the scene is
  // gone by then.
  void requestCapture(SelectionCaptureAction action);
  void pinSelection(bool byShortcut);
  void shareSelectionFromToolbar();
  // `trigger` is the raw word, "buttonClick" or "shortcut".
  void trackScreenshotShare(const std::optional<QString>& shareMethod, const QString& trigger);
  AnalyticsProperties screencastAnalyticsProperties();
  AnalyticsProperties screencastAnalyticsPropertiesWithLength(qint64 length);
  void showCaptureError(const QString& message);
  // Where the annotation overlay's view controller sends its requests
  // (capture and pin shortcuts, tools and colours); lives as long as the
  // scene.
  class AnnotationViewControllerDelegate* annotationRequests();
  // Where the overlay's menu sends the tool or colour chosen in it.
  class AnnotationMenuDelegate* annotationMenuRequests();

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

  // Devices, modes, annotation and recording.
  // (screen_capture_scene_devices.cpp)

  void toolbarDidSelectMode(CaptureModeType mode) override;
  void toolbarDidToggleInput(CaptureDeviceType type) override;
  void settingsMenuDidSelect(const CaptureSettingsAction& action) override;
  // None switches the input off. Also the webcam overlay's "camera closed".
  void selectCaptureDevice(const std::optional<CaptureDevice>& device, CaptureDeviceType type) override;
  void devicePermissionRequestWillStart() override;
  void handleDevicePermissionResult(CaptureDeviceType type, bool granted) override;
  void recordButtonPressed() override;
  void pauseButtonPressed() override;
  void timerBeforeRecordingCancelPressed() override;
  void recordButtonPressedByShortcut();
  // `actionTrigger` is the humanised trigger ("Button Click", "Shortcut").
  void startScreencast(const QString& actionTrigger);

  // Recording.
  // (screen_capture_scene_recording.cpp)

  ScreenCaptureSceneOptions& options() { return options_; }
  // The running recording's timer; none before the first recording and
  // after a recording failed or its movie arrived.
  ScreenRecordingTimer* recordingTimer() const { return recordingTimer_.get(); }
  // The stop, stop-and-trim and pause hot keys of a running recording.
  ScreenRecorderHotKeys& screenRecorderHotKeys();
  void handleStopScreencastHotKey();
  void handleStopAndTrimHotKey();
  void handlePauseHotKey();
  // A new movie file in the internal "videos" folder: "Screen Cast", the
  // date and ".mp4"; none with `error` set when the folder is out of reach.
  std::optional<QUrl> outputURLForScreencast(QString* error) const;
  // Logs the error, records it with the crash reporter and shows it; a
  // `code` is named after the description.
  void reportRecordingError(const QString& description, std::optional<qint64> code = std::nullopt);

  void selectAnnotationMode(AnnotationMode mode);
  void annotationMenuDidSelectMode(AnnotationMode mode);
  // The colour at `position` chosen in the overlay's menu: annotating goes
  // on with the current tool, in that colour.
  void annotationMenuDidSelectColor(int position);
  void didChangeAnnotationColor(const AnnotationColor& color);
  void annotationSettingsDidChange(const std::vector<AnnotationColor>& colors);
  void didBeginTextEditing();
  // Ends text editing and gives the bottom toolbar its one-key shortcuts back.
  void didEndTextEditing();
  void toggleAnnotationMode();

  // The scene as the toolbars' delegates; expire with the scene.
  std::weak_ptr<ToolbarDelegate> toolbarDelegate();
  std::weak_ptr<RecordButtonViewControllerDelegate> recordButtonDelegate();
  std::weak_ptr<SelectionHeaderViewControllerDelegate> selectionHeaderDelegate();
  // The header's pin button.
  void selectionHeaderDidPressPin() override;

  // Shows the modal permission alert and returns when it is closed.
  using PermissionAlertPresenter = std::function<void(const QString& message, const QString& informativeText)>;
  void setPermissionAlertPresenter(PermissionAlertPresenter presenter) { permissionAlert_ = std::move(presenter); }
  TimerBeforeRecordingManager& timerBeforeRecordingManager();
  void setTimerBeforeRecordingManager(std::shared_ptr<TimerBeforeRecordingManager> manager) {
    timerBeforeRecordingManager_ = std::move(manager);
  }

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
  void showAnnotationBackground(const QImage& image);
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
  // Runs `block` once the media system has listed its devices, while the
  // scene lives: at once when it has.
  void whenDevicesListed(std::function<void()> block);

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
  // The capture prepareForCapture() waits to take, and what calls it should
  // the program end first: a capture asked for is not lost to a quit.
  std::function<void()> preparedCapture_;
  std::shared_ptr<void> quitRegistration_;

  // Expires with the scene, so late callbacks find it gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

  // Devices, modes, annotation and recording.
  // The scene is the permission service's delegate for its whole life.
  struct DevicePermissionDelegation {
    DevicePermissionDelegation(const OptionalInjected<DevicePermissionService>& service,
                               DevicePermissionServiceDelegate* delegate);
    ~DevicePermissionDelegation();
    DevicePermissionDelegation(const DevicePermissionDelegation&) = delete;
    DevicePermissionDelegation& operator=(const DevicePermissionDelegation&) = delete;
    std::shared_ptr<DevicePermissionService> service;
  };
  void presentPermissionAlert(CaptureDeviceType type);
  void startCountdown(int seconds, const QString& actionTrigger);
  void countdownDidFinish(TimerBeforeRecordingResult result, const QString& actionTrigger);
  void enterRecordingState(const QString& actionTrigger);
  // The windows' controllers and the toolbars manager that hear the
  // countdown, as far as they are open.
  std::vector<TimerBeforeRecordingManagerHandler*> countdownHandlers() const;
  // The toolbars, embedded one first.
  std::vector<ScreenCaptureSceneToolbarWindow*> toolbarWindows() const;
  OptionalInjected<CaptureDevicesService> captureDevicesService_{service_keys::captureDevicesService, container_};

  // Recording.
  class RecordingEvents;
  void prepareForRecording(const QRectF& rect);
  void recordingEnded();
  void recordingDidFinish(const QUrl& movieURL, const Screen& screen);
  void recordingDidFail(const QString& error);
  // Where every finished movie goes on from.
  void handFinishedMovieOn(const QUrl& movieURL, const Screen& screen);
  std::shared_ptr<RecordingEvents> recordingEvents_;
  std::shared_ptr<ScreenRecordingTimer> recordingTimer_;
  std::shared_ptr<ScreenRecorderHotKeys> screenRecorderHotKeys_;
  ScreenCaptureSceneOptions options_;
  OptionalInjected<StatusItemService> statusItemService_{service_keys::statusItemService, container_};
  OptionalInjected<HotKeySettingsService> hotKeySettings_{service_keys::hotkeySettingsService, container_};
  OptionalInjected<DirectoriesService> directoriesService_{service_keys::directoriesService, container_};
  // Where finished movies go on from: the GIF, the trimming editor or the
  // library with the after-recording actions.
  OptionalInjected<AfterRecordingFlowService> afterRecordingFlowService_{service_keys::afterRecordingFlowService,
                                                                         container_};
  // The capture library as far as this build can make it.
  OptionalInjected<ScreenCapturesService> screenCapturesService_{
      service_keys::screenCapturesService, container_,
      {service_keys::screenCaptureStoreService, service_keys::shareStatesService,
       service_keys::userAccountStoreService}};
  DevicePermissionDelegation devicePermissionDelegation_{devicePermissionsService_, this};
  PermissionAlertPresenter permissionAlert_;
  std::shared_ptr<TimerBeforeRecordingManager> timerBeforeRecordingManager_;

  // After-capture actions.
  struct AfterCapture;
  AfterCapture& afterCapture();
  AnalyticsProperties annotationAnalyticsProperties();
  void runCaptureBranch(SelectionCaptureAction action, const ScreenshotInput& input);
  // Ends the session, then shows `error` when there is one.
  void finishCaptureBranch(const QString& error = {});
  std::shared_ptr<AfterCapture> afterCapture_;
};

}  // namespace kelvo
