/*
 * Maps key codes to keys and back without searching: the reverse table is built from keys at
 * compile time, and the static_assert stops the build if the two disagree.
 */
#include "app/hot_key_char.h"

namespace kelvo::hot_key_char {
namespace {

constexpr quint32 highestCode = 126;

// Indexed by key code; -1 where the code has no key.
constexpr auto keyIndexByCode = [] {
  std::array<int, highestCode + 1> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < keys.size(); ++i) table[keys[i].carbonKeyCode] = static_cast<int>(i);
  return table;
}();

constexpr bool everyKeyInItsPlace() {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (static_cast<std::size_t>(keys[i].key) != i) return false;
    // With a code used twice, the later key overwrites the table entry, so the earlier key fails
    // this check.
    if (keys[i].carbonKeyCode > highestCode || keyIndexByCode[keys[i].carbonKeyCode] != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(everyKeyInItsPlace(), "each key once, in declaration order, with a code of its own");

}  // namespace

// The range test must come first, since a code above 126 would read past the table.
std::optional<HotKeyChar> fromCarbonKeyCode(quint32 code) {
  if (code > highestCode || keyIndexByCode[code] < 0) return std::nullopt;
  return keys[static_cast<std::size_t>(keyIndexByCode[code])].key;
}

quint32 carbonKeyCode(HotKeyChar key) { return keys[static_cast<std::size_t>(key)].carbonKeyCode; }

}  // namespace kelvo::hot_key_char
