// The popover's choice of what stands in for an empty capture list: the
// tutorial offer, the first-capture prompt with or without its exit button,
// or nothing once the library holds a capture.
#include "controls/activate_tutorial_view.h"
#include "controls/collection_view.h"
#include "controls/styled_button.h"
#include "controls/tutorial_view.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/hot_key_settings_service.h"
#include "core/settings.h"
#include "core/tutorial_service.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_view_controller.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menubar_fakes.h"
#include "menubar/scroll_view.h"
#include "menubar/screen_capture_actions.h"
#include "platform/reactive/passthrough_subject.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kelvo::test {
namespace {

// Stands in for the tutorial with answers worked out from two flags and the capture store, so a
// test sets up a stage by changing plain fields. The button handlers only write to `calls`; none
// of them moves the tutorial on.
class FakeTutorial final : public TutorialService {
 public:
  explicit FakeTutorial(std::shared_ptr<FakeCaptureStore> store) : store_(std::move(store)) {}
  // Worked out anew on each call from the store and the flags. With an empty store and both flags
  // at their defaults the result is false because the camera is not allowed; setting
  // `cameraAllowed` turns it true, and `finished` or a capture turns it false again.
  bool shouldShowTutorial() const override { return isStoreEmpty() && !finished && cameraAllowed; }
  bool isStoreEmpty() const override { return store_->isEmpty(); }
  bool finishedTutorial() const override { return finished; }
  // Leaves `finished` as it is. A test that wants the finished stage sets the flag itself and then
  // sends the change.
  void finishTutorial() override { calls << QStringLiteral("finish"); }
  AnyPublisher<TutorialStateChange> tutorialStateChange() const override { return changes; }
  void didTapNoThanks() override { calls << QStringLiteral("no thanks"); }
  void didTapGreat() override { calls << QStringLiteral("great"); }
  void didTapExitTutorial() override { calls << QStringLiteral("exit"); }

  bool finished = false;
  bool cameraAllowed = false;
  QStringList calls;
  // Lets a test announce a stage. The flags must be set before sending, because a listener that
  // reacts by asking the service gets its answers from them.
  PassthroughSubject<TutorialStateChange> changes;

 private:
  // Shared with the fixture, so a capture added there changes `isStoreEmpty` here at once.
  std::shared_ptr<FakeCaptureStore> store_;
};

// Only the area capture may have a key combination.
class AreaHotKey final : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    return key == ShortcutKey::selectShortcut ? combo : std::nullopt;
  }
  void writeInitialShortcuts() override {}
  // Empty until a test fills it. The fixture keeps one shared instance, so a key set after the
  // controller was made is still seen through the service.
  std::optional<KeyCombo> combo;
};

// Counts requests to show the popover, the one call these tests check. The counter can also prove
// that a later stage did not ask again.
class CountingDelegate final : public MenuBarViewControllerDelegate {
 public:
  void selectScreenArea() override {}
  void showPopover() override { ++popovers; }
  void closePopover() override {}
  int popovers = 0;
};

class MenuBarTutorialGui : public ::testing::Test {
 protected:
  // Builds the store before the tutorial, which takes a pointer to it. The factories capture
  // `this` and return the fixture's own objects, so the controller and the test body work on the
  // same store, flags and hot key.
  void SetUp() override {
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    store_ = std::make_shared<FakeCaptureStore>(folder_, std::make_shared<FakeShareStatesService>());
    tutorial_ = std::make_shared<FakeTutorial>(store_);
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<TutorialService>(tutorialService, [this] { return tutorial_; });
    container_.registerFactory<HotKeySettingsService>(hotkeySettingsService, [this] { return hotKeys_; });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService,
                                                        [] { return std::make_shared<RecordingPasteboard>(); });
  }

  // Replaces the earlier pair when called again: the new controller is built on the new view model
  // before the old controller is destroyed by the assignment. A failed assertion in here returns
  // from this helper only, not from the test that called it.
  void makeController() {
    viewModel_ = MenuBarViewModel::create(container_);
    controller_ = std::make_unique<MenuBarViewController>(viewModel_, delegate_, menu_, container_);
    controller_->show();
    // Sizes, visibility and mouse clicks are checked on the real widgets, so the window has to be
    // on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
  }

  // Writes the file before telling the store, so whoever reacts to the new set finds the file in
  // place. The set is replaced, not extended: the store then holds exactly this one capture.
  void addCapture() {
    const QString file = folder_ + QStringLiteral("/a.png");
    writeFile(file);
    store_->setURLs({QUrl::fromLocalFile(file)});
  }

  EnglishTexts texts_;
  QTemporaryDir home_;
  QString folder_;
  // Declared before `menu_`, which is constructed from it. Members are destroyed in reverse order,
  // so the controller at the end goes first, while its view model, delegate, menu and container
  // still exist.
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<FakeTutorial> tutorial_;
  std::shared_ptr<AreaHotKey> hotKeys_ = std::make_shared<AreaHotKey>();
  std::shared_ptr<MenuBarViewModel> viewModel_;
  CountingDelegate delegate_;
  MainSettingsMenuManager menu_{container_};
  std::unique_ptr<MenuBarViewController> controller_;
};

