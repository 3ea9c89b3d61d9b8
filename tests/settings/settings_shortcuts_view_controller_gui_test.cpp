// The shortcuts pane: recording a combination within the conflict scopes and
// forbidden keys, removing, restoring, resetting and deleting, and the global
// hot keys released while the pane is shown.
#include "settings/settings_shortcuts_view_controller.h"

#include "capture/desktop_input.h"
#include "platform/notificationcenter/notification_center.h"
#include "settings/settings_shortcut_button.h"
#include "settings_fixture.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace kelvo {
namespace {

using K = ShortcutKey;
using Result = SettingsShortcutsViewController::RecordResult;

// The modifiers are separate bits joined with |, so cmd | shift is 256 + 512 = 768. On this
// desktop cmd is the Control key, as the recording case below checks.
constexpr quint32 cmd = 256;
constexpr quint32 shift = 512;
constexpr quint32 option = 2048;
// Key codes do not follow the digits: 3 is 20, 6 is 22 and 7 is 26. A code cannot be worked out
// from its digit.
constexpr quint32 keyThree = 20;
constexpr quint32 keySix = 22;
constexpr quint32 keySeven = 26;
constexpr quint32 keyEscape = 53;
constexpr quint32 keyJ = 38;

// A second X client that holds a combination on the root window for as long
// as it lives, as another program's global shortcut does.
class AnotherProgramsShortcut {
 public:
  // Each early return leaves held_ false, so a case has to check held() before it relies on the
  // combination being taken.
  AnotherProgramsShortcut(quint32 keysym, quint16 modifiers) : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    // The list of key codes is allocated by xcb and freed here. Zero is no valid key code, so it
    // serves as "this keyboard has no such key".
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    if (code == 0) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // The checked request waits for the server's answer. When the constructor returns, the grab is
    // either in force or known to have failed, for example because another client already holds
    // the same combination.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, screen->root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC));
    held_ = error == nullptr;
    std::free(error);
  }
  // Disconnecting makes the server drop the grab. It is also how a connection that failed to open
  // is freed, so it runs in both cases.
  ~AnotherProgramsShortcut() { xcb_disconnect(connection_); }
  bool held() const { return held_; }

 private:
  xcb_connection_t* connection_;
  bool held_ = false;
};

// Each case starts with a pane built over an empty store and not yet shown. Cases call the pane's
// handlers directly or show it and send keys, then compare the store, the buttons, the questions
// asked and the announcements posted.
class ShortcutsPaneTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    // Nothing stored: each case writes what it needs.
    for (ShortcutKey key : allCases<ShortcutKey>()) store->setShortcut(std::nullopt, key);
    pane = std::make_unique<SettingsShortcutsViewController>(container);
    pane->resize(500, 700);
    pane->viewDidLoad();
    // Stands in for the question to the user: the alert is kept for the case to inspect, and
    // answer is returned at once, so nothing waits for a click.
    pane->setConfirm([this](const SettingsShortcutsViewController::Alert& alert) {
      alerts.push_back(alert);
      return answer;
    });
    // Added after the store was cleared and the pane loaded, so the count covers only what the
    // case does. Cases that count compare with a value taken just before the step.
    updates = NotificationCenter::defaultCenter().addObserver(notifications::hotKeysSettingsWereUpdated,
                                                              [this](const Notification&) { ++updatesPosted; });
  }

  // An action without a row, such as closeImageEditorWindowWithoutSaving, fails the case and gives
  // -1, a tag the pane ignores.
  int tagOf(ShortcutKey key) const {
    for (const ShortcutItemModel& row : pane->allRows()) {
      if (row.shortcutKey == key) return row.tag;
    }
    ADD_FAILURE() << "no row for " << rawValue(key).toStdString();
    return -1;
  }

  // Starts recording on the row and hands over the combination without the keyboard. After a
  // refusal for a conflict the row is still recording, and the next call simply moves the
  // recording to its own row.
  Result record(ShortcutKey key, const KeyCombo& combo) {
    pane->takeScreenshotEditHotKeyButtonTapped(tagOf(key));
    return pane->recordKeyCombo(combo);
  }

  std::unique_ptr<SettingsShortcutsViewController> pane;
  std::vector<SettingsShortcutsViewController::Alert> alerts;
  bool answer = true;
  int updatesPosted = 0;
  // Declared last, so it is destroyed first, before the counter its callback increments.
  Cancellable updates;
};

