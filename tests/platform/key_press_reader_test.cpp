// Key presses read into the stored form: keysyms back to Carbon key codes,
// Qt's modifiers to Carbon bits, and modifier keys alone refused.
#include "platform/hotkeys/key_press_reader.h"
#include "platform/hotkeys/key_symbol_table.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace kelvo {
namespace {

// Goes from code to keysym and back. This holds only while no two codes share a keysym, because
// the way back can return just one of them.
TEST(KeyPressReaderTest, EveryKeyOfTheTableReadsBackAsItsCode) {
  int keys = 0;
  for (quint32 code = 0; code <= 126; ++code) {
    const std::optional<quint32> keysym = key_symbol_table::keysym(code);
    if (!keysym) continue;
    ++keys;
    EXPECT_EQ(key_press_reader::carbonKeyCode(*keysym), code) << "code " << code;
  }
  // Codes without a keysym are skipped above, so an empty table would pass the loop without
  // checking anything.
  EXPECT_GT(keys, 100);
}

TEST(KeyPressReaderTest, KeysymsAndModifiers) {
  struct Case {
    const char* what;
    quint32 keysym;
    // Optional because 0 is a real code, that of the A key, and can't stand for "no key".
    std::optional<quint32> code;
  };
  // Both cases of a letter give one code, but '!' gives none: a shifted symbol isn't mapped back
  // to the 1 key.
  const Case cases[] = {
      {"a", 'a', 0},           {"A as a", 'A', 0},          {"1", '1', 18},     {"3", '3', 20},
      {"escape", 0xff1b, 53},  {"F1", 0xffbe, 122},         {"!", '!', std::nullopt},
      {"unknown", 0x12345, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(key_press_reader::carbonKeyCode(c.keysym), c.code) << c.what;

  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::ControlModifier), 256u);
  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::ShiftModifier), 512u);
  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::AltModifier), 2048u);
  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::MetaModifier), 4096u);
  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::KeypadModifier), 0u) << "not a modifier of a combination";
  // Bits add up: 256 for Control and 512 for Shift make 768.
  EXPECT_EQ(key_press_reader::carbonModifiers(Qt::ControlModifier | Qt::ShiftModifier), 768u);

  // Some of these, such as 0xffe3 and 0xffeb, also have codes in the table, so finding a code
  // doesn't show that a key can stand alone.
  for (quint32 modifier : {0xffe1u, 0xffe3u, 0xffe5u, 0xffe9u, 0xffebu, 0xff7fu, 0xfe03u}) {
    EXPECT_TRUE(key_press_reader::isModifierKeysym(modifier)) << std::hex << modifier;
  }
  EXPECT_FALSE(key_press_reader::isModifierKeysym('a'));
  EXPECT_FALSE(key_press_reader::isModifierKeysym(0xff1b));
}

TEST(KeyPressReaderTest, EventsWithoutAnXKeycodeAreReadFromQtsKey) {
  // This constructor sets no native scan code, so the key can come only from Qt::Key_7, which maps
  // to code 26.
  const QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
  const std::optional<StoredKeyPress> press = key_press_reader::read(seven);
  ASSERT_TRUE(press);
  EXPECT_EQ(press->carbonKeyCode, 26u);
  EXPECT_EQ(press->carbonModifiers, 768u);
  const QKeyEvent letter(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier);
  ASSERT_TRUE(key_press_reader::read(letter));
  EXPECT_EQ(key_press_reader::read(letter)->carbonKeyCode, 38u);
  EXPECT_FALSE(key_press_reader::read(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier)));
  // No modifier is set here, so the refusal has to come from the key itself.
  EXPECT_FALSE(key_press_reader::read(QKeyEvent(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier)));
}

}  // namespace
}  // namespace kelvo
