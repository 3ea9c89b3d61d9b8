#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include <optional>

class QKeyEvent;

namespace kelvo {

// A key press in the stored form of combinations: the Carbon key code of the
// key and the Carbon modifier mask (command 256, shift 512, option 2048,
// control 4096).
struct StoredKeyPress {
  quint32 carbonKeyCode = 0;
  quint32 carbonModifiers = 0;
};

namespace key_press_reader {

// The Carbon key code of an X keysym of our US table (the inverse of
// key_symbol_table::keysym); upper-case letters count as their lower-case
// keys. None for keysyms the table has no key for.
std::optional<quint32> carbonKeyCode(quint32 keysym);

// Whether the keysym is a modifier or lock key (Shift, Control, Alt, Super,
// Meta, Hyper, Caps Lock, Num Lock, Shift Lock, AltGr): pressing one alone
// is the start of a combination, not a key of its own.
bool isModifierKeysym(quint32 keysym);

// Carbon modifier bits of Qt's keyboard modifiers on this desktop: Control
// is command, Meta (Super) control, Alt option, Shift shift. The lock keys
// and the keypad flag are not modifiers of a combination.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

// The key of the press as the keyboard's unshifted symbol: the X keycode
// looked up at level 0 of the current keymap, so Shift+1 is the key "1"
// whatever it types (a keypad key at level 1, its digit). Caps Lock and Num
// Lock change nothing. Without an X keycode (synthetic events) Qt's key is
// read. None for modifier keys pressed alone and for keys the table lacks.
std::optional<StoredKeyPress> read(const QKeyEvent& event);

}  // namespace key_press_reader
}  // namespace kelvo
