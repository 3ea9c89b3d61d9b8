// The global capture hot keys on the test desktop: the stored shortcuts
// become real grabs, presses through XTest run the start-up service's
// actions, and the full-screen capture goes to the share service.
#include "hotkeys/global_hot_keys_manager.h"

#include "capture/desktop_input.h"
#include "core/alerts_presenter.h"
#include "core/hot_key.h"
#include "core/screen_capture.h"
#include "core/screenshot_errors.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "hotkeys/hot_key_settings.h"
#include "platform/defaults/user_defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

using test::pressKey;
using test::waitUntil;

// Both ways of presenting an error end in one list, so a test compares the text that reached the
// user and does not learn which call brought it.
class FakeAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override { messages << message; }
  void present(const LocalizedError& error) override { messages << error.localizedDescription(); }
  QStringList messages;
};

// Stands in for the upload side. It keeps the shared pointers themselves, so a test can look at an
// item's file and concrete type after the manager has let go of it.
class FakeShare final : public ShareService {
 public:
  void share(const ScreenCapturePtr& item) override { shared.push_back(item); }
  std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr&) override { return nullptr; }
  // The return type is a reference, so there is no null to hand back as in the calls around it. A
  // manager that asked for the queue would end the test program here.
  UploadQueueService& uploadQueue() override { std::abort(); }
  std::shared_ptr<ShareURLHelperService> shareURLHelper() const override { return nullptr; }
  void checkRemoteState(const QUrl&, const ScreenCapturePtr&) override {}
  std::vector<ScreenCapturePtr> shared;
};

// Joins a real settings store and real key grabs to fake alerts, a fake share service and a
// scripted capture. A test adjusts settings_ first, builds the manager, presses keys and then
// reads actions_, share_ or alerts_. The store sits in a temporary folder, so each test starts
// from the defaults alone.
class GlobalHotKeysManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is needed";
    ASSERT_TRUE(folder_.isValid());
    defaults_ = std::make_unique<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<HotKeySettings>(*defaults_);
    // Has to come before makeManager(), which takes its hot keys from what is stored. Shortcuts a
    // test sets afterwards replace these defaults.
    settings_->writeInitialShortcuts();
    // The factories hand out the fixture's own objects, so the test reads the same instances the
    // manager writes to.
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService, [this] { return settings_; });
    container_.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService, [this] { return alerts_; });
    container_.registerFactory<ShareService>(service_keys::shareService, [this] { return share_; });
  }

  // Building the manager is enough to register the stored shortcuts; no test calls
  // registerHotKeys() for the first grabs. The capture function completes at once and reads
  // nextCapture_ when called, so a test may change the result after the manager exists. The
  // full-screen capture gets no handler here, as it shows through the share service and the
  // alerts. The handlers refer to the fixture, so the manager must not outlive it.
  std::unique_ptr<GlobalHotKeysManager> makeManager() {
    auto manager = std::make_unique<GlobalHotKeysManager>(
        container_, [this](CaptureCompletion<ScreenshotData> completion) { completion(nextCapture_); });
    manager->setScreenCaptureHotKeyTapEvent([this] { actions_ << QStringLiteral("screenCapture"); });
    manager->setWindowCaptureHotKeyTapEvent([this] { actions_ << QStringLiteral("windowCapture"); });
    manager->setWindowRecordHotKeyTapEvent([this] { actions_ << QStringLiteral("windowRecord"); });
    manager->setToggleMenuBarHotKeyTapEvent([this] { actions_ << QStringLiteral("toggleMenuBar"); });
    manager->setCapturePreviousAreaHotKeyTapEvent([this] { actions_ << QStringLiteral("capturePreviousArea"); });
    manager->setSelectScreenAreaTapEvent([this] { actions_ << QStringLiteral("selectScreenArea"); });
    return manager;
  }

  static constexpr ShortcutKey rows[] = {
      ShortcutKey::selectShortcut, ShortcutKey::takeFullScreenScreenshot, ShortcutKey::captureWindow,
      ShortcutKey::recordWindow,   ShortcutKey::toggleMenuBar,            ShortcutKey::capturePreviousArea,
      ShortcutKey::selectScreenArea,
  };
  // A row without a stored shortcut has no hot key and counts as nothing. With the defaults that
  // leaves out the full-screen, menu bar and previous-area rows: 7 - 3 = 4.
  int heldHotKeys(const GlobalHotKeysManager& manager) const {
    int held = 0;
    for (ShortcutKey key : rows) held += manager.hotKey(key) != nullptr;
    return held;
  }

  // Members are destroyed in reverse order, so the container and the settings go before the
  // defaults they depend on, and the folder outlives the file inside it.
  test::PointerLock lock_;
  QTemporaryDir folder_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<HotKeySettings> settings_;
  std::shared_ptr<FakeAlerts> alerts_ = std::make_shared<FakeAlerts>();
  std::shared_ptr<FakeShare> share_ = std::make_shared<FakeShare>();
  Container container_;
  CaptureResult<ScreenshotData> nextCapture_ = CaptureResult<ScreenshotData>::success({});
  QStringList actions_;
};

