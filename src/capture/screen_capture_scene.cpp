/*
 * Starts capture sessions and runs the side effects of their states. start() takes a finished
 * selection and either opens its image in the editor or passes it to showSelection(), which makes
 * the window, registers Escape and configures the content; startSelectionAroundMouse() gets there
 * after a full screenshot. changeState() stores the new state before stateDidChange() acts on it.
 * Callbacks that can arrive late hold a weak reference to lifetime_ and do nothing once the scene
 * is gone.
 */
#include "capture/screen_capture_scene.h"

#include "capture/screen_capture_scene_error.h"
#include "capture/screen_capture_scene_geometry.h"
#include "core/alerts_presenter.h"
#include "core/capture_devices_service.h"
#include "core/desktop_hide_icons_service.h"
#include "core/device_permission_service.h"
#include "core/gif_converter_flow_service.h"
#include "core/humanized.h"
#include "core/image_editor_service.h"
#include "core/input_settings.h"
#include "core/screen_capture_helper.h"
#include "core/screencast_scene.h"
#include "core/selection_preset_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/webcam_scene.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"

#include <QCoreApplication>
#include <QThread>

namespace kelvo {

ScreenCaptureScene::ScreenCaptureScene(Container& container) : ScreenCaptureScene(container, Environment::standard(container)) {}

ScreenCaptureScene::ScreenCaptureScene(Container& container, Environment environment)
    : container_(container),
      environment_(std::move(environment)),
      settings_(service_keys::settingsService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      screenCaptureHelper_(service_keys::screenCaptureHelperService, container),
      analyticsService_(service_keys::analyticsService, container),
      selectionPresetService_(service_keys::selectionPresetsService, container),
      devicePermissionsService_(service_keys::devicePermissionService, container),
      desktopService_(service_keys::desktopHideIconsService, container),
      imageEditorService_(service_keys::imageEditorService, container),
      gifConverterFlowService_(service_keys::gifConverterFlowService, container) {
  // This only logs; construction goes on. Without an application object there is no main thread to
  // compare with, so the check is skipped.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    Log::fault(QStringLiteral("The capture scene was made off the main thread"));
  }
}

ScreenCaptureScene::~ScreenCaptureScene() {
  // Nothing the windows or hot keys call back may reach a scene being torn
  // down.
  lifetime_.reset();
  // Dropped here rather than with the other members, so the key is unregistered while the rest of
  // the scene still exists.
  escHotKey_.reset();
}

void ScreenCaptureScene::later(std::chrono::milliseconds delay, std::function<void()> block) {
  // Without a timer function the block is dropped, not run at once.
  if (!environment_.asyncAfter) return;
  environment_.asyncAfter(delay, [alive = std::weak_ptr<int>(lifetime_), block = std::move(block)] {
    // The lock ends with the condition, so it shows that the scene exists but does not keep it
    // alive during the block. That suffices only while callbacks and destruction share the main
    // thread.
    if (alive.lock()) block();
  });
}

void ScreenCaptureScene::whenDevicesListed(std::function<void()> block) {
  // Without a devices service there is no list to wait for, so the block runs synchronously.
  if (!captureDevicesService_) {
    block();
    return;
  }
  captureDevicesService_->whenDevicesListed([alive = std::weak_ptr<int>(lifetime_), block = std::move(block)] {
    if (alive.lock()) block();
  });
}

// ---------------------------------------------------------------- start

void ScreenCaptureScene::start(const AnnotatingState& input) {
  AnalyticsProperties properties{
      {ActionProperty::screenCaptureCmdRetries, input.retries},
      {ActionProperty::screenshotTrigger, humanized(rawValue(input.trigger))},
  };
  if (input.error) properties.insert_or_assign(ActionProperty::error, *input.error);

  // A running recording keeps its selection and its stop toolbar: a new
  // capture can only go to the editor.
  const bool recordingRuns = state_ == ScreenCaptureState::recording || state_ == ScreenCaptureState::paused;
  auto ignoreWhileRecording = [] {
    Log::notice(QStringLiteral("A capture that would replace the selection of a running recording is ignored"));
  };
  // This test comes back at each failed lookup below, because the ordinary failure paths switch to
  // hidden, which would close the running recording's windows.
  if (recordingRuns && input.image.isNull()) return ignoreWhileRecording();

  const std::shared_ptr<ScreenProvider> provider = screenCaptureHelper_->screenProvider();
  const std::optional<Screen> mouseScreen = screenCaptureHelper_->screenWithMouse(provider->mouseLocation());
  if (!mouseScreen) {
    if (recordingRuns) return ignoreWhileRecording();
    return failStart(std::move(properties), ScreenCaptureSceneErrorCode::noCurrentScreen);
  }
  const QList<Screen> screens = provider->screens();
  if (screens.isEmpty()) {
    if (recordingRuns) return ignoreWhileRecording();
    return failStart(std::move(properties), ScreenCaptureSceneErrorCode::noMainScreen);
  }
  const std::optional<QRectF> rect = scene_geometry::selectionRect(input.rect, input.image, *mouseScreen, screens.first());
  // No usable rectangle ends the session quietly, without the error report and analytics event
  // that failStart() sends.
  if (!rect) {
    if (recordingRuns) return ignoreWhileRecording();
    changeState(ScreenCaptureState::hidden);
    return;
  }
  // A selection belongs to the monitor it was made on, which is not the one
  // under the mouse when the drag ended past its edge: framed and captured
  // there, not moved over to where the pointer is.
  const Screen screen = (input.rect ? scene_geometry::screenHolding(*rect, screens) : std::nullopt).value_or(*mouseScreen);

  // An absent setting counts as 0, which keeps the selection on screen. Any other value sends the
  // capture to the editor in screenshot mode only, while a running recording goes there whatever
  // the setting.
  const qint64 afterSelectionAction =
      settings_->userDefaults().integerForKey(settings_keys::afterSelectionAction).value_or(0);
  const bool toEditor =
      (afterSelectionAction != 0 && inputSettings_->captureModeType() == CaptureModeType::screenshot) || recordingRuns;
  // Without an image there is nothing to edit, so the selection is shown even when the setting
  // asks for the editor.
  if (toEditor && !input.image.isNull()) {
    if (imageEditorService_) {
      // The rectangle grows outwards to whole numbers: (10.4, 5.2) sized 99.8 by 50 becomes (10,
      // 5) sized 101 by 51.
      imageEditorService_->openEditor(input.image, QRectF(rect->toAlignedRect()), screen,
                                      ImageEditorMode::captureScreenshot, {std::nullopt, std::nullopt, properties});
    } else {
      Log::error(QStringLiteral("This build has no image editor to open the capture in"));
    }
    if (!recordingRuns) changeState(ScreenCaptureState::hidden);
    return;
  }
  if (recordingRuns) return ignoreWhileRecording();

  properties.insert_or_assign(ActionProperty::width, rect->width());
  properties.insert_or_assign(ActionProperty::height, rect->height());
  anotateProperties_ = properties;
  showSelection(*rect, screen, input.image, InitialImageMode::part);
  // showSelection() may return without having made a window, so the state changes only if one is
  // there.
  if (selectionController_) changeState(ScreenCaptureState::selection);
}

void ScreenCaptureScene::failStart(AnalyticsProperties properties, ScreenCaptureSceneErrorCode code) {
  const ScreenCaptureSceneError error(code);
  const QString description = error.localizedDescription();
  Log::error(QStringLiteral("Error: \"%1\"").arg(description));
  if (environment_.recordNonFatalError) {
    environment_.recordNonFatalError(QStringLiteral("ScreenCaptureSceneError"), static_cast<qint64>(code), description);
  }
  // Replaces an error that came in with the input, so the event names the reason the start failed.
  properties.insert_or_assign(ActionProperty::error, description);
  analyticsService_->track(ActionType::annotate, properties);
  changeState(ScreenCaptureState::hidden);
}

void ScreenCaptureScene::showSelection(const QRectF& rect, const Screen& screen, const QImage& image,
                                       InitialImageMode mode) {
  // The open window wins: its preset, screen and content stay untouched.
  if (selectionController_) return;
  selectionPresetService_->setCurrentPresetType(SelectionPresetType::freeform);
  framesManager_.setSelectedScreen(screen);

  if (!environment_.windows) return;
  const std::weak_ptr<int> alive = lifetime_;
  // The events capture the scene as a plain pointer, so each checks the weak reference before
  // using it.
  SelectionWindowEvents events;
  events.selectionDidChange = [alive, this](const QRectF& changed) {
    if (alive.lock()) selectionDidChange(changed);
  };
  events.selectionDoubleClicked = [alive, this] {
    if (alive.lock()) selectionDoubleClicked();
  };
  std::unique_ptr<ScreenCaptureSceneSelectionWindow> controller =
      environment_.windows->makeSelectionWindow(screen, std::move(events));
  if (!controller) {
    Log::error(QStringLiteral("This build has no selection window to show the selection in"));
    return;
  }
  // Set before show(), so the window does not first appear at another level.
  controller->setLevel(window_levels::creationLevel(SceneWindowKind::selection));
  if (environment_.activateApplication) environment_.activateApplication();
  controller->show();
  // Until this line hasSelectionController() answers false, even though the window is already
  // visible.
  selectionController_ = std::move(controller);
  restack();

  // Registered only now, so a failed window leaves no global Escape key behind.
  registerEscHotKey();
  if (toolbarWindowController_) toolbarWindowController_->registerHotKeys();
  configureSelectionWindow(rect, image, mode);
}

void ScreenCaptureScene::registerEscHotKey() {
  // Replacing the registration drops (and unregisters) the previous one first.
  escHotKey_.reset();
  if (!environment_.registerHotKey) return;
  // The registration holds the scene for as long as it lives; the scene
  // drops it in closeAll().
  escHotKey_ = environment_.registerHotKey(escapeKeyCombo(), [alive = std::weak_ptr<int>(lifetime_), this] {
    if (alive.lock()) escapePressed();
  });
}

void ScreenCaptureScene::escapePressed() {
  // During text editing Escape only deselects the annotations; the session stays open and no
  // notification goes out.
  if (isEditingText_) {
    if (annotationWindowController_) annotationWindowController_->deselectAllAnnotations();
    return;
  }
  // Posted before the state changes, so its listeners still find the session open.
  NotificationCenter::defaultCenter().post(notifications::didSelectEscapeHotKey);
  changeState(ScreenCaptureState::hidden);
}

void ScreenCaptureScene::startSelectionAroundMouse(const QSizeF& size) {
  // An open selection (or a running recording) stays as it is: a second
  // selection would only write a screenshot nobody sees and reset the state.
  if (selectionController_) {
    Log::debug(QStringLiteral("A selection is open already; no selection around the mouse"));
    return;
  }
  const std::shared_ptr<ScreenProvider> provider = screenCaptureHelper_->screenProvider();
  const QPointF mouse = provider->mouseLocation();
  const std::optional<Screen> screen = screenCaptureHelper_->screenWithMouse(mouse);
  if (!screen) return;
  // The latest selection only when it lies on the screen the selection
  // opens on.
  std::optional<QRectF> latest = settings_->latestSelection();
  // The whole rectangle must fit on this screen; one that reaches past an edge is discarded in
  // favour of the default.
  if (latest && !screen->frame.contains(*latest)) latest.reset();
  // The default is centred on the mouse: 200 by 100 at (500, 400) gives a rectangle at (400, 350).
  // It is not clamped to the screen.
  const QRectF rect = latest.value_or(
      QRectF(mouse.x() - size.width() * 0.5, mouse.y() - size.height() * 0.5, size.width(), size.height()));
  if (!environment_.takeFullScreenshot) return;
  // The rectangle and screen are copied into the callback, so moving the mouse while the
  // screenshot is taken does not shift the selection.
  environment_.takeFullScreenshot(
      [alive = std::weak_ptr<int>(lifetime_), this, rect, screen = *screen](CaptureResult<ScreenshotData> result) {
        if (!alive.lock()) return;
        if (!result) {
          if (environment_.alerts) {
            environment_.alerts->presentError(QStringLiteral("Can't capture area: ") + result.errorDescription());
          }
          return;
        }
        // Checked a second time because another selection may have opened while the screenshot was
        // under way.
        if (selectionController_) return;
        showSelection(rect, screen, result.value().image, InitialImageMode::full);
        if (selectionController_) changeState(ScreenCaptureState::selection);
      });
}

// ---------------------------------------------------------------- states

void ScreenCaptureScene::changeState(ScreenCaptureState state) {
  const ScreenCaptureState previous = state_;
  // Stored first, because stateDidChange() reads the new state from state_ and gets the old one
  // only as its argument.
  state_ = state;
  stateDidChange(previous);
}

// Nothing here skips a change to the same state, so entering hidden twice runs its clean-up twice.
// The previous state matters only to recording, where it tells a resume from a new start.
void ScreenCaptureScene::stateDidChange(ScreenCaptureState previous) {
  switch (state_) {
    case ScreenCaptureState::hidden: {
      // Only a selection that was really shown becomes the latest one.
      if (selectionController_ && !framesManager_.captureFrame().isEmpty()) {
        settings_->setLatestSelection(framesManager_.captureFrame());
      }
      if (toolbarWindowController_) toolbarWindowController_->clearHotKeys();
      closeAll();
      // Lets the next session prepare a capture; prepareForCapture() ignores requests while this
      // flag is set.
      isCapturing_ = false;
      if (settings_->hideCursorButtonsBeforeCapture() && desktopService_) desktopService_->showIcons();
      break;
    }
    case ScreenCaptureState::selection:
      break;
    case ScreenCaptureState::recording:
      if (previous == ScreenCaptureState::paused) {
        if (environment_.screencastScene) environment_.screencastScene->resume();
      } else {
        // The microphone the settings store is known once the media system
        // has listed its devices.
        later(std::chrono::milliseconds(0), [this] {
          whenDevicesListed([this] {
            // The state is tested again because the start was put off twice, by the event loop and
            // by the device list. If Escape hid the session in between, no recording begins.
            if (state_ == ScreenCaptureState::recording) startRecording();
          });
        });
      }
      break;
    case ScreenCaptureState::paused:
      if (environment_.screencastScene) environment_.screencastScene->pause();
      break;
  }
  // Every state but recording counts as stopped, so listeners also get screencastStopped on
  // entering selection or hidden without a recording before it, and screencastStarted again on
  // each resume.
  NotificationCenter::defaultCenter().post(state_ == ScreenCaptureState::recording ? notifications::screencastStarted
                                                                                   : notifications::screencastStopped);
}

}  // namespace kelvo
