// The General tab: the capture folder, the switches, launch at login, the
// experimental-features message and the acknowledgements window.
#include "core/permissions_scene_service.h"
#include "settings/acknowledgments_window_controller.h"
#include "settings/settings_general_view_controller.h"
#include "settings_pane_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace kelvo {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;

// Hooks stand in for the folder dialog, the message box and the browser, so a click returns at
// once and the test reads what was asked for from the recorded lists.
class SettingsGeneralTest : public test::SettingsPaneFixture {
 protected:
  SettingsGeneralViewController& pane() {
    // The pane is built on the first call only. Stored defaults and mock behaviour that it should
    // see while loading must be set up before that call; later calls return the same pane until
    // pane_ is reset.
    if (!pane_) {
      pane_ = std::make_unique<SettingsGeneralViewController>(container);
      // The answer is read from nextChoice at the time of the click, so a test can change it
      // between clicks. An empty optional plays the user cancelling.
      pane_->setChooseFolder([this](const QString& message, const QString& start) {
        dialogMessages.push_back(message);
        dialogStarts.push_back(start);
        return nextChoice;
      });
      pane_->setInform([this](const QString& text, const QString& button) {
        informed.push_back(text);
        buttons.push_back(button);
      });
      pane_->setOpenURL([this](const QUrl& url) { opened.push_back(url); });
      pane_->resize(500, 400);
      // Loading is called by hand, and before show(), so the controls are looked at only after the
      // pane has filled them.
      pane_->viewDidLoad();
      pane_->show();
    }
    return *pane_;
  }

  // The folder expected when nothing is stored: "Kelvo" inside the temporary Pictures folder, not
  // the user's own.
  QString defaultFolder() const { return QDir(picturesFolder()).filePath(QStringLiteral("Kelvo")); }

  // Being a member of the derived class, the pane is destroyed before the container, the defaults
  // and the mocks of the base classes.
  std::unique_ptr<SettingsGeneralViewController> pane_;
  std::optional<QString> nextChoice;
  QStringList dialogMessages, dialogStarts, informed, buttons;
  QList<QUrl> opened;
};

