#pragma once

#include "capture/mouse_event.h"
#include "capture/mouse_events_monitor.h"
#include "core/mouse_highlighter_view.h"
#include "capture/selection_view.h"
#include "capture/webcam_source_view.h"
#include "core/screencast_events_handler.h"
#include "core/timer_before_recording_manager_handler.h"
#include "platform/reactive/cancellable.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kelvo {

class SelectionWindow;

// What the selection window controller tells the capture scene.
class SelectionDelegate {
 public:
  virtual ~SelectionDelegate() = default;

  virtual void selectionMouseDown() = 0;
  virtual void selectionDoubleClicked() = 0;
  // The new selection in global coordinates.
  virtual void selectionDidChange(const QRectF& rect) = 0;
};

// Owns the selection window: passes its view's notifications to the scene,
// hosts the webcam view, locks the selection and colours the recorded area's
// border through the countdown and the recording, and circles the mouse
// while a button is held during a recording when asked to. Main thread.
class SelectionWindowController final : public QObject,
                                        public SelectionViewDelegate,
                                        public ScreencastEventsHandler,
                                        public TimerBeforeRecordingManagerHandler,
                                        public WebcamSourceView,
                                        public MouseHighligtherView {
  Q_OBJECT

 public:
  explicit SelectionWindowController(std::unique_ptr<SelectionWindow> window,
                                     std::unique_ptr<MouseEventsMonitor> monitor = nullptr);
  ~SelectionWindowController() override;

  SelectionWindow* window() const { return window_.get(); }
  SelectionView* selectionView() const override;
  MouseEventsMonitor& mouseEventsMonitor() const { return *mouseEventsMonitor_; }

  void setSelectionDelegate(SelectionDelegate* delegate) { selectionDelegate_ = delegate; }
  SelectionDelegate* selectionDelegate() const { return selectionDelegate_; }

  bool needHiglightMouseDuringRecording() const { return needHiglightMouseDuringRecording_; }
  void setNeedHiglightMouseDuringRecording(bool need) override { needHiglightMouseDuringRecording_ = need; }

  void addWebcamView(QWidget* view) override;

  // SelectionViewDelegate
  void selectionViewMouseDown() override;
  void selectionViewDoubleClicked() override;
  void selectionViewDidChange(const QRectF& rect) override;

  // ScreencastEventsHandler
  void screencastWillStart(const QRectF& rect) override;
  void screencastDidFail(const QString& error) override;
  void screencastDidStart() override;
  void screencastWillStop() override {}
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override;
  void screencastDidPause() override;
  void screencastDidResume() override;
  void screencastWasInterrupted(const std::optional<QString>& error) override;

  // TimerBeforeRecordingManagerHandler
  void timerBeforeRecordingDidStart(int seconds) override;

  void startMouseHighlight();
  void stopMouseHighlight();
  // Draws or removes the circle for one mouse event.
  void handleMouseEvent(const MouseEvent& event);

 private:
  // The selection can no longer be edited: clicks go through the window,
  // the knobs go and the selection is cut out of it.
  void lockSelection();
  void showBorder(const QColor& color);
  void hideBorder();

  std::unique_ptr<SelectionWindow> window_;
  SelectionDelegate* selectionDelegate_ = nullptr;
  bool needHiglightMouseDuringRecording_ = false;
  std::unique_ptr<MouseEventsMonitor> mouseEventsMonitor_;
  std::optional<Cancellable> mouseEventsCancellable_;
};

}  // namespace kelvo
