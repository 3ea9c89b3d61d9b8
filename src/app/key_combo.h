#pragma once

#include "app/hot_key_char.h"

#include <QFlags>
#include <QString>

#include <optional>

namespace kelvo {

// The modifier keys of a shortcut as event modifier flags (the bit values
// are those of the design's platform, so stored data and texts carry over).
enum class EventModifierFlag : quint32 {
  shift = 1u << 17,
  control = 1u << 18,
  option = 1u << 19,
  command = 1u << 20,
};
Q_DECLARE_FLAGS(EventModifierFlags, EventModifierFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(EventModifierFlags)

// Carbon modifier bits: cmdKey 256, shiftKey 512, optionKey 2048,
// controlKey 4096; any other bit is ignored.
EventModifierFlags carbonToCocoaModifiers(quint32 carbonModifiers);
quint32 cocoaToCarbonModifiers(EventModifierFlags flags);

// The modifiers as Qt's keyboard modifiers on this desktop: command is
// Control, control is Meta (Super), option is Alt, shift is Shift.
Qt::KeyboardModifiers keyboardModifiers(EventModifierFlags flags);

// One key plus modifier keys, in the encoding stored combinations keep: a
// Carbon virtual key code and a Carbon modifier mask.
class KeyCombo {
 public:
  KeyCombo(quint32 carbonKeyCode, quint32 carbonModifiers)
      : carbonKeyCode(carbonKeyCode), carbonModifiers(carbonModifiers) {}

  // The key of the code; none when the code has no key.
  std::optional<HotKeyChar> key() const { return hot_key_char::fromCarbonKeyCode(carbonKeyCode); }
  EventModifierFlags modifiers() const { return carbonToCocoaModifiers(carbonModifiers); }

  // The modifier glyphs in the order ⌘ ⌥ ⌃ ⇧, then the key's name, or "?"
  // for a code without a key: code 18 with mask 768 gives "⌘⇧1".
  QString description() const;

  bool operator==(const KeyCombo&) const = default;

  quint32 carbonKeyCode;
  quint32 carbonModifiers;
};

}  // namespace kelvo