TEST_F(SettingsGeneralTest, EachSwitchWritesItsKey) {
  struct Case {
    const char* name;
    // A pointer to the getter lets one loop drive every checkbox in the table. The pane is shared
    // by all rows, so each row must use a key of its own.
    QCheckBox* (SettingsGeneralViewController::*checkbox)() const;
    QString key;
    bool byDefault;
  };
  const Case cases[] = {
      {"hide desktop icons", &SettingsGeneralViewController::hideDesktopIconsCheckbox,
       QStringLiteral("hideCursorsButtonBeforeCapture"), false},
      {"disable tooltips", &SettingsGeneralViewController::disableTooltipsCheckbox,
       QStringLiteral("disableTooltipsDuringCapture"), false},
      {"animate tray icon", &SettingsGeneralViewController::animateMenuBarCheckbox,
       QStringLiteral("animateMenuBarAppearance"), true},
      {"experimental", &SettingsGeneralViewController::experimentalFeaturesCheckbox,
       QStringLiteral("experimentalFeatures"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QCheckBox* box = (pane().*c.checkbox)();
    // The first pass through here also builds the pane, so the check on the key below covers
    // loading as well as reading the box.
    EXPECT_EQ(box->isChecked(), c.byDefault);
    EXPECT_FALSE(defaults->contains(c.key)) << "nothing is written before the user acts";
    box->click();
    // Comparing with an optional tells a stored false from a missing key. For "animate tray icon",
    // true by default, the first click must store false and the second must store true, not remove
    // the key.
    EXPECT_EQ(defaults->boolForKey(c.key), std::optional<bool>(!c.byDefault));
    box->click();
    EXPECT_EQ(defaults->boolForKey(c.key), std::optional<bool>(c.byDefault));
  }
}

TEST_F(SettingsGeneralTest, StoredSwitchesAreShown) {
  // Written before the first pane() call, as the boxes take their state when the pane loads. Both
  // values are the opposite of the defaults, so a pane that ignored the file would fail.
  defaults->setBool(QStringLiteral("hideCursorsButtonBeforeCapture"), true);
  defaults->setBool(QStringLiteral("animateMenuBarAppearance"), false);
  // The launch box is driven by the login service here; no "autoLogin" key is stored.
  ON_CALL(*autoLogin, isEnabled()).WillByDefault(Return(true));
  EXPECT_TRUE(pane().hideDesktopIconsCheckbox()->isChecked());
  EXPECT_FALSE(pane().animateMenuBarCheckbox()->isChecked());
  EXPECT_TRUE(pane().launchAtStartupCheckbox()->isChecked());
  EXPECT_TRUE(pane().kelvoVersionLabel()->text().startsWith(QStringLiteral("Version: ")));
}

TEST_F(SettingsGeneralTest, UncheckingDisableTooltipsRestoresTheDelayAtOnce) {
  // Set before the pane exists, so loading it must not restore the delay either.
  EXPECT_CALL(*tooltips, restoreSystemDelay()).Times(0);
  pane().disableTooltipsCheckbox()->click();  // on: the delay is left alone
  ::testing::Mock::VerifyAndClearExpectations(tooltips.get());
  // The first expectation has been verified and cleared by now, so this one counts the second
  // click alone. A single Times(1) over both clicks could not tell which of them made the call.
  EXPECT_CALL(*tooltips, restoreSystemDelay()).Times(1);
  pane().disableTooltipsCheckbox()->click();  // off
}

TEST_F(SettingsGeneralTest, ExperimentalFeaturesTellTheUserToRestart) {
  pane().experimentalFeaturesCheckbox()->click();
  pane().experimentalFeaturesCheckbox()->click();
  // The switch is off by default, so the first click gives the "enable" text and the second the
  // "disable" one. Comparing whole lists also proves that each click informs exactly once.
  EXPECT_EQ(informed, QStringList({QStringLiteral("Please restart the app to enable experimental features"),
                                   QStringLiteral("Please restart the app to disable experimental features")}));
  EXPECT_EQ(buttons, QStringList({QStringLiteral("Got it"), QStringLiteral("Got it")}));
}

TEST_F(SettingsGeneralTest, LaunchAtLoginRegistersAndStoresAutoLogin) {
  // The mock reports the login item as off unless told otherwise, so the box starts unchecked and
  // one click asks for true. Without Times, the expectation demands exactly one call.
  EXPECT_CALL(*autoLogin, setEnabled(true));
  pane().launchAtStartupCheckbox()->click();
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("autoLogin")), std::optional<bool>(true));
}

TEST_F(SettingsGeneralTest, RefusedLoginItemShowsTheErrorAndTheRealStatus) {
  // This is the status the pane has to fall back to: the click ticks the box, setEnabled throws,
  // and the box must then show false again.
  ON_CALL(*autoLogin, isEnabled()).WillByDefault(Return(false));
  EXPECT_CALL(*autoLogin, setEnabled(true)).WillOnce(Throw(AutoLoginError("The autostart folder is read-only")));
  EXPECT_CALL(*alerts, presentError(QStringLiteral("The autostart folder is read-only")));
  pane().launchAtStartupCheckbox()->click();
  EXPECT_FALSE(pane().launchAtStartupCheckbox()->isChecked());
  // The key must not be written when the service refuses, or the stored value would disagree with
  // the login item.
  EXPECT_FALSE(defaults->contains(QStringLiteral("autoLogin")));
}

TEST_F(SettingsGeneralTest, FolderDefaultsToPicturesKelvoAndResetWithNothingStoredDoesNothing) {
  // Placed before the first pane() call, so that neither loading nor the reset may tell the
  // library of a change.
  EXPECT_CALL(*captureStore, changeDirectory()).Times(0);
  EXPECT_EQ(pane().itemsDirectoryLabelValue()->text(), defaultFolder());
  pane().itemsDirectoryResetButton()->click();
  EXPECT_FALSE(defaults->contains(QStringLiteral("kelvoUserFilesDirectory")));
}

