#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

class QSocketNotifier;

namespace kelvo {

class X11Connection;

// Watches every mouse button and pointer motion of the display, whichever
// program's window they go to, without taking them from anyone: XInput2 raw
// events selected on the root window. Raw events carry no position, so each
// one is reported with the pointer position and button state queried at
// once. Positions are X11 root pixels; times are the server's, in
// milliseconds.
//
// Lives on a connection of its own, read on the main thread. Main thread only.
class RawPointerListener final : public QObject {
  Q_OBJECT

 public:
  enum class Kind { buttonPress, buttonRelease, motion };

  // Null when the server cannot be reached or has no XInput 2.0.
  static std::unique_ptr<RawPointerListener> start();
  ~RawPointerListener() override;

  // Whether the compositing manager of the first screen runs
  // (`_NET_WM_CM_S0` has an owner); false without a server.
  static bool compositorIsRunning();

 signals:
  // `button`: 1 left, 2 middle, 3 right (0 for motion). `buttons`: the
  // buttons held after the event, bit 0 left, bit 1 middle, bit 2 right.
  void pointerEvent(kelvo::RawPointerListener::Kind kind, int button, int buttons, QPoint root, quint32 time);

 private:
  explicit RawPointerListener(std::unique_ptr<X11Connection> connection);
  bool select();
  void readEvents();

  std::unique_ptr<X11Connection> connection_;
  QSocketNotifier* notifier_ = nullptr;
  uint8_t xinputOpcode_ = 0;
};

}  // namespace kelvo
