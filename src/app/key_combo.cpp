/*
 * Translates shortcut modifiers between Carbon masks, event flags and Qt modifiers, and writes a
 * combination as text. Each translation walks the same table, so a modifier needs just one row
 * there. The order of the rows matters to the text alone, where it sets the order of the glyphs.
 */
#include "app/key_combo.h"

namespace kelvo {
namespace {

struct ModifierBits {
  EventModifierFlag flag;
  quint32 carbon;
  const char16_t* glyph;
  Qt::KeyboardModifier qt;
};

// In glyph order.
constexpr ModifierBits modifierBits[] = {
    {EventModifierFlag::command, 256, u"\u2318", Qt::ControlModifier},
    {EventModifierFlag::option, 2048, u"\u2325", Qt::AltModifier},
    {EventModifierFlag::control, 4096, u"\u2303", Qt::MetaModifier},
    {EventModifierFlag::shift, 512, u"\u21E7", Qt::ShiftModifier},
};

}  // namespace

// Mask 768 is 512 + 256 and gives shift and command; a bit without a row is dropped, so converting
// back does not restore it.
EventModifierFlags carbonToCocoaModifiers(quint32 carbonModifiers) {
  EventModifierFlags flags;
  for (const ModifierBits& bits : modifierBits) {
    if (carbonModifiers & bits.carbon) flags |= bits.flag;
  }
  return flags;
}

quint32 cocoaToCarbonModifiers(EventModifierFlags flags) {
  quint32 carbon = 0;
  for (const ModifierBits& bits : modifierBits) {
    if (flags.testFlag(bits.flag)) carbon |= bits.carbon;
  }
  return carbon;
}

Qt::KeyboardModifiers keyboardModifiers(EventModifierFlags flags) {
  Qt::KeyboardModifiers modifiers;
  for (const ModifierBits& bits : modifierBits) {
    if (flags.testFlag(bits.flag)) modifiers |= bits.qt;
  }
  return modifiers;
}

QString KeyCombo::description() const {
  QString text;
  const EventModifierFlags flags = modifiers();
  for (const ModifierBits& bits : modifierBits) {
    if (flags.testFlag(bits.flag)) text += QString::fromUtf16(bits.glyph);
  }
  // A code without a key still shows its modifiers, followed by "?".
  const std::optional<HotKeyChar> named = key();
  return text + (named ? rawValue(*named) : QStringLiteral("?"));
}

}  // namespace kelvo