// Builds a new controller for each row, so this covers the choice made at construction rather than
// the reaction to a change. The exit button is expected only while the tutorial runs: camera
// allowed, not finished, no capture.
TEST_F(MenuBarTutorialGui, TheBackgroundFollowsTheTutorialRules) {
  struct Case {
    const char* name;
    bool capture;
    bool finished;
    bool cameraAllowed;
    // Object name of the expected view, or null when no background may be shown.
    const char* background;
    bool exitShown;
  } cases[] = {
      {"offer", false, false, false, "tutorialView", false},
      {"running", false, false, true, "activateTutorialView", true},
      {"finished", false, true, true, "activateTutorialView", false},
      {"finished without camera", false, true, false, "activateTutorialView", false},
      {"a capture", true, false, true, nullptr, false},
  };
  for (const Case& c : cases) {
    tutorial_->finished = c.finished;
    tutorial_->cameraAllowed = c.cameraAllowed;
    // Each row starts from an empty store, so a capture added by one row cannot leak into a later
    // one.
    store_->setURLs({});
    if (c.capture) addCapture();
    makeController();
    QWidget* background = controller_->backgroundView();
    if (!c.background) {
      EXPECT_EQ(background, nullptr) << c.name;
      // With no background there is no geometry or exit button state to check, and the lines below
      // would dereference null.
      continue;
    }
    ASSERT_NE(background, nullptr) << c.name;
    EXPECT_EQ(background->objectName(), QString::fromUtf8(c.background)) << c.name;
    EXPECT_TRUE(background->isVisible()) << c.name;
    // `geometry()` is relative to a widget's parent, so this comparison relies on the two sharing
    // one coordinate system.
    EXPECT_TRUE(controller_->scrollView()->geometry().contains(background->geometry())) << c.name;
    EXPECT_EQ(controller_->activeTutorialView()->exitTutorialButton()->isVisible(), c.exitShown) << c.name;
  }
}

// Walks one controller through all stages in order: offer, running, finished, first capture. Each
// stage builds on the flags and counters left by the one before, so the blocks cannot be
// reordered.
TEST_F(MenuBarTutorialGui, ViewsTalkToTheTutorialAndAStartShowsThePopover) {
  makeController();
  TutorialView* offer = controller_->tutorialView();
  ASSERT_EQ(controller_->backgroundView(), offer);
  EXPECT_EQ(offer->titleLabel()->text(), qtTrId("tutorial_view_title"));
  EXPECT_EQ(offer->leftButton()->title(), qtTrId("tutorial_view_no_thanks_btn"));
  EXPECT_EQ(offer->rightButton()->title(), qtTrId("tutorial_view_great"));
  // Right is clicked before left, so the recorded order "great", "no thanks" also proves which
  // button calls which handler.
  QTest::mouseClick(offer->rightButton(), Qt::LeftButton);
  QTest::mouseClick(offer->leftButton(), Qt::LeftButton);
  EXPECT_EQ(tutorial_->calls, (QStringList{QStringLiteral("great"), QStringLiteral("no thanks")}));

  // Started: the prompt replaces the offer and the popover is asked for.
  tutorial_->cameraAllowed = true;
  tutorial_->changes.send(TutorialStateChange::started);
  // Runs the event loop until the request arrives, since the controller may handle the change on a
  // later turn. The checks below rely on that having happened.
  EXPECT_TRUE(QTest::qWaitFor([&] { return delegate_.popovers == 1; }));
  EXPECT_EQ(controller_->backgroundView(), controller_->activeTutorialView());
  EXPECT_FALSE(offer->isVisible());
  QTest::mouseClick(controller_->activeTutorialView()->exitTutorialButton(), Qt::LeftButton);
  EXPECT_EQ(tutorial_->calls.last(), QStringLiteral("exit"));

  // Finished: the prompt stays, without its exit; the popover is not asked.
  tutorial_->finished = true;
  tutorial_->changes.send(TutorialStateChange::finished);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller_->activeTutorialView()->exitTutorialButton()->isVisible(); }));
  // Still the one request from the start. It is read after the exit button has gone, when the
  // finished change has demonstrably been handled.
  EXPECT_EQ(delegate_.popovers, 1);

  // The first capture: the list replaces it.
  addCapture();
  // No tutorial change is sent for this stage; the new set in the store alone has to remove the
  // prompt.
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller_->backgroundView() == nullptr; }, 5000));
  EXPECT_FALSE(controller_->activeTutorialView()->isVisible());
}

TEST_F(MenuBarTutorialGui, ThePromptNamesTheAreaHotKeyWhenOneIsSet) {
  tutorial_->cameraAllowed = true;
  makeController();
  ActivateTutorialView* prompt = controller_->activeTutorialView();
  ASSERT_EQ(controller_->backgroundView(), prompt);
  EXPECT_EQ(prompt->descriptionValue()->text(), qtTrId("activate_tutorial_description_no_hot_key"));
  EXPECT_EQ(prompt->title()->text(), qtTrId("activate_tutorial_title"));
  EXPECT_EQ(prompt->exitTutorialButton()->text(), qtTrId("activate_tutorial_exit_button"));

  // Set meanwhile: the next time the prompt shows, it names the key.
  hotKeys_->combo = KeyCombo(18, 768);
  // Hiding first matters: `show()` on a widget that is already visible does nothing, so the text
  // would not be refreshed.
  prompt->hide();
  prompt->show();
  // The expected text takes the key's name from the same service. The dereference needs `combo` to
  // be set, as the description is optional.
  EXPECT_EQ(prompt->descriptionValue()->text(),
            qtTrId("activate_tutorial_description_hot_key").arg(*hotKeys_->shortcutDescription(ShortcutKey::selectShortcut)));
}

}  // namespace
}  // namespace kelvo::test
