// The shortcut actions and their store: defaults, one-time flags, stored
// values that cannot be read, and the texts that show a shortcut.
#include "hotkeys/hot_key_settings.h"

#include "platform/crashreports/crash_reporter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

// One expected action. The raw value is also the key its shortcut is stored under in the defaults,
// and an empty byDefault means that nothing is stored for it at first.
struct ActionRow {
  const char* rawValue;
  const char* titleKey;  // null: a fixed title
  std::optional<KeyCombo> byDefault;
};

// The actions in their declared order.
const ActionRow actionRows[] = {
      {"selectShortcut", "hotkey_title_select_screen_area", KeyCombo(18, 768)},
      {"toggleMenuBar", "hotkey_title_toggle_menu_popover", std::nullopt},
      {"makeScreencast", "hotkey_title_make_screencapture", KeyCombo(36, 0)},
      {"copyToPasteboard", "hotkey_title_copy_to_pasteboard", KeyCombo(8, 256)},
      {"pinWindow", "hotkey_title_pin_window", KeyCombo(48, 0)},
      {"captureWindow", "hotkey_title_capture_window", KeyCombo(19, 768)},
      {"recordWindow", "hotkey_title_record_window", KeyCombo(19, 2560)},
      {"capturePreviousArea", "hotkey_capture_previous_selection", std::nullopt},
      {"selectScreenArea", nullptr, KeyCombo(22, 768)},
      {"editHoveredItem", "hotkey_menubar_edit_hovered", KeyCombo(14, 0)},
      {"copyHoveredItem", "hotkey_menubar_copy_hovered", KeyCombo(8, 0)},
      {"deleteHoveredItem", "hotkey_menubar_delete_hovered", KeyCombo(2, 0)},
      {"selectHoveredItem", "hotkey_menubar_select_hovered", KeyCombo(49, 0)},
      {"selectAllVisibleItems", "hotkey_menubar_select_allvisibleItems", KeyCombo(0, 256)},
      {"deleteSelectedItems", "hotkey_menubar_delete_selectedItems", KeyCombo(2, 256)},
      {"pasteFromPasteboardToItems", "hotkey_menubar_paste_from_clipboard", KeyCombo(9, 256)},
      {"closeImageEditorWindow", "hotkey_title_close_and_save", KeyCombo(13, 256)},
      {"closeImageEditorWindowAndSave", "hotkey_title_close_start_upload", KeyCombo(36, 0)},
      {"closeImageEditorWindowWithoutSaving", "hotkey_title_close_window", KeyCombo(53, 0)},
      {"copyText", "hotkey_copy_text", KeyCombo(17, 256)},
      {"obfuscateEmails", "obfuscate_emails_hotkey", KeyCombo(14, 0)},
      {"screenshotMode", "hotkey_screenshot_mode", KeyCombo(1, 0)},
      {"screencastMode", "hotkey_screencast_mode", KeyCombo(9, 0)},
      {"gifMode", "hotkey_git_mode", KeyCombo(5, 0)},
      {"webcamToggle", "hotkey_toggle_webcam", KeyCombo(13, 0)},
      {"microphoneToggle", "hotkey_toggle_microphone", KeyCombo(46, 0)},
      {"stopScreencast", "hotkey_stop_screencast", KeyCombo(47, 256)},
      {"stopScreencastAndTrim", "hotkey_stop_trim_screencast", KeyCombo(47, 768)},
      {"pauseScreencast", "hotkey_pause_screencast", KeyCombo(35, 256)},
      {"takeFullScreenScreenshot", "hotkey_full_screen_screenshot", std::nullopt},
      {"deleteAnnotation", "hotkey_delete_annotation", KeyCombo(51, 0)},
      {"undoAnnotation", "hotkey_undo_annotation", KeyCombo(6, 256)},
      {"redoAnnotation", "hotkey_redo_annotation", KeyCombo(16, 256)},
      {"annotationTypeArrow", "hotkey_annotation_arrow", KeyCombo(0, 0)},
      {"annotationTypeRectangle", "hotkey_annotation_rectangle", KeyCombo(15, 0)},
      {"annotationTypePen", "hotkey_annotation_pen", KeyCombo(35, 0)},
      {"annotationTypeText", "hotkey_annotation_text", KeyCombo(17, 0)},
      {"annotationTypeObfuscate", "hotkey_annotation_obfuscate", KeyCombo(31, 0)},
      {"annotationTypeHightlight", "hotkey_annotation_highlight", KeyCombo(4, 0)},
      {"annotationTypeNumber", "hotkey_annotation_number", KeyCombo(45, 0)},
};

