// The editor's local shortcuts: the stored keys with their whole modifier
// set, the colour digits, later registrations winning, and the refill when
// the user changes a shortcut.
#include "core/hot_key_settings_service.h"
#include "core/shortcut_key.h"
#include "editor/annotations_hot_keys_manager.h"
#include "platform/notificationcenter/notification_center.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvo {
namespace {

// Feeds raw key codes and modifier masks to an AnnotationsHotKeysManager and reads from a
// recording delegate which editor action ran. The settings fake answers from a map of overrides
// and falls back to the program's default combos; SetUp has the manager register its keys from it.
// A test that changes the overrides then asks for a refill, either directly or through the default
// notification centre. The press() helper clears the record first, so its answer belongs to that
// one press.
constexpr quint32 cmd = 256;
constexpr quint32 shift = 512;
constexpr quint32 option = 2048;

// Carbon key codes.
constexpr quint32 keyA = 0, keyR = 15, keyZ = 6, keyW = 13, keyE = 14, keyY = 16;
constexpr quint32 key1 = 18, key5 = 23, key6 = 22, keyReturn = 36, keyEscape = 53;

struct Shortcuts final : HotKeySettingsService {
  // The value is optional in its own right: an entry holding nullopt is a shortcut with no key,
  // while a key absent from the map gets its default.
  std::map<ShortcutKey, std::optional<KeyCombo>> stored;
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    auto found = stored.find(key);
    return found != stored.end() ? found->second : shortcut_key::defaultKeyCombo(key);
  }
  void writeInitialShortcuts() override {}
};

struct Editor final : AnnotationsHotKeysManagerDelegate {
  QStringList calls;
  // Bounds the colour digits: key5 gives index 4, and key6 would be index 5, which is past the
  // end.
  int annotationColorsCount() const override { return 5; }
  void selectColorAtIndex(int index) override { calls << QStringLiteral("colour %1").arg(index); }
  void selectToolFromShortcut(AnnotationMode mode) override { calls << QStringLiteral("tool ") + QString(rawValue(mode)); }
  void undoFromShortcut() override { calls << "undo"; }
  void redoFromShortcut() override { calls << "redo"; }
  void deleteSelectedAnnotation() override { calls << "delete"; }
  void copyImageFromShortcut() override { calls << "copy"; }
  void closeWithoutSaving() override { calls << "close without saving"; }
  void closeFromShortcut(bool upload) override { calls << (upload ? "close and upload" : "close"); }
  void copyTextFromShortcut() override { calls << "copy text"; }
  void toggleEmailsRedaction() override { calls << "redact"; }
  void setupAnnotationMenu() override { calls << "menu"; }
};

class AnnotationsHotKeysManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.delegate = &editor;
    manager.registerHotKeys();
  }
  // What one press does.
  QString press(quint32 code, quint32 modifiers = 0) {
    editor.calls.clear();
    const bool matched = manager.handleKeyPress(code, modifiers);
    // Keeps the two answers in step: a press reported as matched must have recorded an action, and
    // an unmatched one none.
    EXPECT_EQ(matched, !editor.calls.isEmpty());
    return editor.calls.join(", ");
  }

  std::shared_ptr<Shortcuts> settings = std::make_shared<Shortcuts>();
  AnnotationsHotKeysManager manager{settings};
  Editor editor;
};

TEST_F(AnnotationsHotKeysManagerTest, DefaultShortcutsMatchTheirKeyWithTheWholeModifierSet) {
  struct Case {
    quint32 code;
    quint32 modifiers;
    QString action;
  };
  // Masks are compared whole: Command with Shift is 256 + 512 = 768, which still contains the
  // Command bit, yet must not run undo.
  const Case cases[] = {
      {keyA, 0, "tool arrow"},
      {keyR, 0, "tool rectangle"},
      {key1, 0, "colour 0"},
      {key5, 0, "colour 4"},
      {key6, 0, ""},                 // five colours only
      {key1, shift, ""},             // a digit with Shift picks nothing
      {keyZ, cmd, "undo"},
      {keyZ, cmd | shift, ""},       // not Command-Z with a modifier more
      {keyZ, 0, ""},
      {keyY, cmd, "redo"},
      {keyA, option, ""},
      {keyW, cmd, "close"},
      {keyReturn, 0, "close and upload"},
      {keyEscape, 0, "close without saving"},
      {keyE, 0, "redact"},
      {127, 0, ""},                  // no such key
  };
  for (const Case& c : cases) EXPECT_EQ(press(c.code, c.modifiers), c.action) << c.code << " " << c.modifiers;
}

TEST_F(AnnotationsHotKeysManagerTest, ALaterShortcutOnTheSameKeyWinsAndAMissingOneIsSkipped) {
  // A without modifiers is also the arrow tool's default, so two shortcuts now claim one key and
  // only the later registration may answer.
  settings->stored[ShortcutKey::obfuscateEmails] = KeyCombo(keyA, 0);
  settings->stored[ShortcutKey::undoAnnotation] = std::nullopt;
  settings->stored[ShortcutKey::redoAnnotation] = KeyCombo(keyZ, cmd | shift);
  manager.hotKeysSettingsWereUpdated();
  // This has to come before the first press(), which would clear the "menu" entry.
  EXPECT_EQ(editor.calls, QStringList{"menu"}) << "the menu shows the new keys";
  EXPECT_EQ(press(keyA), "redact");
  EXPECT_EQ(press(keyZ, cmd), "");
  EXPECT_EQ(press(keyZ, cmd | shift), "redo");
}

TEST_F(AnnotationsHotKeysManagerTest, TheSettingsNotificationRefillsEveryEditorsShortcuts) {
  settings->stored[ShortcutKey::annotationTypeArrow] = KeyCombo(keyA, shift);
  // No event loop runs between the post and the next press, so the refill must be done by the time
  // post returns.
  NotificationCenter::defaultCenter().post(notifications::hotKeysSettingsWereUpdated);
  EXPECT_EQ(press(keyA), "");
  EXPECT_EQ(press(keyA, shift), "tool arrow");
}

TEST_F(AnnotationsHotKeysManagerTest, NothingRunsOnceTheEditorIsGone) {
  manager.delegate = nullptr;
  // Called directly because press() also ties the return value to a recorded action; here only the
  // absence of calls matters.
  manager.handleKeyPress(keyA, 0);
  EXPECT_TRUE(editor.calls.isEmpty());
}

}  // namespace
}  // namespace kelvo