TEST_F(GlobalHotKeysManagerTest, DefaultsGiveFourHotKeysThatRunTheirActions) {
  const auto manager = makeManager();
  EXPECT_TRUE(manager->hotKeysEnabled());
  EXPECT_EQ(heldHotKeys(*manager), 4);
  struct Case {
    const char* keys;
    const char* action;
  } cases[] = {
      {"ctrl+shift+1", "screenCapture"},
      {"ctrl+shift+2", "windowCapture"},
      {"alt+shift+2", "windowRecord"},
      {"ctrl+shift+6", "selectScreenArea"},
  };
  for (const Case& c : cases) {
    // Without this the wait below would be met at once by the action of the case before.
    actions_.clear();
    ASSERT_TRUE(pressKey(QLatin1String(c.keys)));
    EXPECT_TRUE(waitUntil([&] { return !actions_.isEmpty(); })) << c.keys;
    EXPECT_EQ(actions_, QStringList{QLatin1String(c.action)}) << c.keys;
  }
}

TEST_F(GlobalHotKeysManagerTest, UnregisteringDropsEveryHotKeyUntilTheNextRegistration) {
  const auto manager = makeManager();
  manager->unregisterHotKeys();
  EXPECT_FALSE(manager->hotKeysEnabled());
  EXPECT_EQ(heldHotKeys(*manager), 0);
  ASSERT_TRUE(pressKey(QStringLiteral("ctrl+shift+1")));
  // The result is dropped because running out of time is the good outcome: the wait gives an
  // unwanted action a chance to arrive before the list is checked.
  waitUntil([&] { return !actions_.isEmpty(); }, 1000);
  EXPECT_TRUE(actions_.isEmpty());

  // A shortcut changed meanwhile is picked up by the next registration.
  settings_->setShortcut(KeyCombo(100, 2048), ShortcutKey::capturePreviousArea);  // option+F8
  manager->registerHotKeys();
  EXPECT_TRUE(manager->hotKeysEnabled());
  // The four defaults and the previous-area shortcut just stored.
  EXPECT_EQ(heldHotKeys(*manager), 5);
  ASSERT_TRUE(pressKey(QStringLiteral("alt+F8")));
  EXPECT_TRUE(waitUntil([&] { return !actions_.isEmpty(); }));
  EXPECT_EQ(actions_, QStringList{QStringLiteral("capturePreviousArea")});
}

TEST_F(GlobalHotKeysManagerTest, TheLaterRowTakesASharedCombination) {
  // This is the default of selectShortcut, so two rows now ask for ctrl+shift+1. It must be stored
  // before the manager registers its keys.
  settings_->setShortcut(KeyCombo(18, 768), ShortcutKey::selectScreenArea);
  const auto manager = makeManager();
  ASSERT_TRUE(pressKey(QStringLiteral("ctrl+shift+1")));
  ASSERT_TRUE(waitUntil([&] { return !actions_.isEmpty(); }));
  // Leaves time for a second action, which would mean that both rows answered the one press.
  waitUntil([&] { return actions_.size() > 1; }, 500);
  EXPECT_EQ(actions_, QStringList{QStringLiteral("selectScreenArea")});
}

