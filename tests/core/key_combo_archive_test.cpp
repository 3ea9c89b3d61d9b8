// Key names, modifier glyphs and the stored forms of a key combination.
#include "core/key_combo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The lookup takes a key's raw name, its spelled-out word or its character, and ignores the case
// of letters: "1" and "ONE" both give the key one. Nothing is trimmed, so "one " with a trailing
// space finds nothing.
TEST(HotKeyCharNameTest, LenientLookupAcceptsNamesWordsAndCharacters) {
  struct Case {
    const char* name;
    std::optional<HotKeyChar> key;
  } cases[] = {
      {"1", HotKeyChar::one},
      {"ONE", HotKeyChar::one},
      {"nine", HotKeyChar::nine},
      {"Zero", HotKeyChar::zero},
      {"=", HotKeyChar::equal},
      {"equal", HotKeyChar::equal},
      {"-", HotKeyChar::minus},
      {"MINUS", HotKeyChar::minus},
      {"\"", HotKeyChar::quote},
      {"quote", HotKeyChar::quote},
      {";", HotKeyChar::semicolon},
      {"\\", HotKeyChar::backslash},
      {",", HotKeyChar::comma},
      {"/", HotKeyChar::slash},
      {".", HotKeyChar::period},
      {"period", HotKeyChar::period},
      {"\r", HotKeyChar::return_},
      {"RETURN", HotKeyChar::return_},
      {"\t", HotKeyChar::tab},
      {" ", HotKeyChar::space},
      {"Space", HotKeyChar::space},
      {"rightBracket", HotKeyChar::rightBracket},
      {"RIGHTBRACKET", HotKeyChar::rightBracket},
      {"leftbracket", HotKeyChar::leftBracket},
      {"CapsLock", HotKeyChar::capsLock},
      {"A", HotKeyChar::a},
      {"keypad7", HotKeyChar::keypad7},
      {"F12", HotKeyChar::f12},
      // Named by their words only, and nonsense.
      {"]", std::nullopt},
      {"[", std::nullopt},
      {"'", std::nullopt},
      {"`", std::nullopt},
      {"", std::nullopt},
      {"one ", std::nullopt},
      {"return_", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hot_key_char::fromName(QString::fromUtf8(c.name)), c.key) << '"' << c.name << '"';
  }
  // Creation from a raw value stays exact.
  EXPECT_EQ(fromRawValue<HotKeyChar>(QStringLiteral("rightBracket")), HotKeyChar::rightBracket);
  // The exact route is case-sensitive and knows no alternative words. The raw value of the key one
  // is "1", so "one" is refused here although the lenient lookup accepts it.
  EXPECT_EQ(fromRawValue<HotKeyChar>(QStringLiteral("rightbracket")), std::nullopt);
  EXPECT_EQ(fromRawValue<HotKeyChar>(QStringLiteral("one")), std::nullopt);
}

// The raw values run from 0 for cmd to 3 for shift, and the numbers just outside, -1 and 4, give
// no modifier.
TEST(ShortcutModifierTest, RawValuesGlyphsAndOrder) {
  EXPECT_EQ(fromRawValue<ShortcutModifier>(0), ShortcutModifier::cmd);
  EXPECT_EQ(fromRawValue<ShortcutModifier>(3), ShortcutModifier::shift);
  EXPECT_EQ(fromRawValue<ShortcutModifier>(4), std::nullopt);
  EXPECT_EQ(fromRawValue<ShortcutModifier>(-1), std::nullopt);
  EXPECT_LT(ShortcutModifier::cmd, ShortcutModifier::shift);
  EXPECT_EQ(shortcut_modifier::glyph(ShortcutModifier::cmd), QString::fromUtf8("\u2318"));
  EXPECT_EQ(shortcut_modifier::glyph(ShortcutModifier::option), QString::fromUtf8("\u2325"));
  EXPECT_EQ(shortcut_modifier::glyph(ShortcutModifier::ctrl), QString::fromUtf8("\u2303"));
  EXPECT_EQ(shortcut_modifier::glyph(ShortcutModifier::shift), QString::fromUtf8("\u21E7"));
  // The flags are combined in another order than the expected list, which shows that the result
  // follows the fixed order cmd, option, ctrl, shift.
  const auto every = EventModifierFlag::shift | EventModifierFlag::control | EventModifierFlag::option |
                     EventModifierFlag::command;
  EXPECT_EQ(shortcut_modifier::orderedModifiers(every),
            (std::vector<ShortcutModifier>{ShortcutModifier::cmd, ShortcutModifier::option, ShortcutModifier::ctrl,
                                           ShortcutModifier::shift}));
  EXPECT_TRUE(shortcut_modifier::orderedModifiers({}).empty());
}

