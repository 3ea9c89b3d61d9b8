/*
 * Checks how the two numbers of a key combination, a Carbon key code and a Carbon modifier mask,
 * become a key, a description and the modifier flags of Cocoa and Qt. The key table is tested in
 * both directions, and its gaps are listed so that a code without a key cannot gain one unnoticed.
 * A last test pins the raw names of the shortcut identifiers.
 */
#include "core/key_combo.h"

#include "core/shortcut_key.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvo {
namespace {

// The glyph order is fixed whatever the bits' numeric order: 256, 2048, 4096 and 512 together give
// ⌘⌥⌃⇧ before the key name.
TEST(KeyComboTest, DescriptionIsGlyphsInFixedOrderThenTheKeyName) {
  struct Case {
    quint32 code;
    quint32 modifiers;
    const char* description;
  } cases[] = {
      {18, 768, "⌘⇧1"},
      {19, 2560, "⌥⇧2"},
      {47, 256, "⌘."},
      {36, 0, "return"},
      {10, 256, "⌘?"},    // a code without a key
      {127, 0, "?"},      // above the table
      {0, 256 | 2048 | 4096 | 512, "⌘⌥⌃⇧a"},
      {8, 256 | 1024, "⌘c"},  // caps lock and other bits are ignored
      {30, 4096, "⌃rightBracket"},
      {51, 0, "delete"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCombo(c.code, c.modifiers).description(), QString::fromUtf8(c.description)) << c.code;
  }
}

TEST(KeyComboTest, ModifierConversions) {
  // 768 is command 256 plus shift 512. The additional 1024 disappears from modifiers() but stays
  // in carbonModifiers, which therefore reads 1792.
  const KeyCombo combo(18, 768 | 1024);
  EXPECT_EQ(combo.key(), HotKeyChar::one);
  EXPECT_EQ(combo.modifiers(), EventModifierFlag::command | EventModifierFlag::shift);
  EXPECT_EQ(combo.carbonModifiers, 1792u);
  // Control is 4096 and option 2048, which add up to 6144.
  EXPECT_EQ(cocoaToCarbonModifiers(EventModifierFlag::control | EventModifierFlag::option), 6144u);
  EXPECT_EQ(carbonToCocoaModifiers(4096), EventModifierFlags(EventModifierFlag::control));
  // Command maps to Qt's ControlModifier and control to MetaModifier, so the names cross over.
  EXPECT_EQ(keyboardModifiers(EventModifierFlag::command | EventModifierFlag::control | EventModifierFlag::option |
                              EventModifierFlag::shift),
            Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(KeyCombo(18, 768), KeyCombo(18, 768));
  EXPECT_NE(KeyCombo(18, 768), KeyCombo(18, 256));
}

TEST(HotKeyCharTest, CodesAndNames) {
  struct Case {
    quint32 code;
    HotKeyChar key;
    const char* name;
  } cases[] = {
      {0, HotKeyChar::a, "a"},           {11, HotKeyChar::b, "b"},
      {18, HotKeyChar::one, "1"},        {29, HotKeyChar::zero, "0"},
      {24, HotKeyChar::equal, "="},      {27, HotKeyChar::minus, "-"},
      {43, HotKeyChar::comma, ","},      {44, HotKeyChar::slash, "/"},
      {47, HotKeyChar::period, "."},     {30, HotKeyChar::rightBracket, "rightBracket"},
      {36, HotKeyChar::return_, "return"}, {48, HotKeyChar::tab, "tab"},
      {49, HotKeyChar::space, "space"},  {50, HotKeyChar::grave, "grave"},
      {51, HotKeyChar::delete_, "delete"}, {53, HotKeyChar::escape, "escape"},
      {54, HotKeyChar::rightCommand, "rightCommand"}, {55, HotKeyChar::command, "command"},
      {63, HotKeyChar::function, "function"}, {64, HotKeyChar::f17, "f17"},
      {65, HotKeyChar::keypadDecimal, "keypadDecimal"}, {92, HotKeyChar::keypad9, "keypad9"},
      {114, HotKeyChar::help, "help"},   {126, HotKeyChar::upArrow, "upArrow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hot_key_char::fromCarbonKeyCode(c.code), c.key) << c.code;
    EXPECT_EQ(hot_key_char::carbonKeyCode(c.key), c.code) << c.name;
    EXPECT_EQ(rawValue(c.key), QString::fromUtf8(c.name)) << c.code;
  }
  // The codes from 0 to 126 without a key, and everything above.
  const std::set<quint32> withoutKey{10, 52, 66, 68, 70, 77, 93, 94, 95, 102, 104, 108, 110, 112};
  // The loop runs past 126 to cover the upper edge of the table as well.
  for (quint32 code = 0; code <= 130; ++code) {
    EXPECT_EQ(hot_key_char::fromCarbonKeyCode(code).has_value(), code <= 126 && !withoutKey.count(code)) << code;
  }
  // The 127 codes from 0 to 126 less the 14 gaps leave 113 keys, so each key has exactly one code.
  EXPECT_EQ(allCases<HotKeyChar>().size(), 113u);
}

// Raw values are matched with their case, so a capital S is enough to find nothing.
TEST(ShortcutKeyTest, RawValuesAreTheCaseNames) {
  EXPECT_EQ(rawValue(ShortcutKey::selectShortcut), QStringLiteral("selectShortcut"));
  EXPECT_EQ(fromRawValue<ShortcutKey>(QStringLiteral("takeFullScreenScreenshot")), ShortcutKey::takeFullScreenScreenshot);
  EXPECT_EQ(fromRawValue<ShortcutKey>(QStringLiteral("SelectShortcut")), std::nullopt);
}

}  // namespace
}  // namespace kelvo