TEST_F(SettingsGeneralTest, BrowsingStoresTheFolderOnceAndResetRemovesTheKey) {
  const QString chosen = home.filePath(QStringLiteral("Elsewhere"));
  // The two calls are the first browse and the final reset. The repeated choice and the cancelled
  // dialog in between must add none.
  EXPECT_CALL(*captureStore, changeDirectory()).Times(2);
  nextChoice = chosen;
  pane().itemsDirectoryBrowseButton()->click();
  EXPECT_EQ(dialogMessages.value(0), QStringLiteral("Choose the folder for your captures:"));
  // With nothing stored, the dialog starts in the default folder; the second one, below, starts in
  // the folder chosen here.
  EXPECT_EQ(dialogStarts.value(0), defaultFolder());
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("kelvoUserFilesDirectory")), std::optional<QString>(chosen));
  EXPECT_EQ(pane().itemsDirectoryLabelValue()->text(), chosen);

  // nextChoice still holds the first folder.
  pane().itemsDirectoryBrowseButton()->click();  // the same folder again: the library is not told
  EXPECT_EQ(dialogStarts.value(1), chosen);

  // Emptying the optional makes the dialog hook return no folder; the stored one must survive
  // that.
  nextChoice.reset();  // cancelled
  pane().itemsDirectoryBrowseButton()->click();
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("kelvoUserFilesDirectory")), std::optional<QString>(chosen));

  pane().itemsDirectoryResetButton()->click();
  // Reset removes the key instead of storing the default path, and the label falls back to the
  // default folder.
  EXPECT_FALSE(defaults->contains(QStringLiteral("kelvoUserFilesDirectory")));
  EXPECT_EQ(pane().itemsDirectoryLabelValue()->text(), defaultFolder());
}

TEST_F(SettingsGeneralTest, LearnAboutOpensThePageInTheBrowser) {
  pane().learnAboutKelvoButton()->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), SettingsGeneralViewController::aboutPageURL());
}

TEST_F(SettingsGeneralTest, AcknowledgementsOpenOneWindowAndANewOneAfterClosing) {
  pane().acknowlegmentsButton()->click();
  // A QPointer turns null when its object is destroyed, so the test can watch the window's end
  // without owning it.
  QPointer<AcknowledgmentsWindowController> first = pane().acknowledgmentsWindowController();
  ASSERT_TRUE(first);
  pane().acknowlegmentsButton()->click();
  EXPECT_EQ(pane().acknowledgmentsWindowController(), first.data());
  first->close();
  // The pane must forget the window as soon as it closes, while the object itself may be deleted
  // later from the event loop, hence the wait on the next line.
  EXPECT_EQ(pane().acknowledgmentsWindowController(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  pane().acknowlegmentsButton()->click();
  QPointer<AcknowledgmentsWindowController> second = pane().acknowledgmentsWindowController();
  ASSERT_TRUE(second);
  pane_.reset();  // the window goes with the pane
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
}

// Builds plain windows and counts them.
class CountingPermissionsScene final : public PermissionsSceneService {
 public:
  // The window has no parent and the caller gets a bare pointer. WA_DeleteOnClose makes Qt delete
  // the window once it is closed.
  QWidget* assemble() override {
    ++built;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(600, 190);
    return window;
  }
  int built = 0;
};

TEST_F(SettingsGeneralTest, PermissionsOpenOneCentredWindowAndANewOneAfterClosing) {
  auto scene = std::make_shared<CountingPermissionsScene>();
  // Registered before the pane is first built. The lambda holds its own shared pointer, so the
  // scene stays alive with the factory while the test reads its count.
  container.registerFactory<PermissionsSceneService>(service_keys::permissionsSceneService, [scene] { return scene; });
  QPushButton* button = pane().permissionsButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), qtTrId("general_settings_kelvo_permissions"));
  EXPECT_TRUE(button->isVisible());
  button->click();
  QPointer<QWidget> first = pane().permissionsWindowController();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  const QRect area = pane().window()->screen()->availableGeometry();
  // Only the horizontal centre is compared, with two pixels of slack for rounding and the window
  // frame.
  EXPECT_LE(std::abs(first->frameGeometry().center().x() - area.center().x()), 2);
  button->click();
  EXPECT_EQ(pane().permissionsWindowController(), first.data());
  // The second click must reuse the open window, not just return to an equal one: the scene has
  // been asked once.
  EXPECT_EQ(scene->built, 1);
  first->close();
  // Deletion on close goes through the event loop, so it is waited for before the pane's pointer
  // is checked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  EXPECT_EQ(pane().permissionsWindowController(), nullptr);
  button->click();
  EXPECT_EQ(scene->built, 2);
  QPointer<QWidget> second = pane().permissionsWindowController();
  ASSERT_TRUE(second);
  pane_.reset();  // the window goes with the pane
  // Checked without running the event loop, so the pane must have destroyed the window by the time
  // its own destructor is done.
  EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace kelvo
