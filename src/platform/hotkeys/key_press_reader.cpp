/*
 * Turns a Qt key event into a Carbon key code and modifier mask. read() looks up the key's
 * unshifted symbol in the X keymap, turns modifier keys away and searches the US table for the
 * symbol, trying the second level when the first has no match. Qt's own key value is used when the
 * keymap yields nothing, as without X or with keycode 0. The keymap is fetched anew for each
 * lookup, so nothing is cached between events.
 */
#include "platform/hotkeys/key_press_reader.h"

#include "platform/hotkeys/key_symbol_table.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

namespace kelvo::key_press_reader {
namespace {

// The last code that carbonKeyCode() tries. It has to keep up with the table's own highestCode, or
// keys added above it would never be found.
constexpr quint32 highestCarbonCode = 126;

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// The connection belongs to Qt and must not be closed here. It is null without a QGuiApplication
// or on a platform other than X11, and read() then goes by Qt's key.
xcb_connection_t* connection() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The keysym of an X keycode at a level of the current keymap; none
// without X.
std::optional<quint32> keysymAtLevel(quint32 keycode, int level) {
  xcb_connection_t* c = connection();
  // X keycodes fit in eight bits: the cast below would cut a larger value to another key's code,
  // 300 to 44.
  if (!c || keycode == 0 || keycode > 255) return std::nullopt;
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
  if (!symbols) return std::nullopt;
  const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(keycode), level);
  if (keysym == XCB_NO_SYMBOL) return std::nullopt;
  return keysym;
}

// Qt's key as an X keysym, for events that carry no X keycode.
std::optional<quint32> keysymOfQtKey(int key) {
  // Letters go first because the printable range below covers them too and would return them in
  // upper case.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return quint32(key - Qt::Key_A + 'a');
  if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return quint32(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return quint32(0xffbe + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Help: return 0xff6a;
    case Qt::Key_Shift: return 0xffe1;
    case Qt::Key_Control: return 0xffe3;
    case Qt::Key_Alt: return 0xffe9;
    case Qt::Key_Meta: return 0xffeb;
    case Qt::Key_CapsLock: return 0xffe5;
    case Qt::Key_NumLock: return 0xff7f;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<quint32> carbonKeyCode(quint32 keysym) {
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  // Callers must test whether there is a result, not its value: 'a' has code 0.
  for (quint32 code = 0; code <= highestCarbonCode; ++code) {
    if (key_symbol_table::keysym(code) == keysym) return code;
  }
  return std::nullopt;
}

bool isModifierKeysym(quint32 keysym) {
  return (keysym >= 0xffe1 && keysym <= 0xffee)  // Shift_L .. Hyper_R, Caps and Shift Lock
         || keysym == 0xff7f                     // Num_Lock
         || keysym == 0xfe03;                    // ISO_Level3_Shift (AltGr)
}

quint32 carbonModifiers(Qt::KeyboardModifiers modifiers) {
  quint32 mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= 256;
  if (modifiers & Qt::ShiftModifier) mask |= 512;
  if (modifiers & Qt::AltModifier) mask |= 2048;
  if (modifiers & Qt::MetaModifier) mask |= 4096;
  return mask;
}

std::optional<StoredKeyPress> read(const QKeyEvent& event) {
  const quint32 modifiers = carbonModifiers(event.modifiers());
  if (const std::optional<quint32> unshifted = keysymAtLevel(event.nativeScanCode(), 0)) {
    // The table has rows for modifiers as well, so without this test Shift_L alone would be stored
    // as code 56.
    if (isModifierKeysym(*unshifted)) return std::nullopt;
    if (const std::optional<quint32> code = carbonKeyCode(*unshifted)) return StoredKeyPress{*code, modifiers};
    // The keypad's digits stand at the second level (Num Lock's), under
    // KP_End and the other moves.
    if (const std::optional<quint32> second = keysymAtLevel(event.nativeScanCode(), 1)) {
      // Keypad 1 has KP_End at level 0, which the table lacks, and KP_1 (0xffb1) at level 1, which
      // gives code 83.
      if (const std::optional<quint32> code = carbonKeyCode(*second)) return StoredKeyPress{*code, modifiers};
    }
    return std::nullopt;
  }
  const std::optional<quint32> keysym = keysymOfQtKey(event.key());
  if (!keysym || isModifierKeysym(*keysym)) return std::nullopt;
  const std::optional<quint32> code = carbonKeyCode(*keysym);
  if (!code) return std::nullopt;
  return StoredKeyPress{*code, modifiers};
}

}  // namespace kelvo::key_press_reader
