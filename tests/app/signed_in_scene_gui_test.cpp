/*
 * Runs the signed-in menu bar scene in a real window, from the capture store's list of files to
 * the clicks of a user. Each test registers settings, store, actions and pasteboard in a
 * container, builds the scene from it and then announces files through the store, which the
 * scene's view model picks up. What the user does comes back out through the recording menu
 * delegate or the fake store, and the tests read it there. The window has to be exposed before
 * anything is clicked, and menus and message boxes are polled for because they may appear in a
 * later turn of the event loop.
 */
#include "app/signed_in_view.h"

#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/settings.h"
#include "menubar/menu_bar_scene_assembler.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QAbstractButton>

namespace kelvo::test {
namespace {

class ListDelegate final : public MenuBarViewControllerDelegate {
 public:
  void selectScreenArea() override {}
  void showPopover() override {}
  void closePopover() override { ++closes; }
  int closes = 0;
};

// Records only the request for the settings. The other requests do nothing, so a list equal to one
// "settings" entry means that request came exactly once, but says nothing about the rest.
class MenuDelegate final : public MainSettingsMenuManagerDelegate {
 public:
  void openSettingsFromMenu() override { calls.append("settings"); }
  void capturePreviousSelectionFromMenu() override {}
  void captureWindowFromMenu() override {}
  void recordWindowFromMenu() override {}
  void checkForUpdates() override {}
  void logout() override {}
  QStringList calls;
};

// An open popup menu is a top-level widget of its own, so it is looked for among the application's
// windows and not below the view. The result is null while no menu is visible, which lets the
// caller poll.
QMenu* shownMenu() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) return menu;
  }
  return nullptr;
}

TEST(SignedInSceneGui, TheSceneFollowsTheLibraryAndItsGearButtonOpensTheGearMenu) {
  EnglishTexts texts;
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("Kelvo"));
  QDir().mkpath(folder);
  Container container;
  UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
  auto settings = std::make_shared<Settings>(QStringLiteral("links.test"), defaults, container);
  auto store = std::make_shared<FakeCaptureStore>(folder, std::make_shared<FakeShareStatesService>());
  // The factories return the objects made above, so the store the test changes is the one the
  // scene listens to. They capture by reference and must not be called after these locals are
  // gone.
  container.registerFactory<SettingsService>(service_keys::settingsService, [&] { return settings; });
  container.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService, [&] { return store; });
  container.registerFactory<ScreenCaptureActionsService>(service_keys::screenCaptureActionsService,
                                                         [&] { return std::make_shared<ScreenCaptureActions>(container); });
  container.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService,
                                                     [] { return std::make_shared<RecordingPasteboard>(); });
  ListDelegate list;
  MenuDelegate menu;
  std::unique_ptr<MenuBarScene> scene = makeSignedInScene(list, menu, container);
  // The factory function returns the general scene type; the cast checks that a signed-in user
  // gets the list scene and gives access to its view model.
  auto* listScene = dynamic_cast<MenuBarListScene*>(scene.get());
  ASSERT_NE(listScene, nullptr);
  ASSERT_NE(listScene->viewModel(), nullptr);
  writeFile(folder + QStringLiteral("/a.png"));
  store->setURLs({QUrl::fromLocalFile(folder + QStringLiteral("/a.png"))});
  // The check follows setURLs without a turn of the event loop, so the view model has to take over
  // the list at once.
  EXPECT_EQ(listScene->viewModel()->visibleItems.value().size(), 1);
  EXPECT_FALSE(scene->modalWindowPresented());

  QWidget* view = scene->viewController();
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  auto* gear = view->findChild<QAbstractButton*>(QStringLiteral("gearButton"));
  ASSERT_NE(gear, nullptr);
  QTest::mouseClick(gear, Qt::LeftButton);
  QMenu* shown = nullptr;
  // The assignment inside the condition keeps the menu that was found, so the lines below work on
  // the same one. The wait gives up after 5 seconds.
  QTRY_VERIFY_WITH_TIMEOUT((shown = shownMenu()) != nullptr, 5000);
  EXPECT_EQ(shown->objectName(), QStringLiteral("mainSettingsMenu"));
  // The action is triggered directly, which ties the test to the settings entry being the first in
  // the menu. Triggering this way does not close the popup, so it is closed by hand.
  shown->actions().first()->trigger();
  shown->close();
  EXPECT_EQ(menu.calls, QStringList{"settings"});
}


TEST(SignedInSceneGui, ThePopoverStaysWhileTheDeleteConfirmationIsUpAndCancelDeletesNothing) {
  EnglishTexts texts;
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("Kelvo"));
  QDir().mkpath(folder);
  Container container;
  UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
  // With this default on, the confirmation speaks of moving to the Trash, which the text checked
  // below relies on. It is set before the settings object is made.
  defaults.setBool(QStringLiteral("trashMenuBarItems"), true);
  auto settings = std::make_shared<Settings>(QStringLiteral("links.test"), defaults, container);
  auto store = std::make_shared<FakeCaptureStore>(folder, std::make_shared<FakeShareStatesService>());
  container.registerFactory<SettingsService>(service_keys::settingsService, [&] { return settings; });
  container.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService, [&] { return store; });
  container.registerFactory<ScreenCaptureActionsService>(service_keys::screenCaptureActionsService,
                                                         [&] { return std::make_shared<ScreenCaptureActions>(container); });
  container.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService,
                                                     [] { return std::make_shared<RecordingPasteboard>(); });
  ListDelegate list;
  MenuDelegate menu;
  std::unique_ptr<MenuBarScene> scene = makeSignedInScene(list, menu, container);
  auto* listScene = dynamic_cast<MenuBarListScene*>(scene.get());
  ASSERT_NE(listScene, nullptr);
  // Six real files are written and announced, and the same set is selected later. The number shows
  // up in the confirmation as "6 items", and the files on disk prove at the end that nothing was
  // removed.
  QSet<QUrl> six;
  for (int i = 0; i < 6; ++i) {
    const QString file = folder + QStringLiteral("/%1.png").arg(i);
    writeFile(file);
    six.insert(QUrl::fromLocalFile(file));
  }
  store->setURLs(six);
  QWidget* view = scene->viewController();
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  listScene->viewModel()->selectedItems.send(six);
  // The call returns while the question is still open, so the test can go on to answer it. The
  // window passed here is the one below which the message box is searched.
  listScene->viewModel()->deleteSelectedItems(view->window());

  QMessageBox* sheet = nullptr;
  // The box must be both present and visible, since a box that exists but is not yet shown could
  // not be answered by a user.
  QTRY_VERIFY_WITH_TIMEOUT((sheet = view->window()->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"))) &&
                               sheet->isVisible(),
                           5000);
  EXPECT_EQ(sheet->informativeText(), QStringLiteral("6 items will be moved to the Trash."));
  // The popover asks the scene before it closes.
  EXPECT_TRUE(scene->modalWindowPresented());
  QAbstractButton* cancel = nullptr;
  // The button is found by its label, so this works only with the English texts set up at the
  // start of the test.
  for (QAbstractButton* button : sheet->buttons()) {
    if (button->text() == QStringLiteral("Cancel")) cancel = button;
  }
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  QTRY_VERIFY_WITH_TIMEOUT(!scene->modalWindowPresented(), 5000);
  // A deletion wrongly started by Cancel could still be waiting in the event loop; this gives it
  // 100 ms to run before the checks.
  QTest::qWait(100);
  EXPECT_TRUE(store->removed.isEmpty());
  for (const QUrl& url : six) EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
}

}  // namespace
}  // namespace kelvo::test
