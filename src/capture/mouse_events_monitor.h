#pragma once

#include "capture/mouse_event.h"
#include "platform/reactive/passthrough_subject.h"

#include <QObject>
#include <QPoint>

#include <array>
#include <memory>
#include <optional>

namespace kelvo {

class RawPointerListener;
class ScreenProvider;

// Turns the mouse events of this program (an application event filter) and
// of every other program (raw pointer events of the display) into one stream
// of MouseEvent values. The display's raw events include this program's own,
// so an event seen both ways is sent once. Main thread.
class MouseEventsMonitor final : public QObject {
  Q_OBJECT

 public:
  explicit MouseEventsMonitor(std::shared_ptr<ScreenProvider> screens = nullptr);
  ~MouseEventsMonitor() override;

  PassthroughSubject<MouseEvent> mouseEventsSubject;

  // stop(), then installs both monitors.
  void start();
  // Removes the installed monitors; without any it changes nothing.
  void stop();

  bool hasLocalEventsHandler() const { return localEventsHandler_ != nullptr; }
  bool hasGlobalEventsHandler() const { return globalEventsHandler_ != nullptr; }

  // The event type of a Qt mouse event: `button` is the button that went down
  // or up, `buttons` those held during a move. Middle buttons and other
  // events have none.
  static std::optional<MouseEventType> mouseEventType(int qtEventType, Qt::MouseButton button,
                                                      Qt::MouseButtons buttons);

  // Sends the event unless the same one (type and time) was sent just now.
  void handle(const MouseEvent& event);

 private:
  void handleLocal(QObject* watched, QEvent* event);
  void handleRaw(int kind, int button, int buttons, QPoint root, quint32 time);

  std::shared_ptr<ScreenProvider> screens_;
  std::unique_ptr<QObject> localEventsHandler_;
  std::unique_ptr<RawPointerListener> globalEventsHandler_;
  // The last few events sent, to drop the second sighting of one.
  struct Sent {
    MouseEventType type;
    double timestamp;
  };
  std::array<Sent, 8> recent_{};
  std::size_t recentNext_ = 0;
};

}  // namespace kelvo
