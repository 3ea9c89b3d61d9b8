// The presets menu: its items, check marks and the preset callback.
#include "capture/presets_menu_manager.h"
#include "capture/size_control_view_controller.h"
#include "platform/logging/log.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelvo {
namespace {

// Installs the English translation before a test makes a menu, because the tests compare titles
// literally. The translator is a member, so it outlives its installation, which TearDown ends.
class PresetsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(translator_.load(QStringLiteral(":/i18n/kelvo_en.qm")));
    QCoreApplication::installTranslator(&translator_);
  }
  void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

  QTranslator translator_;
  PresetsMenuManager manager_;
};

TEST_F(PresetsMenuTest, OffersEveryPresetInOrderWithItsTitleAndPreset) {
  const std::unique_ptr<QMenu> menu =
      manager_.makeMenu(SizeControlViewController::allPresets(), SelectionPresetType::freeform);
  EXPECT_EQ(menu->title(), QStringLiteral("Presets"));
  const QList<QAction*> items = menu->actions();
  const std::vector<std::pair<SelectionPresetType, QString>> expected{
      {SelectionPresetType::freeform, QStringLiteral("Freeform")},
      {SelectionPresetType::fullScreen, QStringLiteral("Fullscreen")},
      {SelectionPresetType::p_9_16, QStringLiteral("9:16 - TikTok/Instagram Stories")},
      {SelectionPresetType::p_1_1, QStringLiteral("1:1 - Instagram Post")},
      {SelectionPresetType::p_16_9, QStringLiteral("16:9 - Youtube Video")},
  };
  // Fatal on a mismatch, because the loop indexes the items by the expected list.
  ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].second.toStdString());
    EXPECT_EQ(items[i]->text(), expected[i].second);
    // The preset travels in the action's data as a typed QVariant, and a picked item is mapped
    // back through it and not through its text.
    EXPECT_EQ(items[i]->data().value<SelectionPresetType>(), expected[i].first);
    EXPECT_TRUE(items[i]->isEnabled());
    EXPECT_TRUE(items[i]->shortcut().isEmpty());
  }
}

TEST_F(PresetsMenuTest, ChecksExactlyThePresetInForce) {
  const QList<SelectionPresetType> all = SizeControlViewController::allPresets();
  std::vector<std::optional<SelectionPresetType>> cases(all.begin(), all.end());
  // The list also gets a case without a selection: the five presets and none make six menus.
  cases.push_back(std::nullopt);
  for (const std::optional<SelectionPresetType>& selected : cases) {
    SCOPED_TRACE(selected ? rawValue(*selected).toStdString() : "none");
    const std::unique_ptr<QMenu> menu = manager_.makeMenu(all, selected);
    QList<SelectionPresetType> checked;
    for (QAction* item : menu->actions()) {
      // All checked items are collected, so a second mark beside the right one fails as well.
      if (item->isChecked()) checked.append(item->data().value<SelectionPresetType>());
    }
    if (selected) {
      EXPECT_EQ(checked, QList<SelectionPresetType>{*selected});
    } else {
      EXPECT_TRUE(checked.isEmpty());
    }
  }
}

TEST_F(PresetsMenuTest, KeepsTheGivenOrderAndSubset) {
  // The presets are given in the reverse of their usual order, and the selected one, fullScreen,
  // is not among them. The menu must neither sort, nor add the missing preset, nor check another
  // in its place.
  const QList<SelectionPresetType> some{SelectionPresetType::p_16_9, SelectionPresetType::freeform};
  const std::unique_ptr<QMenu> menu = manager_.makeMenu(some, SelectionPresetType::fullScreen);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->data().value<SelectionPresetType>(), SelectionPresetType::p_16_9);
  EXPECT_EQ(menu->actions()[1]->data().value<SelectionPresetType>(), SelectionPresetType::freeform);
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  EXPECT_FALSE(menu->actions()[1]->isChecked());
}

TEST_F(PresetsMenuTest, APickedItemCallsTheActionWithItsPreset) {
  std::vector<SelectionPresetType> picked;
  manager_.selectedPresetAction = [&picked](SelectionPresetType preset) { picked.push_back(preset); };
  const std::unique_ptr<QMenu> menu = manager_.makeMenu(SizeControlViewController::allPresets(), std::nullopt);
  // Item 2 is 9:16 and item 0 is freeform. trigger() runs the connected slots before it returns,
  // so the list can be checked without an event loop.
  menu->actions()[2]->trigger();
  menu->actions()[0]->trigger();
  EXPECT_EQ(picked, (std::vector<SelectionPresetType>{SelectionPresetType::p_9_16, SelectionPresetType::freeform}));
}

TEST_F(PresetsMenuTest, AnItemWithoutAPresetIsLoggedAndIgnored) {
  std::vector<QString> lines;
  // The sink refers to a local list, so it has to be removed before the test returns. Messages of
  // other levels are left out of the comparison.
  Log::setSink([&lines](LogLevel level, const QString& line) {
    if (level == LogLevel::info) lines.push_back(line);
  });
  int calls = 0;
  manager_.selectedPresetAction = [&calls](SelectionPresetType) { ++calls; };
  QAction stranger(QStringLiteral("Other"));
  // The text names a preset, yet the data holds a string and not a SelectionPresetType, so the
  // item counts as having none.
  stranger.setData(QStringLiteral("p_1_1"));
  manager_.itemPressed(&stranger);
  manager_.itemPressed(nullptr);
  Log::setSink(nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Incorrect menu item. Doesn't contain id"),
                                         QStringLiteral("Incorrect menu item. Doesn't contain id")}));
}

TEST_F(PresetsMenuTest, PicksWithoutActionOrAfterTheManagerIsGoneDoNothing) {
  const std::unique_ptr<QMenu> menu = manager_.makeMenu(SizeControlViewController::allPresets(), std::nullopt);
  menu->actions()[1]->trigger();  // no action set

  int calls = 0;
  // Declared outside the block so that the menu outlives the manager that made it.
  std::unique_ptr<QMenu> orphan;
  {
    PresetsMenuManager shortLived;
    shortLived.selectedPresetAction = [&calls](SelectionPresetType) { ++calls; };
    orphan = shortLived.makeMenu(SizeControlViewController::allPresets(), std::nullopt);
  }
  // The manager is destroyed by now, so the item must not reach it or its action. The counter is
  // still alive and would show a call.
  orphan->actions()[3]->trigger();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kelvo