TEST_F(ShortcutsPaneTest, ListsThirtyNineActionsInFiveSectionsTaggedTopToBottom) {
  ASSERT_EQ(pane->allRows().size(), 39u);
  // Tags equal positions, 0 to 38, which lets the loop over the labels below run on plain numbers.
  for (std::size_t i = 0; i < pane->allRows().size(); ++i) EXPECT_EQ(pane->allRows()[i].tag, int(i));
  EXPECT_EQ(pane->allRows().front().shortcutKey, K::selectShortcut);
  EXPECT_EQ(pane->allRows().back().shortcutKey, K::annotationTypeNumber);
  for (const ShortcutItemModel& row : pane->allRows()) {
    // The action exists in allCases and can hold a combination in the store, so it still counts
    // for conflicts although it cannot be edited here.
    EXPECT_NE(row.shortcutKey, K::closeImageEditorWindowWithoutSaving) << "that action has no row";
  }
  EXPECT_EQ(pane->label(0)->text(), shortcut_key::title(K::selectShortcut) + QStringLiteral(":"));
  // Rows go down the form: each label below the one before.
  for (int tag = 1; tag < 39; ++tag) EXPECT_GT(pane->label(tag)->y(), pane->label(tag - 1)->y()) << tag;
  EXPECT_EQ(pane->button(0)->x(), 266);
  EXPECT_EQ(pane->button(0)->size(), QSize(150, 25));
}

// The buttons write combinations as this desktop does: no command key or
// other glyphs a Linux keyboard lacks. What is stored stays as it was.
TEST_F(ShortcutsPaneTest, ButtonsShowTheDefaultCombinationsInTheDesktopsNotation) {
  // The pane made in SetUp loaded an empty store, so a new one is made after the defaults are
  // written. An action without a default, such as toggleMenuBar, gets nullopt and stays unset.
  for (ShortcutKey key : allCases<ShortcutKey>()) store->setShortcut(shortcut_key::defaultKeyCombo(key), key);
  pane = std::make_unique<SettingsShortcutsViewController>(container);
  pane->viewDidLoad();
  const struct {
    ShortcutKey key;
    // Null means that no combination is expected and the button shows the "not set" text.
    const char* shown;
  } cases[] = {
      {K::selectShortcut, "Ctrl+Shift+1"},   {K::captureWindow, "Ctrl+Shift+2"},
      {K::recordWindow, "Alt+Shift+2"},      {K::selectScreenArea, "Ctrl+Shift+6"},
      {K::copyToPasteboard, "Ctrl+C"},       {K::copyText, "Ctrl+T"},
      {K::makeScreencast, "Return"},         {K::pinWindow, "Tab"},
      {K::stopScreencast, "Ctrl+."},         {K::deleteAnnotation, "Backspace"},
      {K::annotationTypeRectangle, "R"},     {K::toggleMenuBar, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.key).toStdString());
    EXPECT_EQ(pane->button(tagOf(c.key))->text(), c.shown ? QString::fromUtf8(c.shown) : qtTrId("shortcuts_settings_not_set"));
    EXPECT_EQ(store->shortcut(c.key), shortcut_key::defaultKeyCombo(c.key));
  }
}