TEST_F(GlobalHotKeysManagerTest, ThePopoverToggleActsOncePerThrottleInterval) {
  settings_->setShortcut(KeyCombo(98, 256 | 512), ShortcutKey::toggleMenuBar);  // cmd+shift+F7
  const auto manager = makeManager();
  // A hot key of its own pressed after the toggles: once it has fired, every
  // press before it has been handled too.
  int probes = 0;
  // No default uses this combination and the manager does not own it, so it fires whatever the
  // throttle does.
  const HotKey probe(KeyCombo(100, 2048), [&probes] { ++probes; });  // option+F8
  // Three quick presses, well inside the interval.
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10"),
                             QStringLiteral("ctrl+shift+F7"), QStringLiteral("ctrl+shift+F7"),
                             QStringLiteral("ctrl+shift+F7"), QStringLiteral("alt+F8")}));
  ASSERT_TRUE(waitUntil([&] { return probes == 1; }));
  // Guards the count below: had the interval run out between the presses, a second action would be
  // correct and the count would prove nothing.
  EXPECT_TRUE(manager->isToggleMenuBarThrottled()) << "the presses came inside the interval";
  EXPECT_EQ(actions_.size(), 1) << "one action for the three presses";

  // One after the interval has run out acts again.
  ASSERT_TRUE(waitUntil([&] { return !manager->isToggleMenuBarThrottled(); }));
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F7"), QStringLiteral("alt+F8")}));
  ASSERT_TRUE(waitUntil([&] { return probes == 2; }));
  // The list was not cleared, so it holds one action from the burst of three and one from the
  // later press.
  EXPECT_EQ(actions_, (QStringList{QStringLiteral("toggleMenuBar"), QStringLiteral("toggleMenuBar")}));
}

TEST_F(GlobalHotKeysManagerTest, FullScreenCaptureUploadsOrAlerts) {
  settings_->setShortcut(KeyCombo(100, 2048), ShortcutKey::takeFullScreenScreenshot);  // option+F8
  const auto manager = makeManager();
  const QUrl file = QUrl::fromLocalFile(folder_.filePath(QStringLiteral("Screen Shot.png")));
  // Success shares only when there is a file, and a failure alerts except when no screen was
  // found, which stays silent.
  struct Case {
    const char* name;
    CaptureResult<ScreenshotData> result;
    std::size_t shared;
    QStringList alerts;
  } cases[] = {
      {"captured", CaptureResult<ScreenshotData>::success({QImage(), QRectF(), file}), 1, {}},
      {"no file", CaptureResult<ScreenshotData>::success({}), 0, {}},
      {"no screen under the mouse",
       CaptureResult<ScreenshotData>::failure(ScreenshotError(ScreenshotError::Kind::currentScreenNotFound)), 0, {}},
      {"failed",
       CaptureResult<ScreenshotData>::failure(ScreenshotError(ScreenshotError::Kind::errorResizingCapturedImage)), 0,
       {QStringLiteral("Can't capture full screen. Error: ") +
        ScreenshotError(ScreenshotError::Kind::errorResizingCapturedImage).localizedDescription()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    share_->shared.clear();
    alerts_->messages.clear();
    nextCapture_ = c.result;
    bool captured = false;
    const auto hotKey = manager->hotKey(ShortcutKey::takeFullScreenScreenshot);
    ASSERT_TRUE(hotKey);
    // Two of the cases neither share nor alert, so there is no result to wait for. The release of
    // the key follows its press and marks the end of the case instead. The handler is set anew
    // each time because it refers to this round's flag.
    const_cast<HotKey*>(hotKey)->setKeyUpHandler([&] { captured = true; });
    ASSERT_TRUE(pressKey(QStringLiteral("alt+F8")));
    ASSERT_TRUE(waitUntil([&] { return captured; }));
    EXPECT_EQ(share_->shared.size(), c.shared);
    // The size check above does not stop the test, so the first item is read only if there is one.
    if (!share_->shared.empty()) {
      EXPECT_EQ(share_->shared[0]->fileURL(), file);
      EXPECT_TRUE(dynamic_cast<const Screenshot*>(share_->shared[0].get()));
    }
    EXPECT_EQ(alerts_->messages, c.alerts);
  }
  // The full-screen key must not run one of the start-up actions as well.
  EXPECT_TRUE(actions_.isEmpty());
}

}  // namespace
}  // namespace kelvo
