/*
 * Gathers mouse events from two sources, an event filter on this application and a raw pointer
 * listener, and sends them out as one stream. handleLocal and handleRaw each translate their
 * source into a MouseEvent with the same types, coordinates and time unit. Both then pass it to
 * handle, which drops an event it has lately sent. That match works only as long as the two
 * translations agree, so a change to one needs the same change in the other.
 */
#include "capture/mouse_events_monitor.h"

#include "controls/main_thread_check.h"
#include "platform/screen/raw_pointer_listener.h"
#include "platform/screen/screen_provider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace kelvo {

namespace {

// An application-wide event filter that hands every event to a callback and
// lets it go on unchanged.
class ApplicationEventTap final : public QObject {
 public:
  explicit ApplicationEventTap(std::function<void(QObject*, QEvent*)> handler) : handler_(std::move(handler)) {
    // The application object must already exist when the tap is made.
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ApplicationEventTap() override {
    // The application object may already be gone when the tap is destroyed during shutdown.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    handler_(watched, event);
    // Returning false lets the event go on to its receiver.
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> handler_;
};

// Finds the top-level widget shown in a native window, or null when there is none. The window must
// not be null: a widget without a native window has a null handle and would match.
QWidget* widgetOf(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

}  // namespace

MouseEventsMonitor::MouseEventsMonitor(std::shared_ptr<ScreenProvider> screens)
    : screens_(screens ? std::move(screens) : systemScreenProvider()) {
  // Real timestamps come from unsigned milliseconds, so -1 matches none of them. Left at zero, the
  // empty slots would swallow a left press with time 0.
  for (Sent& sent : recent_) sent = {MouseEventType::mouseMoved, -1};
}

MouseEventsMonitor::~MouseEventsMonitor() { stop(); }

void MouseEventsMonitor::start() {
  checkMainThread("MouseEventsMonitor::start");
  // The old monitors go before new ones are made, so a repeated start does not leave two of a kind
  // running at once.
  stop();
  // The callbacks check this guarded pointer, which turns null once the monitor is destroyed.
  const QPointer<MouseEventsMonitor> self(this);
  localEventsHandler_ = std::make_unique<ApplicationEventTap>([self](QObject* watched, QEvent* event) {
    if (self) self->handleLocal(watched, event);
  });
  globalEventsHandler_ = RawPointerListener::start();
  // Without a listener the monitor still reports this program's own events.
  if (globalEventsHandler_) {
    connect(globalEventsHandler_.get(), &RawPointerListener::pointerEvent, this,
            [self](RawPointerListener::Kind kind, int button, int buttons, QPoint root, quint32 time) {
              if (self) self->handleRaw(static_cast<int>(kind), button, buttons, root, time);
            });
  }
}

void MouseEventsMonitor::stop() {
  checkMainThread("MouseEventsMonitor::stop");
  localEventsHandler_.reset();
  globalEventsHandler_.reset();
}

std::optional<MouseEventType> MouseEventsMonitor::mouseEventType(int qtEventType, Qt::MouseButton button,
                                                                 Qt::MouseButtons buttons) {
  switch (qtEventType) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press. Counting it as a press keeps downs and
    // ups paired and lets it match the raw event, which is a plain press.
    case QEvent::MouseButtonDblClick:
      if (button == Qt::LeftButton) return MouseEventType::leftMouseDown;
      if (button == Qt::RightButton) return MouseEventType::rightMouseDown;
      return std::nullopt;
    case QEvent::MouseButtonRelease:
      if (button == Qt::LeftButton) return MouseEventType::leftMouseUp;
      if (button == Qt::RightButton) return MouseEventType::rightMouseUp;
      return std::nullopt;
    case QEvent::MouseMove:
      // With both buttons held the left one wins; with only the middle one held the move counts as
      // mouseMoved.
      if (buttons & Qt::LeftButton) return MouseEventType::leftMouseDragged;
      if (buttons & Qt::RightButton) return MouseEventType::rightMouseDragged;
      return MouseEventType::mouseMoved;
    default:
      return std::nullopt;
  }
}

void MouseEventsMonitor::handle(const MouseEvent& event) {
  for (const Sent& sent : recent_) {
    // Comparing doubles exactly works here because both sources divide whole milliseconds by
    // 1000.0: 1234567 becomes the same 1234.567 either way. The position plays no part.
    if (sent.type == event.type && sent.timestamp == event.timestamp) return;
  }
  // The event is recorded before it is sent, so a second copy arriving while subscribers run is
  // already recognised. The ring holds eight entries, and the ninth event overwrites the first.
  recent_[recentNext_] = {event.type, event.timestamp};
  recentNext_ = (recentNext_ + 1) % recent_.size();
  mouseEventsSubject.send(event);
}

void MouseEventsMonitor::handleLocal(QObject* watched, QEvent* event) {
  // Each mouse event reaches exactly one window before Qt hands it on to its
  // widgets; the window's copy is the one counted.
  const auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return;
  const QEvent::Type qtType = event->type();
  if (qtType != QEvent::MouseButtonPress && qtType != QEvent::MouseButtonRelease &&
      qtType != QEvent::MouseButtonDblClick && qtType != QEvent::MouseMove) {
    return;
  }
  // The cast relies on the type check above, which lets through only types that Qt delivers as
  // QMouseEvent.
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  const std::optional<MouseEventType> type = mouseEventType(qtType, mouse->button(), mouse->buttons());
  if (!type) return;
  MouseEvent value;
  value.locationInWindow = screens_->coordinates().x11ToGlobal(mouse->globalPosition());
  value.window = widgetOf(window);
  value.type = *type;
  value.timestamp = static_cast<double>(mouse->timestamp()) / 1000.0;
  handle(value);
}

void MouseEventsMonitor::handleRaw(int kind, int button, int buttons, QPoint root, quint32 time) {
  std::optional<MouseEventType> type;
  switch (static_cast<RawPointerListener::Kind>(kind)) {
    case RawPointerListener::Kind::buttonPress:
      // Button 1 is left and 3 is right. All others, wheel buttons included, are passed as the
      // middle button, for which mouseEventType returns nothing.
      type = mouseEventType(QEvent::MouseButtonPress, button == 1 ? Qt::LeftButton
                                                      : button == 3 ? Qt::RightButton
                                                                    : Qt::MiddleButton,
                            {});
      break;
    case RawPointerListener::Kind::buttonRelease:
      type = mouseEventType(QEvent::MouseButtonRelease, button == 1 ? Qt::LeftButton
                                                        : button == 3 ? Qt::RightButton
                                                                      : Qt::MiddleButton,
                            {});
      break;
    case RawPointerListener::Kind::motion: {
      Qt::MouseButtons held;
      // The mask has one bit per button, with button 1 at value 1 and button 3 at value 4: a mask
      // of 5 means both are held and gives leftMouseDragged.
      if (buttons & 1) held |= Qt::LeftButton;
      if (buttons & 4) held |= Qt::RightButton;
      type = mouseEventType(QEvent::MouseMove, Qt::NoButton, held);
      break;
    }
  }
  if (!type) return;
  // The window stays unset, as the raw event names none.
  MouseEvent value;
  value.locationInWindow = screens_->coordinates().x11ToGlobal(QPointF(root));
  value.type = *type;
  value.timestamp = static_cast<double>(time) / 1000.0;
  handle(value);
}

}  // namespace kelvo
