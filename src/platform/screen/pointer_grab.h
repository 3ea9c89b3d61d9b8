#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;

namespace kelvo {

class X11Connection;

// Holds the X pointer and keyboard for the program while an interactive
// selection runs: every mouse and key event of the display comes here, none
// reaches the windows under the pointer, and the pointer shows a crosshair.
// Positions are in X11 root pixels.
//
// The grab lives on a connection of its own, read on the main thread; it is
// released when the object is destroyed, also when its owner fails half-way.
// Main thread only.
class PointerGrab final : public QObject {
  Q_OBJECT

 public:
  enum class Button { left, middle, right, other };

  // Grabs pointer and keyboard. Another program holding either (a menu that
  // is open, another selection) is waited for up to `patience`; then, or when
  // the server cannot be reached, the result is null and `error` says why.
  static std::unique_ptr<PointerGrab> start(std::chrono::milliseconds patience = std::chrono::milliseconds(1500),
                                            QString* error = nullptr);
  ~PointerGrab() override;

  // Where the pointer is now.
  QPoint pointerPosition() const;
  // Releases both grabs now (the destructor does it too).
  void release();
  bool isActive() const { return active_; }

 signals:
  void pointerMoved(QPoint root);
  void buttonPressed(QPoint root, kelvo::PointerGrab::Button button);
  void buttonReleased(QPoint root, kelvo::PointerGrab::Button button);
  void escapePressed();
  // Any other key, as its X keysym.
  void keyPressed(quint32 keysym);

 private:
  explicit PointerGrab(std::unique_ptr<X11Connection> connection);
  bool grab(std::chrono::milliseconds patience, QString* error);
  void readEvents();

  std::unique_ptr<X11Connection> connection_;
  QSocketNotifier* notifier_ = nullptr;
  quint32 cursor_ = 0;
  bool active_ = false;
  // Keycode to keysym (first column) of the keyboard mapping.
  QList<quint32> keysyms_;
  int minKeycode_ = 0;
  int keysymsPerKeycode_ = 0;
};

}  // namespace kelvo
