#pragma once

#include "capture/bottom_toolbar_view_controller.h"
#include "core/screencast_events_handler.h"
#include "core/timer_before_recording_manager_handler.h"
#include "platform/container/container.h"
#include "platform/screen/screen_provider.h"

#include <QObject>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace kelvo {

class BottomToolbarViewController;
class FadedOutWindowUnmapper;

// The borderless window of the bottom toolbar. From the countdown or the
// preparation of a recording on, the toolbar's modes are locked: its hot
// keys are dropped and its mode buttons disabled. A cancelled countdown
// lifts the lock it set.
class ToolbarWindowController : public QObject,
                                public TimerBeforeRecordingManagerHandler,
                                public ScreencastEventsHandler {
  Q_OBJECT

 public:
  // Takes the window and the toolbar shown in it.
  ToolbarWindowController(std::unique_ptr<QWidget> window, BottomToolbarViewController* content,
                          std::shared_ptr<ScreenProvider> screens = systemScreenProvider());
  ~ToolbarWindowController() override;

  QWidget* window() const { return window_.get(); }
  BottomToolbarViewController* contentViewController() const { return content_; }

  // Global coordinates.
  QRectF frame() const;
  void setFrame(const QRectF& frame);
  void showWindow();
  void close();

  void disableModeSelection();
  // Whether the modes are locked by a countdown or a recording.
  bool isModeSelectionLocked() const { return isLocked_; }

  void timerBeforeRecordingDidStart(int seconds) override;
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override;
  void screencastWillStart(const QRectF& rect) override;

 private:
  std::unique_ptr<QWidget> window_;
  BottomToolbarViewController* content_;
  std::shared_ptr<ScreenProvider> screens_;
  FadedOutWindowUnmapper* unmapper_;
  bool isLocked_ = false;
  // Whether the countdown's lock took hot keys away (it took none while
  // text was being edited).
  bool countdownDroppedHotKeys_ = false;
  bool isCountdownLock_ = false;
};

// The bottom toolbar's window with a new toolbar in it, not shown yet.
std::unique_ptr<ToolbarWindowController> makeToolbarWindowController(
    Container& container = Container::shared(), ToolbarHotKeyRegistrar registerHotKey = systemToolbarHotKeyRegistrar(),
    std::shared_ptr<ScreenProvider> screens = systemScreenProvider());

}  // namespace kelvo
