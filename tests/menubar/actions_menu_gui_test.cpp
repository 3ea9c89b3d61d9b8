/*
 * Builds real menus from captures and their states, then checks the titles, the shortcuts and what
 * reaches the delegate. A choice travels from a triggered action or a typed letter, through the
 * menu, to a recording delegate that the test reads afterwards. The menu watches its delegate
 * without owning it, so the test has to hold the shared pointer for as long as choices should
 * arrive.
 */
#include "menubar/actions_menu_creator.h"

#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTimer>

namespace kelvo::test {
namespace {

class RecordingMenuDelegate final : public ActionMenuDelegate {
 public:
  void actionMenuDidSelect(ScreenCaptureAction action,
                           const std::optional<ActionMenuRepresentedObject>& representedObject) override {
    chosen.append(action);
    // Appended together with the action, so the same index in both lists describes one choice.
    objects.append(representedObject);
  }
  QList<ScreenCaptureAction> chosen;
  QList<std::optional<ActionMenuRepresentedObject>> objects;
};

QStringList titles(const QMenu& menu) {
  QStringList result;
  for (const QAction* action : menu.actions()) result.append(action->text());
  return result;
}

TEST(ActionMenuGui, TitlesFollowTheCountAndKeysShowAsRealKeys) {
  EnglishTexts texts;
  auto delegate = std::make_shared<RecordingMenuDelegate>();
  const auto shot = std::make_shared<Screenshot>(QUrl::fromLocalFile(QStringLiteral("/c/a.png")));
  const auto other = std::make_shared<Screenshot>(QUrl::fromLocalFile(QStringLiteral("/c/b.png")));
  ActionsMenuCreator creator;

  auto one = std::make_unique<ActionMenu>(creator.makeMenu({{shot, ShareState::notUploaded}}, false, delegate));
  EXPECT_EQ(titles(*one), (QStringList{"Edit Image", "Copy", "Copy Link", "Show in Folder", "Delete", "Upload"}));
  // A bare letter without a modifier, which is why the open menu can be driven by typing E, C or D
  // alone.
  EXPECT_EQ(one->actions().at(0)->shortcut(), QKeySequence(Qt::Key_E));
  EXPECT_EQ(one->actions().at(1)->shortcut(), QKeySequence(Qt::Key_C));
  EXPECT_EQ(one->actions().at(4)->shortcut(), QKeySequence(Qt::Key_D));
  EXPECT_TRUE(one->actions().at(2)->shortcut().isEmpty());

  auto two = std::make_unique<ActionMenu>(
      creator.makeMenu({{shot, ShareState::error}, {other, ShareState::error}}, true, delegate));
  // Two captures lose the entries that make sense for one file, such as Copy. Upload stays because
  // both are in the error state.
  EXPECT_EQ(titles(*two), (QStringList{"Show in Folder", "Delete", "Upload"}));
  ASSERT_TRUE(two->model().representedObject.has_value());
  // For several captures the represented object holds a list; for one it holds the single pointer,
  // as the next test reads it.
  EXPECT_EQ(std::get<QList<ScreenCapturePtr>>(*two->model().representedObject).size(), 2);

  auto none = std::make_unique<ActionMenu>(creator.makeMenu({}, false, delegate));
  EXPECT_TRUE(none->actions().isEmpty());
  // With no captures the menu is left without a delegate too, even though a live one was passed
  // in.
  EXPECT_TRUE(none->model().menuDelegate.expired());
}

TEST(ActionMenuGui, ChoosingAnEntryOrItsLetterTellsTheDelegateWithTheCapture) {
  EnglishTexts texts;
  auto delegate = std::make_shared<RecordingMenuDelegate>();
  const auto shot = std::make_shared<Screenshot>(QUrl::fromLocalFile(QStringLiteral("/c/a.png")));
  auto menu = std::make_unique<ActionMenu>(ActionsMenuCreator().makeMenu({{shot, ShareState::uploaded}}, false, delegate));

  menu->actions().at(1)->trigger();
  // Stops the test on a mismatch, since first() below needs a recorded entry.
  ASSERT_EQ(delegate->chosen, QList<ScreenCaptureAction>{ScreenCaptureAction::copy});
  ASSERT_TRUE(delegate->objects.first().has_value());
  EXPECT_EQ(std::get<ScreenCapturePtr>(*delegate->objects.first()), shot);

  // "d" alone, while the menu is open, chooses delete; no Control needed.
  QTimer::singleShot(300, menu.get(), [&menu] { QTest::keyClick(menu.get(), Qt::Key_D); });
  // A backstop: if the key does not close the menu, this ends exec() and the test cannot hang.
  QTimer::singleShot(3000, menu.get(), [&menu] { menu->hide(); });
  // exec() blocks in its own event loop, so both timers have to be set before it.
  menu->exec(QPoint(100, 100));
  EXPECT_EQ(delegate->chosen, (QList<ScreenCaptureAction>{ScreenCaptureAction::copy, ScreenCaptureAction::deleteItem}));

  // With Control held the letter does nothing.
  QTimer::singleShot(300, menu.get(), [&menu] { QTest::keyClick(menu.get(), Qt::Key_D, Qt::ControlModifier); });
  // The ignored key leaves the menu open, so this timer is what ends exec(). It fires 500 ms after
  // the key, late enough for a wrong choice to be recorded first.
  QTimer::singleShot(800, menu.get(), [&menu] { menu->hide(); });
  menu->exec(QPoint(100, 100));
  EXPECT_EQ(delegate->chosen.size(), 2);

  // Without a delegate nothing happens.
  delegate.reset();
  // The recorder went with its last reference, so nothing is left to read; the check is that
  // triggering returns normally.
  menu->actions().at(1)->trigger();
}

}  // namespace
}  // namespace kelvo::test
