#pragma once

#include <QtGlobal>

#include <optional>

namespace kelvo::key_symbol_table {

// The X keysym of the key with this Carbon virtual key code, on a US layout:
// letters, digits and punctuation by the character they type unshifted,
// the other keys by their X names. The modifier keys follow the modifier
// mapping (command is Control, option is Alt, control is Super). None for the
// codes without a key, for the function key, and above 126.
std::optional<quint32> keysym(quint32 carbonKeyCode);

// X modifier masks of a Carbon modifier mask: cmdKey 256 is Control,
// controlKey 4096 is Super (Mod4), optionKey 2048 is Alt (Mod1), shiftKey
// 512 is Shift. Other bits are dropped.
quint16 xModifiers(quint32 carbonModifiers);

// The masks xModifiers() can produce: the ones compared in key events.
quint16 comparedModifiers();

}  // namespace kelvo::key_symbol_table
