/*
 * Ties the selection window to a capture session: the view's notifications go up to the scene's
 * delegate, and recording events come down as changes to the window, its border and the mouse
 * circle. The countdown or the start of a recording locks the selection, and nothing here unlocks
 * it. The border is orange while recording, green while paused and hidden at the end. The mouse
 * monitor starts when recording starts or resumes, provided the highlight was asked for, and stops
 * on pause, finish or interruption.
 */
#include "capture/selection_window_controller.h"

#include "capture/selection_window.h"
#include "controls/main_thread_check.h"

namespace kelvo {

// Without a monitor passed in, the controller makes its own, so mouseEventsMonitor_ can be used
// unchecked. The window may be null, which is why its users test it or the view first.
SelectionWindowController::SelectionWindowController(std::unique_ptr<SelectionWindow> window,
                                                     std::unique_ptr<MouseEventsMonitor> monitor)
    : window_(std::move(window)),
      mouseEventsMonitor_(monitor ? std::move(monitor) : std::make_unique<MouseEventsMonitor>()) {
  checkMainThread("SelectionWindowController::SelectionWindowController");
  if (SelectionView* view = selectionView()) view->setDelegate(this);
}

SelectionWindowController::~SelectionWindowController() {
  mouseEventsCancellable_.reset();
  mouseEventsMonitor_->stop();
  // The window is destroyed only after this body, as a member, so its view must already have let
  // go of the controller by then.
  if (SelectionView* view = selectionView()) view->setDelegate(nullptr);
}

SelectionView* SelectionWindowController::selectionView() const {
  return window_ ? window_->selectionView() : nullptr;
}

void SelectionWindowController::addWebcamView(QWidget* view) {
  checkMainThread("SelectionWindowController::addWebcamView");
  if (SelectionView* selection = selectionView()) selection->addWebcamView(view);
}

void SelectionWindowController::selectionViewMouseDown() {
  if (selectionDelegate_) selectionDelegate_->selectionMouseDown();
}

void SelectionWindowController::selectionViewDoubleClicked() {
  if (selectionDelegate_) selectionDelegate_->selectionDoubleClicked();
}

void SelectionWindowController::selectionViewDidChange(const QRectF& rect) {
  if (selectionDelegate_) selectionDelegate_->selectionDidChange(rect);
}

// Can run twice in one session, at the countdown and again when the recording starts, so every
// step here must bear repeating.
void SelectionWindowController::lockSelection() {
  if (!window_) return;
  window_->setIgnoresMouseEvents(true);
  window_->setCutsOutSelection(true);
  if (SelectionView* view = selectionView()) view->removeKnobs();
}

void SelectionWindowController::showBorder(const QColor& color) {
  SelectionView* view = selectionView();
  if (!view) return;
  view->highlightedShape().strokeColor = color;
  view->highlightedShape().hidden = false;
  view->update();
  // Changing highlightedShape() through its reference repaints nothing by itself. The direct
  // children are updated too, as the layers above the view are widgets of their own; children that
  // aren't widgets are skipped.
  for (QObject* child : view->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) widget->update();
  }
}

void SelectionWindowController::hideBorder() {
  SelectionView* view = selectionView();
  if (!view) return;
  // Only the flag changes; the colour stays until showBorder() sets it again.
  view->highlightedShape().hidden = true;
  for (QObject* child : view->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) widget->update();
  }
}

void SelectionWindowController::screencastWillStart(const QRectF& rect) {
  checkMainThread("SelectionWindowController::screencastWillStart");
  (void)rect;
  lockSelection();
}

void SelectionWindowController::screencastDidFail(const QString& error) {
  checkMainThread("SelectionWindowController::screencastDidFail");
  (void)error;
  hideBorder();
}

void SelectionWindowController::screencastDidStart() {
  checkMainThread("SelectionWindowController::screencastDidStart");
  showBorder(SelectionView::kelvoOrangeColor());
  startMouseHighlight();
}

