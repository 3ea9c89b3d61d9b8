/*
 * Translates between keys, their key codes and their names, based on the `keys` table. The reverse
 * index from code to table position is built at compile time, and the static_assert proves the
 * table's order, which lets carbonKeyCode() use the enum value as an index without a search.
 */
#include "core/hot_key_char.h"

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
    // Catches shared codes: if keys 3 and 8 had the same one, its slot would hold 8 and the check
    // would fail at 3.
    if (keys[i].carbonKeyCode > highestCode || keyIndexByCode[keys[i].carbonKeyCode] != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(everyKeyInItsPlace(), "each key once, in declaration order, with a code of its own");

}  // namespace

std::optional<HotKeyChar> fromCarbonKeyCode(quint32 code) {
  // The range test must come first, since it guards the array access after it.
  if (code > highestCode || keyIndexByCode[code] < 0) return std::nullopt;
  return keys[static_cast<std::size_t>(keyIndexByCode[code])].key;
}

quint32 carbonKeyCode(HotKeyChar key) { return keys[static_cast<std::size_t>(key)].carbonKeyCode; }

std::optional<HotKeyChar> fromName(const QString& name) {
  using K = HotKeyChar;
  // The names besides the raw value: the case names that differ from it, and
  // the characters of the keys named by words.
  struct OtherName {
    K key;
    const char* name;
  };
  static const OtherName otherNames[] = {
      {K::one, "one"},     {K::two, "two"},         {K::three, "three"},   {K::four, "four"},
      {K::five, "five"},   {K::six, "six"},         {K::seven, "seven"},   {K::eight, "eight"},
      {K::nine, "nine"},   {K::zero, "zero"},       {K::equal, "equal"},   {K::minus, "minus"},
      {K::comma, "comma"}, {K::slash, "slash"},     {K::period, "period"}, {K::quote, "\""},
      {K::semicolon, ";"}, {K::backslash, "\\"},    {K::return_, "\r"},    {K::tab, "\t"},
      {K::space, " "},
  };
  // Entries of `otherNames` are compared as written, so they must be in lower case to match.
  const QString lowered = name.toLower();
  for (const KeyEntry& entry : keys) {
    if (lowered == QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size())).toLower()) return entry.key;
  }
  for (const OtherName& other : otherNames) {
    if (lowered == QLatin1String(other.name)) return other.key;
  }
  return std::nullopt;
}

}  // namespace kelvo::hot_key_char