// The list counts from zero and the flags from one: flag 3 in the tests below is flagKeys[2].
const QStringList flagKeys{
    QStringLiteral("HotKeySettings.initialShortcutsWritten"),   QStringLiteral("HotKeySettings.initialShortcutsWritten_2"),
    QStringLiteral("HotKeySettings.initialShortcutsWritten_3"), QStringLiteral("HotKeySettings.initialShortcutsWritten_4"),
    QStringLiteral("HotKeySettings.initialShortcutsWritten_5"),
};

// Runs the settings over a defaults file in a temporary folder and watches the two places where an
// unreadable shortcut is reported: the log, through a sink that keeps matching lines, and the
// crash reporter's file of non-fatal errors. Initial shortcuts are not written here, so each test
// chooses what the store holds before it calls writeInitialShortcuts().
class HotKeySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    defaults_ = std::make_unique<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_unique<HotKeySettings>(*defaults_);
    CrashReporter::configure(folder_.filePath(QStringLiteral("reports")));
    // Other log lines are left out, so a test can count decoding errors exactly, whatever else is
    // logged.
    Log::setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::error && line.startsWith(QStringLiteral("Error decoding shortcut: "))) {
        decodingLines_ << line;
      }
    });
  }
  // The sink and the reporter's configuration are shared by the whole program. The sink also
  // refers to this fixture, so it has to go before the fixture does.
  void TearDown() override {
    Log::setSink(nullptr);
    CrashReporter::reset();
  }
  // Each error takes one line, so counting line ends counts errors. Before the first error the
  // file may not exist, which counts as 0.
  int recordedErrors() const {
    QFile file(folder_.filePath(QStringLiteral("reports/non_fatal_errors.jsonl")));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count('\n'));
  }

  // Declared first so that it is destroyed last, after the defaults whose file lies in it.
  QTemporaryDir folder_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<HotKeySettings> settings_;
  QStringList decodingLines_;
};

TEST_F(HotKeySettingsTest, ActionsTitlesAndDefaults) {
  const std::vector<ShortcutKey> all = allCases<ShortcutKey>();
  // Must stop the test on a mismatch, because the loop uses the enum's index to read the table. It
  // also makes a new action fail here until it has a row.
  ASSERT_EQ(all.size(), std::size(actionRows));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ActionRow& row = actionRows[i];
    // Compared by position, so a change in the declared order fails as well as a changed name.
    EXPECT_EQ(rawValue(all[i]), QLatin1String(row.rawValue)) << i;
    EXPECT_EQ(fromRawValue<ShortcutKey>(QLatin1String(row.rawValue)), all[i]) << row.rawValue;
    EXPECT_EQ(shortcut_key::defaultKeyCombo(all[i]), row.byDefault) << row.rawValue;
    if (row.titleKey) {
      // Without a loaded translation the lookup answers its key.
      EXPECT_EQ(shortcut_key::title(all[i]), qtTrId(row.titleKey)) << row.rawValue;
    }
  }
  // The one row with a null title key, skipped in the loop, has its fixed text checked here.
  EXPECT_EQ(shortcut_key::title(ShortcutKey::selectScreenArea), QStringLiteral("Present screen selection area"));
  // The raw value is spelled "annotationTypeHightlight", and the usual spelling is not accepted in
  // its place. As raw values are store keys, respelling one would cut off the shortcuts saved
  // under it.
  EXPECT_EQ(fromRawValue<ShortcutKey>(QStringLiteral("annotationTypeHighlight")), std::nullopt);
}

