/*
 * Tests the settings menu against fake services placed in a container. The manager reads those
 * services while it builds a menu, so a test changes a fake, builds again and compares the
 * entries. Chosen entries go to a delegate that records them by name, except the desktop icons
 * entry, which works on its service directly. While the menu is open the global hot keys must be
 * off, and they must return once it has closed.
 */
#include "menubar/main_settings_menu_manager.h"

#include "core/desktop_hide_icons_service.h"
#include "core/global_hot_keys_service.h"
#include "core/hot_key_settings_service.h"
#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/previous_selection_service.h"
#include "library/library_fixture.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace kelvo::test {
namespace {

using ::testing::_;

// Keeps just the on or off state; the handlers given to the setters are dropped, so no hot key can
// fire in these tests.
class FakeHotKeys final : public GlobalHotKeysService {
 public:
  void setScreenCaptureHotKeyTapEvent(HotKeyAction) override {}
  void setWindowCaptureHotKeyTapEvent(HotKeyAction) override {}
  void setWindowRecordHotKeyTapEvent(HotKeyAction) override {}
  void setToggleMenuBarHotKeyTapEvent(HotKeyAction) override {}
  void setCapturePreviousAreaHotKeyTapEvent(HotKeyAction) override {}
  void setSelectScreenAreaTapEvent(HotKeyAction) override {}
  bool hotKeysEnabled() const override { return enabled; }
  void registerHotKeys() override { enabled = true; }
  void unregisterHotKeys() override { enabled = false; }
  // Starts as registered, so a menu that fails to switch the keys off is noticed.
  bool enabled = true;
};

// Stands in for the desktop covers with one plain widget that is never shown. Whether the widget
// exists is the whole state: hiding creates it, showing destroys it, and coverWindows() is empty
// or has one entry accordingly.
class FakeIcons final : public DesktopHideIconsService {
 public:
  void hideIcons() override { cover = std::make_unique<QWidget>(); }
  void showIcons() override { cover.reset(); }
  QList<QWidget*> coverWindows() const override { return cover ? QList<QWidget*>{cover.get()} : QList<QWidget*>{}; }
  std::unique_ptr<QWidget> cover;
};

class FakePrevious final : public PreviousSelectionService {
 public:
  // The rectangle is what the tests vary; the screen below stays empty even when a rectangle is
  // set.
  std::optional<QRectF> previousSelectionRect() const override { return rect; }
  void setPreviousSelectionRect(const std::optional<QRectF>& value) override { rect = value; }
  std::optional<Screen> previousSelectionScreen() const override { return std::nullopt; }
  void setPreviousSelectionScreen(const std::optional<Screen>&) override {}
  std::optional<QRectF> rect;
};

class FakeHotKeySettings final : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    // One combination is set and the others are absent, so a single menu shows both an entry with
    // a shortcut and entries without.
    if (key == ShortcutKey::captureWindow) return KeyCombo(HotKeyChar::w, EventModifierFlag::command | EventModifierFlag::shift);
    return std::nullopt;
  }
  void writeInitialShortcuts() override {}
};

// Notes the calls in order, so one list comparison catches a missing, doubled or misdirected
// entry.
class RecordingMenuDelegate final : public MainSettingsMenuManagerDelegate {
 public:
  void openSettingsFromMenu() override { calls.append("settings"); }
  void capturePreviousSelectionFromMenu() override { calls.append("previous"); }
  void captureWindowFromMenu() override { calls.append("window"); }
  void recordWindowFromMenu() override { calls.append("record"); }
  void checkForUpdates() override { calls.append("updates"); }
  void logout() override { calls.append("logout"); }
  QStringList calls;
};

class MainSettingsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace service_keys;
    // The factories hand out the fixture's own objects, so a change made through a member is seen
    // by whatever the container resolves. A factory that made a new fake each time would cut that
    // link.
    container_.registerFactory<GlobalHotKeysService>(globalHotKeysService, [this] { return hotKeys_; });
    container_.registerFactory<DesktopHideIconsService>(desktopHideIconsService, [this] { return icons_; });
    container_.registerFactory<PreviousSelectionService>(previousSelectionService, [this] { return previous_; });
    container_.registerFactory<UserAccountStoreService>(userAccountStoreService, [this] { return account_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    // This fake has no state, so a fresh one per request does no harm.
    container_.registerFactory<HotKeySettingsService>(hotkeySettingsService,
                                                      [] { return std::make_shared<FakeHotKeySettings>(); });
    container_.registerFactory<MenuItemsHelperService>(menuItemWithShortcutHelper, [this] {
      return std::make_shared<MenuItemWithShortcutHelper>(container_);
    });
  }

  static QStringList layout(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) {
      // Separators become "-" and invisible entries get a suffix, which lets one list of strings
      // check order, grouping and visibility together.
      result.append(action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isVisible() ? "" : " (hidden)"));
    }
    return result;
  }
  // Finds an entry by its exact text, hidden ones included, and gives null when there is none. The
  // callers use the result directly, so a changed title breaks them at that point.
  static QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }

  EnglishTexts texts_;
  Container container_;
  std::shared_ptr<FakeHotKeys> hotKeys_ = std::make_shared<FakeHotKeys>();
  std::shared_ptr<FakeIcons> icons_ = std::make_shared<FakeIcons>();
  std::shared_ptr<FakePrevious> previous_ = std::make_shared<FakePrevious>();
  std::shared_ptr<FakeUserAccountStore> account_ = std::make_shared<FakeUserAccountStore>();
  // NiceMock keeps tracking calls that a test does not expect from producing warnings.
  std::shared_ptr<testing::NiceMock<MockAnalyticsService>> analytics_ =
      std::make_shared<testing::NiceMock<MockAnalyticsService>>();
};

