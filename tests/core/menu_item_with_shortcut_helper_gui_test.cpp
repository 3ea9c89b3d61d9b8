#include "core/menu_item_with_shortcut_helper.h"

#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>

namespace kelvo {
namespace {

// Answers from a map that the test fills directly, so writing initial shortcuts has nothing to do.
// An identifier that is not in the map yields nullopt, the case of a shortcut that was never set.
class StoredShortcuts : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    const auto found = combos.find(key);
    return found == combos.end() ? std::nullopt : std::optional<KeyCombo>(found->second);
  }
  void writeInitialShortcuts() override {}
  std::map<ShortcutKey, KeyCombo> combos;
};

TEST(MenuItemWithShortcutHelperTest, ItemsShowTheStoredShortcutAndCallTheirAction) {
  Container container;
  auto shortcuts = std::make_shared<StoredShortcuts>();
  shortcuts->combos.emplace(ShortcutKey::captureWindow, KeyCombo(19, 768));
  shortcuts->combos.emplace(ShortcutKey::recordWindow, KeyCombo(19, 2560));
  // The factory captures the shared pointer and returns that same object on each call, so the
  // helper sees the combinations placed in it above.
  container.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService, [shortcuts] { return shortcuts; });
  const MenuItemWithShortcutHelper helper(container);

  QMenu menu;
  int captured = 0;
  QAction* capture = helper.makeMenuItem(QStringLiteral("Capture Window"), &menu, [&captured] { ++captured; },
                                         ShortcutKey::captureWindow);
  // An empty callback is allowed; the item is still made and still gets its shortcut.
  QAction* record = helper.makeMenuItem(QStringLiteral("Record Window"), &menu, {}, ShortcutKey::recordWindow);
  QAction* previous =
      helper.makeMenuItem(QStringLiteral("Capture Previous Selection"), &menu, {}, ShortcutKey::capturePreviousArea);
  menu.addActions({capture, record, previous});

  EXPECT_EQ(capture->text(), QStringLiteral("Capture Window"));
  // Being the parent, the menu deletes the action along with itself.
  EXPECT_EQ(capture->parent(), &menu);
  // Code 19 is the key 2, and 768 is command plus shift, where Qt's ControlModifier stands for
  // command.
  EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_2));
  EXPECT_EQ(record->shortcut(), QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_2));
  // Nothing is stored for this identifier, so the item exists without a shortcut.
  EXPECT_TRUE(previous->shortcut().isEmpty());
  capture->trigger();
  EXPECT_EQ(captured, 1);
}

// Code 51, named delete, maps to Qt's Backspace, while 117 maps to Key_Delete. Keypad digits keep
// KeypadModifier, which tells them from the digits of the main row.
TEST(MenuItemWithShortcutHelperTest, KeySequencesOfStoredCombinations) {
  struct Case {
    quint32 code;
    quint32 modifiers;
    QKeySequence expected;
  } cases[] = {
      {18, 768, QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_1)},
      {47, 256, QKeySequence(Qt::ControlModifier | Qt::Key_Period)},
      {36, 0, QKeySequence(Qt::Key_Return)},
      {51, 4096, QKeySequence(Qt::MetaModifier | Qt::Key_Backspace)},
      {117, 0, QKeySequence(Qt::Key_Delete)},
      {50, 2048, QKeySequence(Qt::AltModifier | Qt::Key_QuoteLeft)},
      {83, 0, QKeySequence(Qt::KeypadModifier | Qt::Key_1)},
      {122, 512, QKeySequence(Qt::ShiftModifier | Qt::Key_F1)},
      {10, 256, QKeySequence(Qt::ControlModifier | Qt::Key_Question)},  // a code without a key shows "?"
      {55, 0, QKeySequence()},                                          // a modifier key alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuItemWithShortcutHelper::keySequence(KeyCombo(c.code, c.modifiers)), c.expected)
        << c.code << " " << c.expected.toString().toStdString();
  }
  EXPECT_TRUE(MenuItemWithShortcutHelper::keySequence(std::nullopt).isEmpty());
}

}  // namespace
}  // namespace kelvo