TEST_F(HotKeySettingsTest, FreshStoreGetsEveryDefaultAndAllFlags) {
  settings_->writeInitialShortcuts();
  for (const ActionRow& row : actionRows) {
    const ShortcutKey key = *fromRawValue<ShortcutKey>(QLatin1String(row.rawValue));
    // For the three actions without a default both sides are empty.
    EXPECT_EQ(settings_->shortcut(key), row.byDefault) << row.rawValue;
    // An action without a default must leave no entry at all, not an empty one.
    EXPECT_EQ(defaults_->contains(QLatin1String(row.rawValue)), row.byDefault.has_value()) << row.rawValue;
  }
  for (const QString& flag : flagKeys) EXPECT_EQ(defaults_->boolForKey(flag), true) << flag.toStdString();

  // A shortcut the user removed stays removed.
  settings_->setShortcut(std::nullopt, ShortcutKey::selectShortcut);
  settings_->writeInitialShortcuts();
  EXPECT_EQ(settings_->shortcut(ShortcutKey::selectShortcut), std::nullopt);
  EXPECT_FALSE(defaults_->contains(QStringLiteral("selectShortcut")));
}

// Each flag covers its own group of actions and is looked at separately. With flags 1 and 2 set
// beforehand, the write fills in the groups of flags 3, 4 and 5 and leaves the earlier ones as
// they are.
TEST_F(HotKeySettingsTest, OlderStoreGainsOnlyTheLaterFlagsActions) {
  defaults_->setBool(flagKeys[0], true);
  defaults_->setBool(flagKeys[1], true);
  // Differs from the default KeyCombo(18, 768), so an overwrite would show.
  settings_->setShortcut(KeyCombo(1, 256), ShortcutKey::selectShortcut);
  settings_->writeInitialShortcuts();

  EXPECT_EQ(settings_->shortcut(ShortcutKey::obfuscateEmails), KeyCombo(14, 0));    // flag 3
  EXPECT_EQ(settings_->shortcut(ShortcutKey::selectHoveredItem), KeyCombo(49, 0));  // flag 4
  EXPECT_EQ(settings_->shortcut(ShortcutKey::selectScreenArea), KeyCombo(22, 768));  // flag 5
  EXPECT_EQ(settings_->shortcut(ShortcutKey::selectShortcut), KeyCombo(1, 256));     // the user's own
  // Nothing was ever stored for this action. It stays empty although it has a default, because its
  // group counts as already written.
  EXPECT_EQ(settings_->shortcut(ShortcutKey::editHoveredItem), std::nullopt);         // flag 2 was set
  EXPECT_EQ(settings_->shortcut(ShortcutKey::copyText), std::nullopt);                // flag 1 was set
  for (const QString& flag : flagKeys) EXPECT_EQ(defaults_->boolForKey(flag), true) << flag.toStdString();
}

