// The keysym of every key a stored combination can name, and the X
// modifiers of the stored modifier masks.
#include "core/hot_key_char.h"
#include "platform/hotkeys/key_symbol_table.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(HotKeySymbolsTest, EveryKeyButFunctionHasAKeysym) {
  for (const hot_key_char::KeyEntry& entry : hot_key_char::keys) {
    EXPECT_EQ(key_symbol_table::keysym(entry.carbonKeyCode).has_value(), entry.key != HotKeyChar::function)
        << entry.name;
  }
  // The codes without a key, and beyond the table.
  for (quint32 code : {10u, 52u, 66u, 68u, 70u, 77u, 93u, 94u, 95u, 102u, 104u, 108u, 110u, 112u, 127u, 4096u}) {
    EXPECT_EQ(key_symbol_table::keysym(code), std::nullopt) << code;
  }
  struct Case {
    HotKeyChar key;
    quint32 keysym;
  } cases[] = {
      {HotKeyChar::a, 'a'},           {HotKeyChar::one, '1'},          {HotKeyChar::six, '6'},
      {HotKeyChar::rightBracket, ']'}, {HotKeyChar::quote, '\''},      {HotKeyChar::grave, '`'},
      {HotKeyChar::period, '.'},      {HotKeyChar::space, ' '},        {HotKeyChar::return_, 0xff0d},
      {HotKeyChar::delete_, 0xff08},  {HotKeyChar::forwardDelete, 0xffff}, {HotKeyChar::escape, 0xff1b},
      {HotKeyChar::keypadEnter, 0xff8d}, {HotKeyChar::keypad8, 0xffb8}, {HotKeyChar::f1, 0xffbe},
      {HotKeyChar::f7, 0xffc4},       {HotKeyChar::f20, 0xffd1},       {HotKeyChar::upArrow, 0xff52},
      {HotKeyChar::pageDown, 0xff56}, {HotKeyChar::command, 0xffe3},   {HotKeyChar::control, 0xffeb},
      {HotKeyChar::rightOption, 0xffea}, {HotKeyChar::mute, 0x1008ff12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_symbol_table::keysym(hot_key_char::carbonKeyCode(c.key)), c.keysym) << rawValue(c.key).toStdString();
  }
}

TEST(HotKeySymbolsTest, ModifierMasks) {
  struct Case {
    quint32 carbon;
    quint16 x;
  } cases[] = {
      {0, 0},
      {256, 4},               // command: Control
      {512, 1},               // shift
      {2048, 8},              // option: Alt (Mod1)
      {4096, 64},             // control: Super (Mod4)
      {768, 5},
      {256 | 1024 | 128, 4},  // caps-lock and other bits are dropped
      {256 | 512 | 2048 | 4096, 77},
  };
  for (const Case& c : cases) EXPECT_EQ(key_symbol_table::xModifiers(c.carbon), c.x) << c.carbon;
  EXPECT_EQ(key_symbol_table::comparedModifiers(), 77);
}

}  // namespace
}  // namespace kelvo
