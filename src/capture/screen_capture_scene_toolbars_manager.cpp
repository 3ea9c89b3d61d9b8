/*
 * Passes capture state and recording events on to whichever toolbars are currently shown.
 * configure() fills two lists of weak references, one for mode and input controls and one for
 * record buttons, and the other operations reach the toolbars through the two forEach helpers,
 * which check the thread and skip empty references. Settings are read from the input settings
 * service at each refresh and are not cached here. Until configure() has run the lists are empty,
 * so every update and event is a no-op.
 */
#include "capture/screen_capture_scene_toolbars_manager.h"

#include "capture/bottom_toolbar_view_controller.h"
#include "capture/toolbar_window_controller.h"
#include "controls/main_thread_check.h"
#include "core/raw_value.h"
#include "core/service_keys.h"

namespace kelvo {

ScreenCaptureSceneToolbarsManager::ScreenCaptureSceneToolbarsManager(Container& container)
    : inputSettings_(service_keys::inputSettingsService, container) {}

// Replaces all earlier references, so a null argument clears that window instead of keeping the
// old one.
void ScreenCaptureSceneToolbarsManager::configure(QObject* selectionHeaderWindowController,
                                                  QObject* embeddedToolbarWindowController,
                                                  AnyToolbarViewController* embeddedToolbar,
                                                  ToolbarWindowController* toolbarWindowController) {
  checkMainThread("ScreenCaptureSceneToolbarsManager::configure");
  // A toolbar counts only while its window controller exists. With a null embedded window and a
  // valid bottom one, the embedded toolbar is ignored even if passed: the first slot of each list
  // is empty and the second holds the bottom window's content controller.
  configureControllers(selectionHeaderWindowController, embeddedToolbarWindowController,
                       embeddedToolbarWindowController ? embeddedToolbar : nullptr, toolbarWindowController,
                       toolbarWindowController ? toolbarWindowController->contentViewController() : nullptr);
}

CaptureModeType ScreenCaptureSceneToolbarsManager::storedCaptureMode() const {
  const std::optional<QString> stored =
      inputSettings_->userDefaults().stringForKey(rawValue(CaptureSettingKey::captureModeType));
  // Two separate fallbacks: no stored string here, and on the next line a string that matches no
  // known mode.
  if (!stored) return CaptureModeType::screenshot;
  return fromRawValue<CaptureModeType>(*stored).value_or(CaptureModeType::screenshot);
}

void ScreenCaptureSceneToolbarsManager::forEachSelectionMode(
    const std::function<void(SelectionModeViewController&)>& action) const {
  checkMainThread("ScreenCaptureSceneToolbarsManager");
  // A copy: an action may configure the manager again.
  const auto controllers = selectionModeControllers_;
  // The copied references still track their objects, so a toolbar destroyed by an earlier action
  // yields null and is skipped. If an action reconfigures the manager, this loop finishes over the
  // old toolbars and the new ones are seen from the next call.
  for (const auto& ref : controllers) {
    if (SelectionModeViewController* controller = ref.get()) action(*controller);
  }
}

void ScreenCaptureSceneToolbarsManager::forEachRecordButton(
    const std::function<void(RecordButtonViewController&)>& action) const {
  checkMainThread("ScreenCaptureSceneToolbarsManager");
  // Copied for the same reason as in forEachSelectionMode.
  const auto controllers = recordButtonControllers_;
  for (const auto& ref : controllers) {
    if (RecordButtonViewController* controller = ref.get()) action(*controller);
  }
}

void ScreenCaptureSceneToolbarsManager::refreshModeAndInputs() {
  forEachSelectionMode([this](SelectionModeViewController& controller) {
    controller.selectMode(storedCaptureMode());
    // Enabled and on are separate: both inputs are always enabled, and the state shows whether a
    // device is stored. With a camera stored but no microphone, video is on and audio is off, yet
    // both stay enabled.
    controller.setInputEnabled(CaptureDeviceType::video, true);
    controller.setInputState(CaptureDeviceType::video, inputSettings_->device(CaptureDeviceType::video).has_value());
    controller.setInputEnabled(CaptureDeviceType::audio, true);
    controller.setInputState(CaptureDeviceType::audio, inputSettings_->device(CaptureDeviceType::audio).has_value());
  });
}

void ScreenCaptureSceneToolbarsManager::refreshRecordButtons() {
  forEachRecordButton([this](RecordButtonViewController& controller) { controller.updateRecordButton(storedCaptureMode()); });
}

// Changes only the display: the stored mode is not written, so a later refreshModeAndInputs()
// returns to the stored one. Record buttons need their own updateRecordButtonsForMode() call.
void ScreenCaptureSceneToolbarsManager::selectModeInToolbars(CaptureModeType mode) {
  forEachSelectionMode([mode](SelectionModeViewController& controller) { controller.selectMode(mode); });
}

void ScreenCaptureSceneToolbarsManager::updateRecordButtonsForMode(CaptureModeType mode) {
  forEachRecordButton([mode](RecordButtonViewController& controller) { controller.updateRecordButton(mode); });
}

// Leaves the enabled flag and the stored device untouched.
void ScreenCaptureSceneToolbarsManager::setInputStateInToolbars(CaptureDeviceType type, bool isOn) {
  forEachSelectionMode([type, isOn](SelectionModeViewController& controller) { controller.setInputState(type, isOn); });
}

void ScreenCaptureSceneToolbarsManager::setRecordButtonsLoading(bool loading) {
  forEachRecordButton([loading](RecordButtonViewController& controller) { controller.setLoading(loading); });
}

void ScreenCaptureSceneToolbarsManager::setPauseButtonsState(bool isRecording) {
  forEachRecordButton(
      [isRecording](RecordButtonViewController& controller) { controller.setPauseButtonState(isRecording); });
}

// Loading set here is cleared by the fail, finish and interrupt handlers; a successful start calls
// showRecordingState() instead.
void ScreenCaptureSceneToolbarsManager::screencastWillStart(const QRectF&) { setRecordButtonsLoading(true); }

void ScreenCaptureSceneToolbarsManager::screencastDidFail(const QString&) { setRecordButtonsLoading(false); }

void ScreenCaptureSceneToolbarsManager::screencastDidStart() {
  forEachRecordButton([](RecordButtonViewController& controller) { controller.showRecordingState(); });
}

void ScreenCaptureSceneToolbarsManager::screencastDidFinish(const Screen&, const ScreencastResult&) {
  setRecordButtonsLoading(false);
}

// The flag means "is recording", so pausing passes false and resuming passes true.
void ScreenCaptureSceneToolbarsManager::screencastDidPause() { setPauseButtonsState(false); }

void ScreenCaptureSceneToolbarsManager::screencastDidResume() { setPauseButtonsState(true); }

void ScreenCaptureSceneToolbarsManager::screencastWasInterrupted(const std::optional<QString>&) {
  setRecordButtonsLoading(false);
}

void ScreenCaptureSceneToolbarsManager::timerBeforeRecordingDidStart(int seconds) {
  forEachRecordButton([seconds](RecordButtonViewController& controller) { controller.timerBeforeRecordingDidStart(seconds); });
}

void ScreenCaptureSceneToolbarsManager::timerBeforeRecordingDidTick(int secondsLeft) {
  forEachRecordButton(
      [secondsLeft](RecordButtonViewController& controller) { controller.timerBeforeRecordingDidTick(secondsLeft); });
}

// The result is forwarded unchanged; each record button decides how to treat the outcome.
void ScreenCaptureSceneToolbarsManager::timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) {
  forEachRecordButton(
      [result](RecordButtonViewController& controller) { controller.timerBeforeRecordingDidFinish(result); });
}

}  // namespace kelvo