// The edited action's group against the group of the action that already
// has the combination.
TEST_F(ShortcutsPaneTest, ConflictScopesDecideWhetherACombinationIsTaken) {
  struct Case {
    const char* what;
    ShortcutKey edited;
    ShortcutKey existing;
    Result expected;
  };
  // The scopes are not symmetric. Editing an annotation key collides with a menu bar action, but
  // editing a menu bar action does not collide with an annotation key. The same holds for pinned
  // window against global: only the pinned window side is refused.
  const Case cases[] = {
      {"pinned window vs menu bar", K::copyText, K::editHoveredItem, Result::stored},
      {"pinned window vs global", K::copyText, K::selectShortcut, Result::alreadyUsed},
      {"pinned window vs pinned window", K::copyText, K::closeImageEditorWindow, Result::alreadyUsed},
      {"pinned window vs annotation", K::obfuscateEmails, K::annotationTypeArrow, Result::stored},
      {"menu bar vs annotation", K::copyHoveredItem, K::annotationTypePen, Result::stored},
      {"menu bar vs capture configuration", K::copyHoveredItem, K::gifMode, Result::stored},
      {"menu bar vs global", K::copyHoveredItem, K::captureWindow, Result::alreadyUsed},
      {"menu bar vs menu bar", K::copyHoveredItem, K::deleteHoveredItem, Result::alreadyUsed},
      {"annotation vs menu bar", K::annotationTypeText, K::editHoveredItem, Result::alreadyUsed},
      {"annotation vs annotation", K::annotationTypeText, K::undoAnnotation, Result::alreadyUsed},
      {"annotation vs pinned window", K::annotationTypeText, K::copyText, Result::stored},
      {"annotation vs the window action without a row", K::annotationTypeText, K::closeImageEditorWindowWithoutSaving,
       Result::alreadyUsed},
      {"global vs pinned window", K::selectShortcut, K::closeImageEditorWindowAndSave, Result::stored},
      {"global vs capture configuration", K::selectShortcut, K::pauseScreencast, Result::alreadyUsed},
      {"capture configuration vs menu bar", K::pinWindow, K::selectAllVisibleItems, Result::alreadyUsed},
  };
  // It carries modifiers, so the rule on forbidden bare keys cannot decide any of these results.
  const KeyCombo combo(keyJ, cmd | option);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stored case leaves the combination on two actions. Clearing all of them makes c.existing
    // the only possible cause of a conflict in the next pass.
    for (ShortcutKey key : allCases<ShortcutKey>()) store->setShortcut(std::nullopt, key);
    store->setShortcut(combo, c.existing);
    EXPECT_EQ(record(c.edited, combo), c.expected);
    if (c.expected == Result::stored) {
      EXPECT_EQ(store->shortcut(c.edited), combo);
      EXPECT_FALSE(pane->editingItemModel()) << "the recording ends";
    } else {
      EXPECT_EQ(store->shortcut(c.edited), std::nullopt);
      // Asserted, not just expected, because the next line dereferences it.
      ASSERT_TRUE(pane->editingItemModel()) << "a refused combination leaves the recording on";
      EXPECT_EQ(pane->editingItemModel()->shortcutKey, c.edited);
    }
  }
}