TEST_F(HotKeySettingsTest, StoredValuesThatCannotBeRead) {
  // Values of another type than data are passed over quietly, while data that does not decode is
  // reported. The last two archives are valid JSON: one lacks the expected field names, the other
  // has them with a code below zero.
  struct Case {
    const char* name;
    QVariant stored;
    bool reported;
  } cases[] = {
      {"text, not data", QStringLiteral("cmd+t"), false},
      {"an integer", qint64(17), false},
      {"data that is no archive", QByteArray("\x01\x02not json"), true},
      {"an archive of something else", QByteArray(R"({"keyCode":17,"modifiers":256})"), true},
      {"an archive with a negative code", QByteArray(R"({"carbonKeyCode":-17,"carbonModifiers":256})"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decodingLines_.clear();
    // The error file keeps growing over the cases, so the difference is what counts. The fourth
    // case, for example, goes from 1 to 2.
    const int recordedBefore = recordedErrors();
    // Written straight to the defaults, since setShortcut() could not produce these values.
    ASSERT_TRUE(defaults_->setValue(QStringLiteral("copyText"), c.stored));
    // The shortcut is read once in each case, which is why one log line and one recorded error are
    // expected for it.
    EXPECT_EQ(settings_->shortcut(ShortcutKey::copyText), std::nullopt);
    EXPECT_EQ(decodingLines_.size(), c.reported ? 1 : 0);
    EXPECT_EQ(recordedErrors() - recordedBefore, c.reported ? 1 : 0);
    if (c.reported) {
      // value(0) gives an empty string for an empty list, so a missing line fails the check
      // without an index out of range.
      EXPECT_TRUE(decodingLines_.value(0).startsWith(QStringLiteral("Error decoding shortcut: \"copyText\". Error: \"")));
    }
    // The stored value stays as it was.
    EXPECT_EQ(defaults_->valueForKey(QStringLiteral("copyText")), c.stored);
  }
  // Its flag replaces what cannot be read with the default.
  settings_->writeInitialShortcuts();
  // The entry still holds the last bad archive, and flag 1 was not set in this test, so the
  // default is written over it.
  EXPECT_EQ(settings_->shortcut(ShortcutKey::copyText), KeyCombo(17, 256));
}

TEST_F(HotKeySettingsTest, StoredFormRoundTripsThroughTheFile) {
  settings_->setShortcut(KeyCombo(126, 256 | 1024 | 4096), ShortcutKey::pinWindow);
  // A second store on the same path reads the file afresh, so the shortcut must have reached the
  // disk and not just the first store's memory.
  const UserDefaults reopened(defaults_->filePath());
  // The settings take a store they may change, though only a read is made here.
  EXPECT_EQ(HotKeySettings(const_cast<UserDefaults&>(reopened)).shortcut(ShortcutKey::pinWindow),
            KeyCombo(126, 256 | 1024 | 4096));
  // The entry has to be data, since a value of another type would be passed over when read.
  EXPECT_TRUE(reopened.dataForKey(QStringLiteral("pinWindow")).has_value());
}

// Combinations show as this desktop writes them, not in the stored form's
// glyphs: a Linux keyboard has no command key.
TEST_F(HotKeySettingsTest, DisplayFormsAreTheDesktopsNotation) {
  // The modifiers add up: 256 shows as Ctrl, 512 as Shift, 2048 as Alt and 4096 as Meta. So 2560 =
  // 2048 + 512 gives Alt+Shift, and key code 19 adds the 2. A modifier value of 0 leaves the key's
  // name alone, and a key code with no name to show becomes a question mark. Without a combination
  // there is no text, and the title stands without brackets.
  struct Case {
    std::optional<KeyCombo> combo;
    std::optional<const char*> text;
    const char* titled;
  } cases[] = {
      {KeyCombo(18, 768), "Ctrl+Shift+1", "Capture (Ctrl+Shift+1)"},
      {KeyCombo(19, 2560), "Alt+Shift+2", "Capture (Alt+Shift+2)"},
      {KeyCombo(23, 256 | 2048), "Ctrl+Alt+5", "Capture (Ctrl+Alt+5)"},
      {KeyCombo(8, 256), "Ctrl+C", "Capture (Ctrl+C)"},
      {KeyCombo(49, 256), "Ctrl+Space", "Capture (Ctrl+Space)"},
      {KeyCombo(36, 0), "Return", "Capture (Return)"},
      {KeyCombo(48, 0), "Tab", "Capture (Tab)"},
      {KeyCombo(30, 4096 | 2048), "Meta+Alt+]", "Capture (Meta+Alt+])"},
      {KeyCombo(10, 256), "Ctrl+?", "Capture (Ctrl+?)"},
      {std::nullopt, std::nullopt, "Capture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titled);
    // One action serves for all the cases, each replacing the shortcut before it. The last case
    // removes it.
    settings_->setShortcut(c.combo, ShortcutKey::recordWindow);
    // Keeps "no text" apart from an empty text, which would not compare equal to it.
    const std::optional<QString> text = c.text ? std::optional<QString>(QString::fromUtf8(*c.text)) : std::nullopt;
    EXPECT_EQ(settings_->shortcutDescription(ShortcutKey::recordWindow), text);
    EXPECT_EQ(settings_->shortcutWords(ShortcutKey::recordWindow), text);
    EXPECT_EQ(settings_->titleWithShortcut(ShortcutKey::recordWindow, QStringLiteral("Capture")),
              QString::fromUtf8(c.titled));
    // What is stored keeps its own form.
    if (c.combo) EXPECT_EQ(settings_->shortcut(ShortcutKey::recordWindow), c.combo);
  }
  // A word starts after white space and not after a plus sign, so "SHIFT" becomes "shift" here.
  // Letters after the first are lowered, and the tab is kept as it was.
  EXPECT_EQ(capitalized(QStringLiteral("cMD+SHIFT two\tthree")), QStringLiteral("Cmd+shift Two\tThree"));
}

}  // namespace
}  // namespace kelvo
