#pragma once

#include "capture/record_button_view_controller.h"
#include "capture/selection_mode_view_controller.h"
#include "core/input_settings.h"
#include "core/screencast_events_handler.h"
#include "core/timer_before_recording_manager_handler.h"
#include "platform/container/container.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace kelvo {

class AnyToolbarViewController;
class ToolbarWindowController;

// A reference to a toolbar's controller that empties itself when the
// controller's object goes away.
template <class Protocol>
class ToolbarControllerRef {
 public:
  ToolbarControllerRef() = default;
  // `controller` is both a QObject and a Protocol; none makes an empty
  // reference.
  template <class Controller>
  static ToolbarControllerRef of(Controller* controller) {
    ToolbarControllerRef ref;
    if (controller) {
      ref.object_ = controller;
      ref.controller_ = controller;
    }
    return ref;
  }
  Protocol* get() const { return object_ ? controller_ : nullptr; }

 private:
  QPointer<QObject> object_;
  Protocol* controller_ = nullptr;
};

// Keeps the two capture toolbars (the vertical one beside the selection and
// the bottom one) in step: the capture mode, the inputs, the shutter and the
// recording's course. Every operation visits the embedded toolbar first,
// then the bottom one, skipping the one that is missing. Main thread.
class ScreenCaptureSceneToolbarsManager : public ScreencastEventsHandler, public TimerBeforeRecordingManagerHandler {
 public:
  explicit ScreenCaptureSceneToolbarsManager(Container& container = Container::shared());

  // The window controllers are held weakly; the arrays are rebuilt from the
  // toolbars shown in them.
  void configure(QObject* selectionHeaderWindowController, QObject* embeddedToolbarWindowController,
                 AnyToolbarViewController* embeddedToolbar, ToolbarWindowController* toolbarWindowController);
  // The same for any controllers (a toolbar may be none).
  template <class Embedded, class Bottom>
  void configureControllers(QObject* selectionHeaderWindowController, QObject* embeddedToolbarWindowController,
                            Embedded* embeddedToolbar, QObject* toolbarWindowController, Bottom* bottomToolbar) {
    selectionHeaderWindowController_ = selectionHeaderWindowController;
    embeddedToolbarWindowController_ = embeddedToolbarWindowController;
    toolbarWindowController_ = toolbarWindowController;
    selectionModeControllers_ = {ToolbarControllerRef<SelectionModeViewController>::of(embeddedToolbar),
                                 ToolbarControllerRef<SelectionModeViewController>::of(bottomToolbar)};
    recordButtonControllers_ = {ToolbarControllerRef<RecordButtonViewController>::of(embeddedToolbar),
                                ToolbarControllerRef<RecordButtonViewController>::of(bottomToolbar)};
  }

  const std::vector<ToolbarControllerRef<SelectionModeViewController>>& selectionModeControllers() const {
    return selectionModeControllers_;
  }
  const std::vector<ToolbarControllerRef<RecordButtonViewController>>& recordButtonControllers() const {
    return recordButtonControllers_;
  }
  QObject* selectionHeaderWindowController() const { return selectionHeaderWindowController_; }
  QObject* embeddedToolbarWindowController() const { return embeddedToolbarWindowController_; }
  QObject* toolbarWindowController() const { return toolbarWindowController_; }

  // Both toolbars to the stored mode and inputs.
  void refreshModeAndInputs();
  // Both shutters to the stored mode's image.
  void refreshRecordButtons();
  void selectModeInToolbars(CaptureModeType mode);
  void updateRecordButtonsForMode(CaptureModeType mode);
  void setInputStateInToolbars(CaptureDeviceType type, bool isOn);
  void setRecordButtonsLoading(bool loading);
  void setPauseButtonsState(bool isRecording);

  // ---- the recording's course
  void screencastWillStart(const QRectF& rect) override;
  void screencastDidFail(const QString& error) override;
  void screencastDidStart() override;
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override;
  void screencastDidPause() override;
  void screencastDidResume() override;
  void screencastWasInterrupted(const std::optional<QString>& error) override;

  // ---- the countdown, passed on to every shutter
  void timerBeforeRecordingDidStart(int seconds) override;
  void timerBeforeRecordingDidTick(int secondsLeft) override;
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override;

 private:
  // The mode stored under "captureModeType"; screenshot when missing or
  // unknown.
  CaptureModeType storedCaptureMode() const;
  void forEachSelectionMode(const std::function<void(SelectionModeViewController&)>& action) const;
  void forEachRecordButton(const std::function<void(RecordButtonViewController&)>& action) const;

  Injected<InputSettingsService> inputSettings_;
  QPointer<QObject> selectionHeaderWindowController_;
  QPointer<QObject> embeddedToolbarWindowController_;
  QPointer<QObject> toolbarWindowController_;
  std::vector<ToolbarControllerRef<SelectionModeViewController>> selectionModeControllers_;
  std::vector<ToolbarControllerRef<RecordButtonViewController>> recordButtonControllers_;
};

}  // namespace kelvo