TEST_F(ShortcutsPaneTest, DigitsOneToFiveAndEscapeAreForbiddenOnlyWithoutAModifier) {
  struct Case {
    const char* what;
    KeyCombo combo;
    Result expected;
  };
  // Shift alone is enough of a modifier to allow escape, and 6 is free even when bare. The
  // modifier does not help a code that names no key: 10 with command is refused with a result of
  // its own.
  const Case cases[] = {
      {"3 alone", KeyCombo(keyThree, 0), Result::forbiddenKey},
      {"escape alone", KeyCombo(keyEscape, 0), Result::forbiddenKey},
      {"6 alone", KeyCombo(keySix, 0), Result::stored},
      {"command 3", KeyCombo(keyThree, cmd), Result::stored},
      {"shift escape", KeyCombo(keyEscape, shift), Result::stored},
      {"a code without a key", KeyCombo(10, cmd), Result::noNamedKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared on each pass, so a stored value afterwards can only come from this pass.
    store->setShortcut(std::nullopt, K::annotationTypeNumber);
    EXPECT_EQ(record(K::annotationTypeNumber, c.combo), c.expected);
    EXPECT_EQ(store->shortcut(K::annotationTypeNumber).has_value(), c.expected == Result::stored);
  }
}

TEST_F(ShortcutsPaneTest, RecordingByKeyboardStoresShowsAndAnnounces) {
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  const int tag = tagOf(K::captureWindow);
  SettingsShortcutButton* button = pane->button(tag);
  // Sent before any row is clicked: the same keys that are stored further down must leave the
  // store untouched here.
  QTest::keyClick(pane.get(), Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(store->shortcut(K::captureWindow), std::nullopt) << "keys while no row is recorded do nothing";

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->text(), qtTrId("shortcuts_settings_press_combination"));
  EXPECT_TRUE(button->isRecording());
  // Set before the keys are sent, as gmock requires. The lone modifier and the full combination
  // together may lead to one call only.
  EXPECT_CALL(*analytics, sendSuperProperties()).Times(1);
  const int postedBefore = updatesPosted;
  // A modifier pressed alone is only the start of a combination.
  QTest::keyClick(pane.get(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(pane->editingItemModel());
  // Control-Shift-7: command and shift with the key "7", whatever Shift-7 types.
  QTest::keyClick(pane.get(), Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(store->shortcut(K::captureWindow), KeyCombo(keySeven, cmd | shift));
  EXPECT_FALSE(pane->editingItemModel());
  EXPECT_FALSE(button->isRecording());
  EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Shift+7"));
  EXPECT_EQ(updatesPosted, postedBefore + 1);
  EXPECT_TRUE(pane->removeShortcutButton(tag)->isVisibleTo(pane.get()));
  EXPECT_TRUE(pane->resetDefaultsButton(tag)->isVisibleTo(pane.get())) << "the stored combination is not the default";
}

// Without the pane holding the keyboard, the other program's grab takes the
// press and the button waits on with no word.
TEST_F(ShortcutsPaneTest, ACombinationAnotherProgramHoldsIsRefusedWithAWordAndTheRowKeepsItsOwn) {
  if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
  // The row's own combination, shown as Ctrl+Shift+1. It differs from the one the other client
  // holds, so the checks can tell a kept value from a replaced one.
  const KeyCombo old = *shortcut_key::defaultKeyCombo(K::selectShortcut);
  store->setShortcut(old, K::selectShortcut);
  AnotherProgramsShortcut other('9', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
  // Without the grab the press would be an ordinary free combination and the case would show
  // nothing.
  ASSERT_TRUE(other.held());
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  pane->activateWindow();
  // The pane takes the keyboard only in an active window, and activation arrives from the window
  // system some time after the request.
  ASSERT_TRUE(test::waitUntil([&] { return pane->isActiveWindow(); }));
  EXPECT_TRUE(pane->messageLabel()->isHidden());

  SettingsShortcutButton* button = pane->button(tagOf(K::selectShortcut));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isRecording());
  // Sent through the X server, where the other client's grab applies. QTest::keyClick delivers the
  // event inside Qt and would never meet that grab.
  ASSERT_TRUE(test::pressKey(QStringLiteral("ctrl+shift+9")));
  // Unlike a conflict with another action of the pane, which leaves the recording on, this refusal
  // ends it.
  ASSERT_TRUE(test::waitUntil([&] { return !pane->editingItemModel(); })) << "the press reached the pane";
  EXPECT_EQ(store->shortcut(K::selectShortcut), old);
  EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Shift+1"));
  EXPECT_FALSE(button->isRecording());
  EXPECT_TRUE(pane->messageLabel()->isVisibleTo(pane.get()));
  EXPECT_EQ(pane->messageLabel()->text(), qtTrId("shortcuts_settings_held_by_another_program").arg("Ctrl+Shift+9"));
  EXPECT_GE(pane->messageLabel()->geometry().top(), pane->scrollView()->geometry().bottom())
      << "the word stands below the form, not over it";

  // A free combination is taken as before, and the word goes.
  QTest::mouseClick(button, Qt::LeftButton);
  // The word goes as soon as a new recording starts, before any key is pressed.
  EXPECT_TRUE(pane->messageLabel()->isHidden());
  ASSERT_TRUE(test::pressKey(QStringLiteral("ctrl+shift+8")));
  // 28 is the code of the key 8, which the button's text confirms.
  ASSERT_TRUE(test::waitUntil([&] { return store->shortcut(K::selectShortcut) == KeyCombo(28, cmd | shift); }));
  EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Shift+8"));
}

// Holding the keyboard keeps every other program from it: only while a row
// is recorded in the window the user is in.
TEST_F(ShortcutsPaneTest, HoldsTheKeyboardOnlyWhileARowIsRecordedInTheActiveWindow) {
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  // Activates the window before the click, since the keyboard is taken only then. A failed ASSERT
  // inside the lambda leaves the lambda, not the whole case.
  const auto recordIn = [&](ShortcutKey key) {
    pane->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return pane->isActiveWindow(); }));
    QTest::mouseClick(pane->button(tagOf(key)), Qt::LeftButton);
    ASSERT_TRUE(pane->editingItemModel());
    EXPECT_EQ(QWidget::keyboardGrabber(), pane.get());
  };

  recordIn(K::gifMode);
  QWidget other;
  other.setGeometry(900, 100, 200, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  // Activation is asynchronous, so the checks that follow must wait until the pane has really lost
  // it.
  ASSERT_TRUE(test::waitUntil([&] { return !pane->isActiveWindow(); })) << "another window took the focus";
  EXPECT_FALSE(pane->editingItemModel()) << "the recording ends";
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
  // The row had nothing stored and nothing was recorded, so the prompt gives way to "not set"
  // again.
  EXPECT_EQ(pane->button(tagOf(K::gifMode))->text(), qtTrId("shortcuts_settings_not_set"));

  // Another tab chosen: the pane hides in a window that stays active.
  pane->hide();
  QWidget window;
  window.resize(500, 700);
  // The window is its parent and deletes it, so it is held by a plain pointer.
  auto* tab = new SettingsShortcutsViewController(container, &window);
  tab->viewDidLoad();
  tab->resize(500, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
  // tagOf() looks the row up in the fixture's pane, while the click goes to tab. This works as
  // long as both number their rows alike.
  QTest::mouseClick(tab->button(tagOf(K::webcamToggle)), Qt::LeftButton);
  ASSERT_EQ(QWidget::keyboardGrabber(), tab);
  tab->hide();
  // The window never lost activation, so it is the hiding of the pane that ended the recording and
  // released the keyboard.
  EXPECT_TRUE(window.isActiveWindow());
  EXPECT_FALSE(tab->editingItemModel());
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(ShortcutsPaneTest, ClickingAnotherRowMovesTheRecording) {
  pane->takeScreenshotEditHotKeyButtonTapped(tagOf(K::gifMode));
  // Clicked while the first row is still recording: that row drops out with nothing stored, and
  // the combination recorded next goes to webcamToggle alone.
  pane->takeScreenshotEditHotKeyButtonTapped(tagOf(K::webcamToggle));
  EXPECT_FALSE(pane->button(tagOf(K::gifMode))->isRecording());
  EXPECT_EQ(pane->button(tagOf(K::gifMode))->text(), qtTrId("shortcuts_settings_not_set"));
  EXPECT_EQ(pane->recordKeyCombo(KeyCombo(keyJ, cmd)), Result::stored);
  EXPECT_EQ(store->shortcut(K::webcamToggle), KeyCombo(keyJ, cmd));
  EXPECT_EQ(store->shortcut(K::gifMode), std::nullopt);
}

TEST_F(ShortcutsPaneTest, RemovingAndRestoringARow) {
  const int tag = tagOf(K::selectShortcut);
  const KeyCombo defaultCombo = *shortcut_key::defaultKeyCombo(K::selectShortcut);
  store->setShortcut(defaultCombo, K::selectShortcut);
  // One call for the removal and one for the restoring below.
  EXPECT_CALL(*analytics, sendSuperProperties()).Times(2);

  pane->removeShortcutHotKeyButtonTapped(tag);
  EXPECT_EQ(store->shortcut(K::selectShortcut), std::nullopt);
  // The entry itself is gone from the defaults, not kept with an empty value.
  EXPECT_FALSE(defaults->contains(QStringLiteral("selectShortcut")));
  EXPECT_EQ(pane->button(tag)->text(), qtTrId("shortcuts_settings_not_set"));
  // The pane is not shown in this case, so isVisible() would be false for every button.
  // isVisibleTo() asks whether the button would be seen if the pane were.
  EXPECT_FALSE(pane->removeShortcutButton(tag)->isVisibleTo(pane.get()));
  EXPECT_TRUE(pane->resetDefaultsButton(tag)->isVisibleTo(pane.get()));

  // Nothing stored: restored without a question.
  pane->restoreDefaultHotKey(tag);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(store->shortcut(K::selectShortcut), defaultCombo);
  EXPECT_FALSE(pane->resetDefaultsButton(tag)->isVisibleTo(pane.get())) << "the default is stored";
  EXPECT_TRUE(pane->removeShortcutButton(tag)->isVisibleTo(pane.get()));
}

TEST_F(ShortcutsPaneTest, RestoringOverAnotherCombinationAsksFirst) {
  const int tag = tagOf(K::selectShortcut);
  // Differs from the default, which is what makes the restoring ask.
  const KeyCombo mine(keyJ, cmd | option);
  store->setShortcut(mine, K::selectShortcut);
  answer = false;
  pane->restoreDefaultHotKey(tag);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, qtTrId("shortcuts_settings_restore_alert_title"));
  EXPECT_EQ(alerts[0].confirm, qtTrId("shortcuts_settings_restore_confirm_btn"));
  EXPECT_EQ(store->shortcut(K::selectShortcut), mine) << "cancelled";

  answer = true;
  pane->restoreDefaultHotKey(tag);
  EXPECT_EQ(store->shortcut(K::selectShortcut), shortcut_key::defaultKeyCombo(K::selectShortcut));
}

TEST_F(ShortcutsPaneTest, ADefaultUsedInTheRestoreScopeIsNotRestored) {
  const KeyCombo defaultCombo = *shortcut_key::defaultKeyCombo(K::selectShortcut);
  // The default of selectShortcut is already taken by gifMode. selectShortcut itself is empty, so
  // no question comes in between: the conflict alone stops the restoring, and neither action
  // changes.
  store->setShortcut(defaultCombo, K::gifMode);
  pane->restoreDefaultHotKey(tagOf(K::selectShortcut));
  EXPECT_EQ(store->shortcut(K::selectShortcut), std::nullopt);
  EXPECT_EQ(store->shortcut(K::gifMode), defaultCombo);
}

TEST_F(ShortcutsPaneTest, AnActionWithoutDefaultNeverShowsItsRestoreButton) {
  const int tag = tagOf(K::toggleMenuBar);
  ASSERT_FALSE(shortcut_key::defaultKeyCombo(K::toggleMenuBar));
  EXPECT_FALSE(pane->resetDefaultsButton(tag)->isVisibleTo(pane.get()));
  pane->takeScreenshotEditHotKeyButtonTapped(tag);
  // On other rows a stored combination that is not the default brings up the restore button. Here
  // there is no default to go back to, so it stays hidden.
  ASSERT_EQ(pane->recordKeyCombo(KeyCombo(keyJ, cmd | shift)), Result::stored);
  EXPECT_FALSE(pane->resetDefaultsButton(tag)->isVisibleTo(pane.get()));
}

TEST_F(ShortcutsPaneTest, ResetAllStoresEveryDefaultAfterConfirmation) {
  store->setShortcut(KeyCombo(keyJ, cmd), K::selectShortcut);
  answer = false;
  pane->resetAllPressed();
  EXPECT_EQ(store->shortcut(K::selectShortcut), KeyCombo(keyJ, cmd)) << "cancelled";

  answer = true;
  // Taken after the cancelled attempt, so only the confirmed reset is counted.
  const int postedBefore = updatesPosted;
  pane->resetAllPressed();
  // The cancelled attempt asked as well, which makes the confirmed question the second one.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].message, qtTrId("shortcuts_settings_reset_alert_title"));
  // Runs over the actions, not the rows, so it also covers closeImageEditorWindowWithoutSaving,
  // which is reset although the pane has no row for it.
  for (ShortcutKey key : allCases<ShortcutKey>()) {
    EXPECT_EQ(store->shortcut(key), shortcut_key::defaultKeyCombo(key)) << rawValue(key).toStdString();
  }
  for (const ShortcutItemModel& row : pane->allRows()) {
    EXPECT_FALSE(pane->resetDefaultsButton(row.tag)->isVisibleTo(pane.get()));
  }
  // 39 rows and one closing announcement make 40. Rows whose action has no default, such as
  // toggleMenuBar, are counted too.
  EXPECT_EQ(updatesPosted, postedBefore + 40) << "one per row and one more";
}

TEST_F(ShortcutsPaneTest, DeleteAllLeavesEveryRowNotSet) {
  // Written straight to the store after the pane has loaded, so the buttons checked below must
  // come from what deleteAllShortcuts() does.
  for (ShortcutKey key : allCases<ShortcutKey>()) store->setShortcut(shortcut_key::defaultKeyCombo(key), key);
  answer = false;
  pane->deleteAllShortcuts();
  EXPECT_TRUE(store->shortcut(K::selectShortcut)) << "cancelled";

  answer = true;
  pane->deleteAllShortcuts();
  for (ShortcutKey key : allCases<ShortcutKey>()) EXPECT_FALSE(store->shortcut(key)) << rawValue(key).toStdString();
  for (const ShortcutItemModel& row : pane->allRows()) {
    SCOPED_TRACE(rawValue(row.shortcutKey).toStdString());
    EXPECT_EQ(pane->button(row.tag)->text(), qtTrId("shortcuts_settings_not_set"));
    EXPECT_FALSE(pane->removeShortcutButton(row.tag)->isVisibleTo(pane.get()));
    // An empty row differs from its default wherever there is one, so the restore button shows for
    // exactly those actions.
    EXPECT_EQ(pane->resetDefaultsButton(row.tag)->isVisibleTo(pane.get()),
              shortcut_key::defaultKeyCombo(row.shortcutKey).has_value());
  }
}

TEST_F(ShortcutsPaneTest, UnknownTagsDoNothing) {
  store->setShortcut(KeyCombo(keyJ, cmd), K::selectShortcut);
  // The valid tags are 0 to 38, so 39 is the first one past the end, and -1 is what tagOf() gives
  // for an action without a row.
  for (int tag : {-1, 39, 100}) {
    pane->takeScreenshotEditHotKeyButtonTapped(tag);
    pane->removeShortcutHotKeyButtonTapped(tag);
    pane->restoreDefaultHotKey(tag);
  }
  EXPECT_FALSE(pane->editingItemModel());
  EXPECT_EQ(store->shortcut(K::selectShortcut), KeyCombo(keyJ, cmd));
  EXPECT_TRUE(alerts.empty());
}

// Editing must not bring the global hot keys back while the pane is shown:
// they would take the next combination pressed away from the pane.
TEST_F(ShortcutsPaneTest, HotKeysStayReleasedWhileShownAndComeBackOnceWhenLeft) {
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  // Showing the pane releases the hot keys once.
  EXPECT_EQ(hotKeys->unregistrations, 1);
  EXPECT_FALSE(hotKeys->enabled);
  // The application re-registers on each announcement, but only hot keys
  // that are registered.
  Cancellable hub = NotificationCenter::defaultCenter().addObserver(
      notifications::hotKeysSettingsWereUpdated, [this](const Notification&) {
        // The condition is what keeps the edits below from registering: while the pane is shown
        // hotKeysEnabled() is false, so each announcement passes without effect.
        if (hotKeys->hotKeysEnabled()) hotKeys->registerHotKeys();
      });
  EXPECT_EQ(record(K::selectShortcut, KeyCombo(keyJ, cmd | shift)), Result::stored);
  pane->removeShortcutHotKeyButtonTapped(tagOf(K::captureWindow));
  // The confirm handler answers true unless a case changes it, so this reset really runs and posts
  // its announcements.
  pane->resetAllPressed();
  EXPECT_EQ(hotKeys->registrations, 0);
  EXPECT_TRUE(pane->holdsHotKeysReleased());

  // Leaving the pane is what brings the hot keys back, in a single registration.
  pane->hide();
  EXPECT_EQ(hotKeys->registrations, 1);
  EXPECT_TRUE(hotKeys->enabled);
  // The hidden pane has already given them back, so its destruction must not register them a
  // second time.
  pane.reset();
  EXPECT_EQ(hotKeys->registrations, 1) << "once";
}

TEST_F(ShortcutsPaneTest, APaneDestroyedWhileShownRegistersTheHotKeysAgain) {
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  ASSERT_EQ(hotKeys->unregistrations, 1);
  // The pane is destroyed without a hide() before it, so the release must still be undone, and
  // only once. Otherwise the hot keys would stay off after the pane is gone.
  pane.reset();
  EXPECT_EQ(hotKeys->registrations, 1);
}

}  // namespace
}  // namespace kelvo