TEST(KeyComboFormsTest, KeyAndFlagsAndDescription) {
  // Control plus a flag the mask cannot hold.
  const KeyCombo space(HotKeyChar::space, EventModifierFlag::control | EventModifierFlags::fromInt(1u << 23));
  // Only the control bit, 4096, survives the conversion; the additional flag is dropped without
  // disturbing the key or the known modifier.
  EXPECT_EQ(space.carbonKeyCode, 49u);
  EXPECT_EQ(space.carbonModifiers, 4096u);

  // Code 0 is a real key, a, so this start value is a valid combination and both setters have to
  // replace their number.
  KeyCombo combo(0, 0);
  combo.setKey(HotKeyChar::one);
  combo.setModifiers(EventModifierFlag::command | EventModifierFlag::shift);
  // Key one has code 18, and command 256 plus shift 512 makes 768.
  EXPECT_EQ(combo, KeyCombo(18, 768));
  EXPECT_EQ(combo.description(), QString::fromUtf8("\u2318\u21E71"));
  // 2560 is option 2048 plus shift 512, so two glyphs come before the key name.
  EXPECT_EQ(KeyCombo(19, 2560).description(), QString::fromUtf8("\u2325\u21E72"));
  EXPECT_EQ(KeyCombo(47, 256).description(), QString::fromUtf8("\u2318."));
  EXPECT_EQ(KeyCombo(36, 0).description(), QStringLiteral("return"));
  // Code 10 has no key, and a question mark takes the place of its name while the modifier glyph
  // stays.
  EXPECT_EQ(KeyCombo(10, 256).description(), QString::fromUtf8("\u2318?"));
}

// The archive must store the numbers as they are, even where they mean nothing as keys or
// modifiers: the samples include the largest 32-bit value, a code without a key and a lone top
// bit. Bit 1024, which the description leaves out, has to survive as well.
TEST(KeyComboFormsTest, ArchiveKeepsBothNumbersBitForBit) {
  for (const KeyCombo& combo : {KeyCombo(18, 768), KeyCombo(0, 0), KeyCombo(126, 256 | 1024),
                                KeyCombo(4294967295u, 4294967295u), KeyCombo(10, 1u << 31)}) {
    const QByteArray data = combo.archived();
    const QJsonObject archive = QJsonDocument::fromJson(data).object();
    // Comparing the whole key list also catches a field added to the archive. QJsonObject returns
    // its keys sorted, so the order in which they were inserted does not matter.
    EXPECT_EQ(archive.keys(), (QStringList{QStringLiteral("carbonKeyCode"), QStringLiteral("carbonModifiers")}));
    // fromArchive() returns an optional, so a failed decoding compares unequal to the combination
    // and fails here too.
    EXPECT_EQ(KeyCombo::fromArchive(data), combo) << data.constData();
  }
}

// Both fields must be present and be whole JSON numbers from 0 to 4294967295. 4294967296 is one
// too many, and it must be refused instead of wrapping round to 0. Strings and booleans are not
// converted.
TEST(KeyComboFormsTest, BadArchivesDecodeToNothing) {
  const char* archives[] = {
      R"({"carbonKeyCode":18})",
      R"({"carbonModifiers":768})",
      R"({"carbonKeyCode":18,"carbonModifiers":-1})",
      R"({"carbonKeyCode":18,"carbonModifiers":4294967296})",
      R"({"carbonKeyCode":18.5,"carbonModifiers":768})",
      R"({"carbonKeyCode":"18","carbonModifiers":768})",
      R"({"carbonKeyCode":true,"carbonModifiers":768})",
      R"([18,768])",
      "not an archive",
      "",
  };
  for (const char* archive : archives) {
    // A fresh string for each archive keeps the message of an earlier failure from satisfying the
    // check below.
    QString error;
    EXPECT_EQ(KeyCombo::fromArchive(QByteArray(archive), &error), std::nullopt) << archive;
    EXPECT_FALSE(error.isEmpty()) << archive;
  }
}

// The dictionary form uses the keys keyCode and modifiers, unlike the archive with its
// carbonKeyCode and carbonModifiers, so the two forms are not interchangeable.
TEST(KeyComboFormsTest, DictionaryRoundTripAndRangeChecks) {
  const QVariantMap dictionary = KeyCombo(19, 2560).dictionary();
  // A signed 64-bit integer holds the full unsigned 32-bit range; a plain int could not carry
  // 4294967295.
  EXPECT_EQ(dictionary.value(QStringLiteral("keyCode")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(dictionary.value(QStringLiteral("modifiers")).toLongLong(), 2560);
  EXPECT_EQ(KeyCombo::fromDictionary(dictionary), KeyCombo(19, 2560));
  // Integer types may be mixed when reading: the code arrives as a qint64 and the modifiers as an
  // int.
  EXPECT_EQ(KeyCombo::fromDictionary({{QStringLiteral("keyCode"), qint64(4294967295)},
                                      {QStringLiteral("modifiers"), 0}}),
            KeyCombo(4294967295u, 0));

  // The type of the variant counts as well as its value: 18.0 is whole but a double, and "18" is a
  // string, so both are refused.
  const QVariantMap bad[] = {
      {{QStringLiteral("keyCode"), 18}},
      {{QStringLiteral("modifiers"), 768}},
      {{QStringLiteral("keyCode"), 18}, {QStringLiteral("modifiers"), qint64(4294967296)}},
      {{QStringLiteral("keyCode"), -1}, {QStringLiteral("modifiers"), 768}},
      {{QStringLiteral("keyCode"), QStringLiteral("18")}, {QStringLiteral("modifiers"), 768}},
      {{QStringLiteral("keyCode"), 18.0}, {QStringLiteral("modifiers"), 768}},
  };
  // The size printed on failure separates the entries with a missing key, which have size 1, from
  // those with a bad value, which have size 2.
  for (const QVariantMap& dictionary : bad) EXPECT_EQ(KeyCombo::fromDictionary(dictionary), std::nullopt) << dictionary.size();
}

}  // namespace
}  // namespace kelvo
