// The sort menu's marks as the list's view model drives them.
#include "menubar/sort_items_menu_manager.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "core/settings.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "support/english_texts.h"
#include "support/posted_events.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

namespace kelvo::test {
namespace {

// "Date ↓" for the entry that is on, with the arrow it shows; "" when
// none is.
QString marks(QMenu* menu) {
  // The pattern to compare with: the down arrow in the menu's tint, at the same 14 by 14 size the
  // icons are read at below. Another size or tint would make every arrow look different.
  const QImage down = tintedTemplate(AssetCatalogue::requiredImage(QStringLiteral("arrow_sort_down")),
                                     AssetCatalogue::color(QStringLiteral("menu_images_color")))
                          .pixmap(QSize(14, 14))
                          .toImage();
  QStringList on;
  for (const QAction* item : menu->actions()) {
    if (!SortItemsMenuManager::isOn(item)) continue;
    const QImage arrow = item->icon().pixmap(QSize(14, 14)).toImage();
    // Only an icon equal to the pattern pixel for pixel is "down", and any other picture counts as
    // "up". " ?" means that the entry is on but has no icon.
    on.append(item->text() + (arrow.isNull() ? " ?" : arrow == down ? " down" : " up"));
  }
  return on.join(QStringLiteral(", "));
}

// Puts the real view model, settings and sort menu on top of a fake store, so a pick travels the
// whole way to the sort settings and back to the marks.
class SortItemsMenuGui : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    store_ = std::make_shared<FakeCaptureStore>(home_.path(), std::make_shared<FakeShareStatesService>());
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService,
                                                        [] { return std::make_shared<RecordingPasteboard>(); });
    viewModel_ = MenuBarViewModel::create(container_);
  }

  // The manager belongs to the view model, so the reference holds only as long as viewModel_ does.
  SortItemsMenuManager& manager() { return viewModel_->sortItemsMenuManager(); }
  QMenu* menu() { return manager().sortItemsMenu(); }
  // Looking for an entry builds the menu if there is none yet. The title must match exactly,
  // otherwise the result is null.
  QAction* entry(const QString& title) {
    for (QAction* item : menu()->actions()) {
      if (item->text() == title) return item;
    }
    return nullptr;
  }

  EnglishTexts texts_;
  QTemporaryDir home_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<MenuBarViewModel> viewModel_;
};

TEST_F(SortItemsMenuGui, TheMenuIsALabelASeparatorAndThreeKinds) {
  const QList<QAction*> items = menu()->actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_TRUE(items[1]->isSeparator());
  QStringList titles;
  // The first two are the label and the separator, so the kinds begin at index 2.
  for (const QAction* item : items.mid(2)) titles.append(item->text());
  EXPECT_EQ(titles, (QStringList{"Date", "Type", "Size"}));
  EXPECT_EQ(menu(), menu()) << "built once";
}

TEST_F(SortItemsMenuGui, PicksMarkTheChosenKindWithItsOrder) {
  // The first marks arrive through posted events, which have to run before the menu is read.
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(marks(menu()), QStringLiteral("Date down")) << "newest first at every launch";
  // The steps build on each other. Picking the kind that is on turns its order round: Date goes
  // from down to up and back. Picking another starts with that kind's own order, down for Size and
  // up for Type.
  const struct {
    const char* pick;
    const char* marks;
    ScreenCaptureSortOption option;
    bool ascending;
  } steps[] = {
      {"Date", "Date up", ScreenCaptureSortOption::modificationDate, true},
      {"Date", "Date down", ScreenCaptureSortOption::modificationDate, false},
      {"Size", "Size down", ScreenCaptureSortOption::fileSize, false},
      {"Size", "Size up", ScreenCaptureSortOption::fileSize, true},
      {"Type", "Type up", ScreenCaptureSortOption::captureType, true},
  };
  for (const auto& step : steps) {
    QAction* item = entry(QString::fromUtf8(step.pick));
    ASSERT_NE(item, nullptr) << step.pick;
    item->trigger();
    // The sort settings must have changed by the time trigger() returns. The marks may follow on a
    // later turn, so they are awaited.
    EXPECT_EQ(viewModel_->sortSettings.value().option, step.option) << step.pick;
    EXPECT_EQ(viewModel_->sortSettings.value().ascending, step.ascending) << step.pick;
    QTRY_COMPARE_WITH_TIMEOUT(marks(menu()), QString::fromUtf8(step.marks), 1000);
  }
}

TEST_F(SortItemsMenuGui, TheSameChoiceTwiceUpdatesTheMenuOnce) {
  // Builds the menu first, so the choices below have to update one that exists.
  menu();
  ASSERT_TRUE(waitForPostedEvents());
  manager().currentSelectedItem.send({SortItemsMenuType::bySize, SortOrderType::descending});
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(marks(menu()), QStringLiteral("Size down"));
  // Wiped by hand: only a real update would put the arrow back.
  entry(QStringLiteral("Size"))->setIcon(QIcon());
  // Kind and order are the same as before, so no update may come: Size stays on, still without its
  // arrow, and reads "Size ?".
  manager().currentSelectedItem.send({SortItemsMenuType::bySize, SortOrderType::descending});
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(marks(menu()), QStringLiteral("Size ?"));
  // A new order for the same kind is a new choice. That the arrow returns also shows that updates
  // were still getting through.
  manager().currentSelectedItem.send({SortItemsMenuType::bySize, SortOrderType::ascending});
  QTRY_COMPARE_WITH_TIMEOUT(marks(menu()), QStringLiteral("Size up"), 1000);
}

TEST_F(SortItemsMenuGui, MarksSentBeforeTheMenuIsBuiltShowWhenItIs) {
  manager().currentSelectedItem.send({SortItemsMenuType::byType, SortOrderType::descending});
  ASSERT_TRUE(waitForPostedEvents());
  // Has to come before the next line, since asking for the menu is what builds it.
  EXPECT_FALSE(manager().hasMenu());
  // Nothing is sent after the menu is built, so it must take up the last choice while being built.
  EXPECT_EQ(marks(menu()), QStringLiteral("Type down"));
  EXPECT_FALSE(SortItemsMenuManager::isOn(menu()->actions()[0])) << "the label is never on";
  EXPECT_FALSE(SortItemsMenuManager::isOn(menu()->actions()[1])) << "nor the separator";
}

}  // namespace
}  // namespace kelvo::test