void SelectionWindowController::screencastDidFinish(const Screen& screen, const ScreencastResult& result) {
  checkMainThread("SelectionWindowController::screencastDidFinish");
  (void)screen;
  (void)result;
  hideBorder();
  stopMouseHighlight();
}

void SelectionWindowController::screencastDidPause() {
  checkMainThread("SelectionWindowController::screencastDidPause");
  showBorder(SelectionView::systemGreenColor());
  stopMouseHighlight();
}

void SelectionWindowController::screencastDidResume() {
  checkMainThread("SelectionWindowController::screencastDidResume");
  showBorder(SelectionView::kelvoOrangeColor());
  startMouseHighlight();
}

void SelectionWindowController::screencastWasInterrupted(const std::optional<QString>& error) {
  checkMainThread("SelectionWindowController::screencastWasInterrupted");
  (void)error;
  hideBorder();
  stopMouseHighlight();
}

void SelectionWindowController::timerBeforeRecordingDidStart(int seconds) {
  checkMainThread("SelectionWindowController::timerBeforeRecordingDidStart");
  (void)seconds;
  lockSelection();
}

void SelectionWindowController::startMouseHighlight() {
  checkMainThread("SelectionWindowController::startMouseHighlight");
  // Read only here, so changing the setting in the middle of a recording has no effect until the
  // next start or resume.
  if (!needHiglightMouseDuringRecording_) return;
  const QPointer<SelectionWindowController> self(this);
  // Subscribed before the monitor starts, so its first events aren't missed. stopMouseHighlight()
  // leaves this subscription in place and stops just the monitor; the next start replaces it. The
  // QPointer turns a call that arrives after the controller is gone into a no-op.
  mouseEventsCancellable_ = mouseEventsMonitor_->mouseEventsSubject.sink([self](const MouseEvent& event) {
    if (self) self->handleMouseEvent(event);
  });
  mouseEventsMonitor_->start();
}

void SelectionWindowController::stopMouseHighlight() {
  checkMainThread("SelectionWindowController::stopMouseHighlight");
  mouseEventsMonitor_->stop();
  // A recording can pause or end with a button still held, and once the monitor is stopped no
  // release would come to take the circle away.
  if (SelectionView* view = selectionView()) view->setMouseLayer(std::nullopt);
}

void SelectionWindowController::handleMouseEvent(const MouseEvent& event) {
  checkMainThread("SelectionWindowController::handleMouseEvent");
  SelectionView* view = selectionView();
  if (!view) return;
  // The event's position is treated as global and shifted by the window's origin: with the frame
  // at (1920, 0), (2000, 300) becomes (80, 300), still y-up. The window needs no null check
  // because the view was obtained through it.
  const QPointF point = window_->convertFromScreen(QRectF(event.locationInWindow, QSizeF())).topLeft();
  QColor color;
  switch (event.type) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::leftMouseDragged:
      color = Qt::black;
      break;
    case MouseEventType::rightMouseDown:
    case MouseEventType::rightMouseDragged:
      color = SelectionView::systemGreenColor();
      break;
    case MouseEventType::leftMouseUp:
    case MouseEventType::rightMouseUp:
      // Either button's release removes the circle, even if the other is still down; that button's
      // next drag event draws it again.
      view->setMouseLayer(std::nullopt);
      return;
    case MouseEventType::mouseMoved:
      // A move without a button leaves the layer as it is.
      return;
  }
  const QSizeF size = SelectionView::mouseCircleSize;
  QPainterPath path;
  // Centred on the pointer: for (80, 300) and a 40 by 40 circle the rectangle starts at (60, 280).
  path.addEllipse(QRectF(point.x() - size.width() / 2, point.y() - size.height() / 2, size.width(), size.height()));
  // Starting from the current layer keeps its line width while the circle follows a drag; the
  // first press starts from the defaults.
  SelectionView::MouseLayer layer = view->mouseLayer().value_or(SelectionView::MouseLayer{});
  layer.path = path;
  layer.strokeColor = color;
  view->setMouseLayer(layer);
}

}  // namespace kelvo
