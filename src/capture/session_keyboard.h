#pragma once

#include "core/key_combo.h"

#include <QList>

#include <functional>
#include <memory>

class QWidget;

namespace kelvo {

// The plain keys of the capture session (single letters without
// modifiers): they act while one of the session's windows has the keyboard
// focus, and are never grabbed from the desktop, where a grab would take
// the letter from every program and could be left behind. Key presses
// reaching a widget of a marked window are offered to the registered keys
// before the widget sees them; the newest registration of a combination
// takes it. Main thread.
class SessionKeyboard {
 public:
  SessionKeyboard() = delete;

  // Registers the key until the returned registration is dropped.
  static std::shared_ptr<void> add(const KeyCombo& combo, std::function<void()> pressed);
  // Makes the window one of the session's: its key presses reach the keys.
  static void markWindow(QWidget& window);
  static bool isMarked(const QWidget& window);
  // The combinations registered now, oldest first.
  static QList<KeyCombo> combos();
};

}  // namespace kelvo