TEST_F(MainSettingsMenuTest, TheMenuShowsTheStateOfTheMomentItIsBuilt) {
  MainSettingsMenuManager manager(container_);
  std::unique_ptr<QMenu> bare(manager.buildMenu());
  EXPECT_EQ(layout(*bare), (QStringList{"Settings…", "-", "Capture Previous Selection (hidden)", "-", "Capture Window", "-",
                                        "Record Window", "-", "Hide Desktop Icons", "-", "Check for Updates…", "-",
                                        "Log Out", "-", "Quit Kelvo"}))
      << layout(*bare).join(" | ").toStdString();
  // The command flag of the stored combination appears as Qt::CTRL in the menu.
  EXPECT_EQ(item(*bare, "Capture Window")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  EXPECT_TRUE(item(*bare, "Record Window")->shortcut().isEmpty());

  // Three fakes change after the manager was made and after the first menu was built. The second
  // menu must show all three, so nothing may be kept from the first build.
  account_->email = QStringLiteral("ada@example.test");
  previous_->rect = QRectF(0, 0, 10, 10);
  icons_->hideIcons();
  std::unique_ptr<QMenu> full(manager.buildMenu());
  const QStringList items = layout(*full);
  // The account's address comes first with a separator of its own, which moves the capture entry
  // from index 2 to index 4.
  EXPECT_EQ(items.mid(0, 4), (QStringList{"ada@example.test", "-", "Settings…", "-"}));
  EXPECT_EQ(items.at(4), QStringLiteral("Capture Previous Selection"));
  EXPECT_TRUE(items.contains(QStringLiteral("Show Desktop Icons")));
  // The address is there to be read, not chosen.
  EXPECT_FALSE(full->actions().first()->isEnabled());
}

TEST_F(MainSettingsMenuTest, EntriesGoToTheDelegateAndHotKeysAreOffWhileOpen) {
  RecordingMenuDelegate delegate;
  MainSettingsMenuManager manager(container_);
  // Built before setDelegate(), so these triggers have no receiver and must simply do nothing.
  std::unique_ptr<QMenu> withoutDelegate(manager.buildMenu());
  for (const char* text : {"Settings…", "Capture Window", "Record Window", "Check for Updates…", "Log Out"}) {
    item(*withoutDelegate, QString::fromUtf8(text))->trigger();
  }
  EXPECT_TRUE(delegate.calls.isEmpty());
  // The desktop-icons entry needs no delegate.
  EXPECT_CALL(*analytics_, track(ActionType::hideDesktopIcons, _)).Times(2);
  // The first of the two tracked calls. The cover stays up from here on, and that is why the later
  // menu offers "Show Desktop Icons".
  item(*withoutDelegate, QStringLiteral("Hide Desktop Icons"))->trigger();
  EXPECT_EQ(icons_->coverWindows().size(), 1);

  manager.setDelegate(&delegate);
  // Held by a raw pointer because this menu deletes itself after closing; a unique_ptr would
  // delete it a second time.
  QMenu* menu = manager.buildMenu();
  QPointer<QMenu> guard(menu);
  // The value is overwritten inside the timer, while the menu is on screen; it cannot be checked
  // after closing, when the keys are on again.
  bool offWhileOpen = true;
  // The lambda captures locals by reference, which is sound as the test does not leave this scope
  // before the menu is gone.
  QTimer::singleShot(300, menu, [&] {
    offWhileOpen = !hotKeys_->enabled;
    item(*menu, QStringLiteral("Capture Window"))->trigger();
    menu->close();
  });
  // popup() returns at once, unlike exec(), so the wait below runs the event loop in which the
  // timer fires and the menu is deleted.
  menu->popup(QPoint(200, 200));
  QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
  EXPECT_TRUE(offWhileOpen);
  EXPECT_TRUE(hotKeys_->enabled);
  EXPECT_EQ(delegate.calls, QStringList{"window"});

  std::unique_ptr<QMenu> again(manager.buildMenu());
  // The second tracked call, which completes Times(2): the same action type is reported for hiding
  // and for showing.
  item(*again, QStringLiteral("Show Desktop Icons"))->trigger();
  EXPECT_TRUE(icons_->coverWindows().isEmpty());
  for (const char* text : {"Settings…", "Record Window", "Check for Updates…", "Log Out"}) {
    item(*again, QString::fromUtf8(text))->trigger();
  }
  // "window" is left from the menu that was opened; the four others follow in the order they were
  // triggered.
  EXPECT_EQ(delegate.calls, (QStringList{"window", "settings", "record", "updates", "logout"}));
}

}  // namespace
}  // namespace kelvo::test
