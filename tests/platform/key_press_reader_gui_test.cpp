// Key presses of the test desktop's keyboard read into the stored form by
// their X keycodes: the unshifted key whatever Shift types, the keypad's
// digits, and modifier keys alone refused.
#include "platform/hotkeys/hot_key_grabber.h"
#include "platform/hotkeys/key_press_reader.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>

namespace kelvo {
namespace {

class KeyPressReaderX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  }

  // A press of the key with this Carbon code as X delivers it.
  static QKeyEvent press(quint32 carbonCode, int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0) {
    const std::optional<quint8> keycode = HotKeyGrabber::shared().keycode(carbonCode);
    EXPECT_TRUE(keycode) << "no keycode for " << carbonCode;
    return QKeyEvent(QEvent::KeyPress, qtKey, modifiers, keycode.value_or(0), 0, nativeModifiers);
  }
};

TEST_F(KeyPressReaderX11Test, TheKeyIsTheUnshiftedOneOfItsKeycode) {
  struct Case {
    const char* what;
    quint32 carbonCode;
    int qtKey;  // what Qt makes of the press: the shifted or Num Lock symbol
    Qt::KeyboardModifiers modifiers;
    quint32 expectedModifiers;
  };
  const Case cases[] = {
      {"control-shift-1 types !", 18, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 768},
      {"alt-j", 38, Qt::Key_J, Qt::AltModifier, 2048},
      {"super-f5", 96, Qt::Key_F5, Qt::MetaModifier, 4096},
      {"keypad 1 with Num Lock", 83, Qt::Key_1, Qt::KeypadModifier, 0},
      {"keypad 7 without Num Lock", 89, Qt::Key_Home, Qt::KeypadModifier, 0},
      {"escape", 53, Qt::Key_Escape, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<StoredKeyPress> read = key_press_reader::read(press(c.carbonCode, c.qtKey, c.modifiers));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->carbonKeyCode, c.carbonCode);
    EXPECT_EQ(read->carbonModifiers, c.expectedModifiers);
  }
}

TEST_F(KeyPressReaderX11Test, ModifierKeysAloneAreNoKeys) {
  // Control_L is the command key's keysym here, Shift_L shift's.
  for (quint32 carbonCode : {55u, 56u, 58u, 59u}) {
    EXPECT_FALSE(key_press_reader::read(press(carbonCode, Qt::Key_Control, Qt::ControlModifier))) << carbonCode;
  }
}

}  // namespace
}  // namespace kelvo
