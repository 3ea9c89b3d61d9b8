#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace kelvo {

class X11Connection;

// Holds the X pointer and keyboard for the program while an interactive
// selection runs: every mouse and key event of the display comes here, none
// reaches the windows under the pointer, and the pointer shows a crosshair.
// Positions are in X11 root pixels.
//
// The grab lives on a connection of its own, read on the main thread; it is
// released when the object is destroyed, also when its owner fails half-way.
// Taking it never blocks the main loop: what is held by someone else is
// asked for again on a timer. Main thread only.
class PointerGrab final : public QObject {
  Q_OBJECT

 public:
  enum class Button { left, middle, right, other };

  // Starts taking pointer and keyboard. The result is null (and `error`
  // says why) only when the X server cannot be reached. When both are free
  // the grab is active on return; otherwise it is asked for again every few
  // milliseconds on the main loop, `grabbed` is emitted once both are held,
  // and `failed` when another program (a menu that is open, another
  // selection) kept either for longer than `patience`. A keyboard held by
  // one of Kelvo's own hot keys, the shortcut that started this and is still
  // down, is waited for however long it is held.
  static std::unique_ptr<PointerGrab> start(std::chrono::milliseconds patience = std::chrono::milliseconds(1500),
                                            QString* error = nullptr);
  ~PointerGrab() override;

  // Where the pointer is now.
  QPoint pointerPosition() const;
  // Releases both grabs now, or stops asking for them (the destructor does
  // it too). Emits nothing.
  void release();
  // Both pointer and keyboard are held.
  bool isActive() const { return pointerHeld_ && keyboardHeld_; }
  // Cuts the grab's connection to the server as a lost connection would be
  // cut (tests of connectionLost).
  void breakConnection();

 signals:
  // The pending grab holds pointer and keyboard now.
  void grabbed();
  // The pending grab gave up; nothing is held.
  void failed(QString why);
  // The connection of an active grab broke: nothing is held any more and no
  // more events come.
  void connectionLost(QString why);
  void pointerMoved(QPoint root);
  void buttonPressed(QPoint root, kelvo::PointerGrab::Button button);
  void buttonReleased(QPoint root, kelvo::PointerGrab::Button button);
  void escapePressed();
  // Any other key, as its X keysym.
  void keyPressed(quint32 keysym);

 private:
  enum class Attempt { held, busy, failed };

  explicit PointerGrab(std::unique_ptr<X11Connection> connection, std::chrono::milliseconds patience);
  // Asks for whatever is not held yet.
  Attempt attempt(QString* error);
  void retry();
  void becomeActive();
  void readEvents();

  std::unique_ptr<X11Connection> connection_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* retryTimer_ = nullptr;
  std::chrono::milliseconds patience_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point started_;
  // Once logged: the shortcut's keys were held past the patience.
  bool heldPastPatienceLogged_ = false;
  quint32 cursor_ = 0;
  bool pointerHeld_ = false;
  bool keyboardHeld_ = false;
  bool released_ = false;
  // Keycode to keysym (first column) of the keyboard mapping.
  QList<quint32> keysyms_;
  int minKeycode_ = 0;
  int keysymsPerKeycode_ = 0;
};

}  // namespace kelvo
