#pragma once

#include "core/hot_key_char.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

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

// The four modifier keys, ordered by raw value (so glyphs always stand as
// "⌘", "⌥", "⌃", "⇧").
enum class ShortcutModifier { cmd = 0, option = 1, ctrl = 2, shift = 3 };

template <>
struct RawValueTable<ShortcutModifier> {
  static constexpr std::array<std::pair<ShortcutModifier, int>, 4> cases{{
      {ShortcutModifier::cmd, 0},
      {ShortcutModifier::option, 1},
      {ShortcutModifier::ctrl, 2},
      {ShortcutModifier::shift, 3},
  }};
};

namespace shortcut_modifier {
QString glyph(ShortcutModifier modifier);
EventModifierFlag flag(ShortcutModifier modifier);
// cmd when the command flag is set, then option, ctrl, shift.
std::vector<ShortcutModifier> orderedModifiers(EventModifierFlags flags);
}  // namespace shortcut_modifier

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
  KeyCombo(HotKeyChar key, EventModifierFlags modifiers)
      : carbonKeyCode(hot_key_char::carbonKeyCode(key)), carbonModifiers(cocoaToCarbonModifiers(modifiers)) {}

  // The key of the code; none when the code has no key.
  std::optional<HotKeyChar> key() const { return hot_key_char::fromCarbonKeyCode(carbonKeyCode); }
  void setKey(HotKeyChar key) { carbonKeyCode = hot_key_char::carbonKeyCode(key); }
  EventModifierFlags modifiers() const { return carbonToCocoaModifiers(carbonModifiers); }
  void setModifiers(EventModifierFlags flags) { carbonModifiers = cocoaToCarbonModifiers(flags); }

  // The modifier glyphs in the order ⌘ ⌥ ⌃ ⇧, then the key's name, or "?"
  // for a code without a key: code 18 with mask 768 gives "⌘⇧1".
  QString description() const;

  // The stored form: a small keyed archive (JSON) with the numbers under
  // "carbonKeyCode" and "carbonModifiers".
  QByteArray archived() const;
  // Both entries must be present and be whole numbers from 0 to 4294967295;
  // otherwise none, with the reason in `error` when given.
  static std::optional<KeyCombo> fromArchive(const QByteArray& data, QString* error = nullptr);

  // "keyCode" and "modifiers" as 64-bit integers.
  QVariantMap dictionary() const;
  // Both entries required, integers from 0 to 4294967295; otherwise none.
  static std::optional<KeyCombo> fromDictionary(const QVariantMap& dictionary);

  bool operator==(const KeyCombo&) const = default;

  quint32 carbonKeyCode;
  quint32 carbonModifiers;
};

}  // namespace kelvo
