// The overlay's menu of tools and colours, and the overlay's keys: plain
// keys stay with the overlay's window, combinations with a modifier are
// system-wide hot keys.
#include "editor/annotation_menu.h"
#include "editor/annotation_view_controller.h"
#include "editor/annotation_window.h"

#include "core/hot_key.h"
#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"
#include "support/posted_events.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace kelvo {
namespace {

// These tests drive the tool and colour menu and the overlay without a session: stored key
// combinations go in through the container, and a recorder set as delegate keeps what comes out.
// The container has to hold the shortcut service before a menu or an overlay is built on it. Tool
// choices are checked right after the action that makes them, while colour changes in the menu are
// checked only after the posted events have run. The overlay tests build on the menu fixture and
// add the split between keys handled in the window and hot keys.
class StoredShortcuts final : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    // A missing entry gives no combination at all, which differs from KeyCombo(0, 0): code 0
    // without modifiers is the A key, so zero can't stand for "none".
    const auto found = combos.find(key);
    if (found == combos.end()) return std::nullopt;
    return found->second;
  }
  void writeInitialShortcuts() override {}

  // The tool letters A, R, P, O, H without modifiers; copy Command-C,
  // undo Command-Z; the text tool and the number tool are changed below.
  std::map<ShortcutKey, KeyCombo> combos{
      {ShortcutKey::annotationTypeArrow, KeyCombo(0, 0)},      {ShortcutKey::annotationTypeRectangle, KeyCombo(15, 0)},
      {ShortcutKey::annotationTypePen, KeyCombo(35, 0)},       {ShortcutKey::annotationTypeObfuscate, KeyCombo(31, 0)},
      {ShortcutKey::annotationTypeHightlight, KeyCombo(4, 0)}, {ShortcutKey::copyToPasteboard, KeyCombo(8, 256)},
      {ShortcutKey::undoAnnotation, KeyCombo(6, 256)},
  };
};

// Plays both delegates, with separate lists for each route: a tool picked by key lands in modes,
// one picked in the menu in menuTools. A test can so tell which way a choice came.
class RecordingRequests final : public AnnotationViewControllerDelegate, public AnnotationMenuDelegate {
 public:
  void selectAnnotationMode(AnnotationMode mode) override { modes.push_back(mode); }
  void didChangeAnnotationColor(const AnnotationColor& color) override { colors.push_back(color.id); }
  void prepareForCapture(std::function<void()> completion) override {
    // -1 marks the preparation among the captured action numbers, so a single list also shows the
    // order. The completion runs at once, which puts the action it leads to right behind the mark.
    captures.push_back(-1);
    completion();
  }
  void captureSelection(int action) override { captures.push_back(action); }
  std::vector<int> captures;
  void didSelectMenuTool(AnnotationMode mode) override { menuTools.push_back(mode); }
  void didSelectMenuColor(const QColor& color, int position) override {
    menuColors.push_back(position);
    menuColorValues.push_back(color);
  }
  std::vector<AnnotationMode> modes;
  std::vector<int> colors;
  std::vector<AnnotationMode> menuTools;
  std::vector<int> menuColors;
  std::vector<QColor> menuColorValues;
};

// The ids equal the positions in the list, and the digit key is one higher: id 2 is green, on key
// 3. Tests use the same number for an id and for a swatch.
std::vector<AnnotationColor> fiveColors() {
  return {{0, ModelColor::orange, HotKeyChar::one},
          {1, ModelColor::yellow, HotKeyChar::two},
          {2, ModelColor::green, HotKeyChar::three},
          {3, ModelColor::fuschia, HotKeyChar::four},
          {4, ModelColor::violet, HotKeyChar::five}};
}

class AnnotationMenuTest : public ::testing::Test {
 protected:
  // Both emplace calls add entries, as the default table has neither key; emplace would leave an
  // entry already there unchanged.
  void SetUp() override {
    // Command-Shift-] for the number tool: its key has a name of words.
    shortcuts_->combos.emplace(ShortcutKey::annotationTypeNumber, KeyCombo(30, 768));
    // A code that is no key of the keyboard.
    shortcuts_->combos.emplace(ShortcutKey::annotationTypeText, KeyCombo(200, 0));
    // The factory hands out the one shared object, so a test that edits shortcuts_->combos changes
    // what the service answers from then on.
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService,
                                                      [this] { return shortcuts_; });
  }

  Container container_;
  std::shared_ptr<StoredShortcuts> shortcuts_ = std::make_shared<StoredShortcuts>();
  RecordingRequests requests_;
};

TEST_F(AnnotationMenuTest, ToolItemsShowTheRealKeysOfTheirShortcuts) {
  AnnotationMenu menu(QString(), container_);
  const struct {
    AnnotationMode mode;
    QKeySequence shown;
  } cases[] = {
      {AnnotationMode::arrow, QKeySequence(Qt::Key_A)},
      {AnnotationMode::rectangle, QKeySequence(Qt::Key_R)},
      {AnnotationMode::number, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)},
      {AnnotationMode::text, QKeySequence(Qt::Key_Question)},
  };
  for (const auto& entry : cases) {
    QAction* item = menu.toolItem(entry.mode);
    // Fatal, because the lines below dereference the item.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), entry.shown) << item->shortcut().toString().toStdString();
    EXPECT_EQ(item->text(), annotation_mode::title(entry.mode));
    EXPECT_FALSE(item->icon().isNull());
  }
  EXPECT_NE(menu.toolItem(AnnotationMode::number)->shortcut().toString(), QStringLiteral("rightBracket"));

  // Without a stored combination: no key at all.
  shortcuts_->combos.erase(ShortcutKey::annotationTypeText);
  // A second menu is built after the erase, so the check doesn't depend on the first menu noticing
  // the change.
  AnnotationMenu plain(QString(), container_);
  EXPECT_TRUE(plain.toolItem(AnnotationMode::text)->shortcut().isEmpty());
  // Seven tools, a separator, the colours.
  ASSERT_EQ(plain.actions().size(), 9);
  EXPECT_TRUE(plain.actions()[7]->isSeparator());
  EXPECT_EQ(plain.actions()[8], plain.colorPickerMenuItem());
}

TEST_F(AnnotationMenuTest, ChecksTheCurrentToolAndReportsTheChosenOne) {
  AnnotationMenu menu(QString(), container_);
  menu.annotationDelegate = &requests_;
  menu.setAnnotationMode(AnnotationMode::pen);
  // Going through every mode also proves that the other tools are unchecked, not only that the pen
  // is checked.
  for (AnnotationMode mode : allCases<AnnotationMode>()) {
    EXPECT_EQ(menu.toolItem(mode)->isChecked(), mode == AnnotationMode::pen);
  }
  menu.setAnnotationMode(std::nullopt);
  for (AnnotationMode mode : allCases<AnnotationMode>()) EXPECT_FALSE(menu.toolItem(mode)->isChecked());
  menu.toolItem(AnnotationMode::highlight)->trigger();
  EXPECT_EQ(requests_.menuTools, std::vector<AnnotationMode>{AnnotationMode::highlight});
}

TEST_F(AnnotationMenuTest, SwatchesTakeTheColoursAndReportAClickOnce) {
  AnnotationMenu menu(QString(), container_);
  menu.annotationDelegate = &requests_;
  ColorPickersBoardView* board = menu.colorPickerMenuItem()->colorPickersView();
  // Fatal, because the swatches are indexed up to 4 below.
  ASSERT_EQ(board->pickerViews().size(), 5);
  // Three colours: the first three swatches change, the others stay red
  // with "1".
  std::vector<AnnotationColor> three = fiveColors();
  three.resize(3);
  menu.setColors(three);
  // The swatches are read only once the posted events have run; read earlier, they could still
  // have their old colours.
  ASSERT_TRUE(test::waitForPostedEvents());
  for (int position = 0; position < 5; ++position) {
    ColorPickerView* picker = board->pickerViews()[position];
    // Positions 0 to 2 get the new colours and the labels 1 to 3; positions 3 and 4 are past the
    // end of the short list.
    if (position < 3) {
      EXPECT_EQ(picker->color(), three[position].color.toColor());
      EXPECT_EQ(picker->numberLabel()->text(), QString::number(position + 1));
    } else {
      EXPECT_EQ(picker->color(), QColor(Qt::red));
      EXPECT_EQ(picker->numberLabel()->text(), QStringLiteral("1"));
    }
  }

  board->select(board->pickerViews()[1]);
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(requests_.menuColors, std::vector<int>{1});
  EXPECT_EQ(requests_.menuColorValues.front(), ModelColor::yellow.toColor());
  EXPECT_TRUE(board->pickerViews()[1]->isMarked());
  // The marked swatch again: nothing to report.
  board->select(board->pickerViews()[1]);
  // The wait counts for a check that nothing came, too: without it a late second report would go
  // unseen.
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(requests_.menuColors.size(), 1u);
  // An owner marking a swatch reports nothing either.
  menu.markColor(2);
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_TRUE(board->pickerViews()[2]->isMarked());
  EXPECT_FALSE(board->pickerViews()[1]->isMarked());
  EXPECT_EQ(requests_.menuColors.size(), 1u);
}

class OverlayKeysTest : public AnnotationMenuTest {
 protected:
  void SetUp() override {
    // The base fills the container first, since the overlay is constructed with it.
    AnnotationMenuTest::SetUp();
    overlay_ = std::make_unique<AnnotationViewController>(makeAnnotationsCanvas(), container_);
    overlay_->setDelegate(&requests_);
    overlay_->setAnnotationColors(fiveColors());
  }
  // Declared in the derived fixture, so it is destroyed before the recorder and the container of
  // the base, which it was given.
  std::unique_ptr<AnnotationViewController> overlay_;
};

TEST_F(OverlayKeysTest, PlainKeysStayWithTheOverlayAndModifiedOnesAreHotKeys) {
  overlay_->registerHotKeys();
  ASSERT_TRUE(overlay_->hasHotKeys());
  // Only the combinations with a modifier are grabbed from the desktop.
  std::vector<KeyCombo> grabbed;
  // The order is compared as well: number tool, copy, undo.
  for (const auto& hotKey : *overlay_->hotkeys()) grabbed.push_back(hotKey->keyCombo());
  EXPECT_EQ(grabbed, (std::vector<KeyCombo>{KeyCombo(30, 768), KeyCombo(8, 256), KeyCombo(6, 256)}));
  // Highlight, arrow, rectangle, pen, text, obfuscate, Space, then the
  // digits 1 to 5.
  EXPECT_EQ(overlay_->localKeys(),
            (std::vector<KeyCombo>{KeyCombo(4, 0), KeyCombo(0, 0), KeyCombo(15, 0), KeyCombo(35, 0),
                                   KeyCombo(200, 0), KeyCombo(31, 0), KeyCombo(49, 0), KeyCombo(18, 0),
                                   KeyCombo(19, 0), KeyCombo(20, 0), KeyCombo(21, 0), KeyCombo(23, 0)}));

  // An empty mode or colour means that nothing of that kind may be reported. Code 20 is the digit
  // 3, so the colour id expected is 2.
  const struct {
    KeyCombo combo;
    bool taken;
    std::optional<AnnotationMode> mode;
    std::optional<int> color;
  } cases[] = {
      {KeyCombo(15, 0), true, AnnotationMode::rectangle, std::nullopt},
      {KeyCombo(0, 0), true, AnnotationMode::arrow, std::nullopt},
      {KeyCombo(20, 0), true, std::nullopt, 2},  // 3: green
      {KeyCombo(23, 0), true, std::nullopt, 4},  // 5: violet
      {KeyCombo(49, 0), true, std::nullopt, std::nullopt},  // Space: taken, does nothing
      {KeyCombo(15, 512), false, std::nullopt, std::nullopt},  // Shift-R is not R
      {KeyCombo(22, 0), false, std::nullopt, std::nullopt},  // 6: no colour
  };
  for (const auto& entry : cases) {
    // Emptied for each key, so that front() below is this key's report and not an earlier one's.
    requests_.modes.clear();
    requests_.colors.clear();
    EXPECT_EQ(overlay_->handleKeyPress(entry.combo), entry.taken) << entry.combo.carbonKeyCode;
    EXPECT_EQ(requests_.modes.empty(), !entry.mode.has_value());
    if (entry.mode) EXPECT_EQ(requests_.modes.front(), *entry.mode);
    EXPECT_EQ(requests_.colors.empty(), !entry.color.has_value());
    if (entry.color) EXPECT_EQ(requests_.colors.front(), *entry.color);
  }
  // Pressing 3 marks the third swatch of the overlay's menu.
  overlay_->handleKeyPress(KeyCombo(20, 0));
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_TRUE(overlay_->annotationMenu()->colorPickerMenuItem()->colorPickersView()->pickerViews()[2]->isMarked());

  // Unregistered (text editing, a recording): the keys go to whoever types.
  overlay_->unregisterHotKeys();
  requests_.modes.clear();
  EXPECT_FALSE(overlay_->handleKeyPress(KeyCombo(15, 0)));
  EXPECT_TRUE(requests_.modes.empty());
  EXPECT_TRUE(overlay_->localKeys().empty());
}

TEST_F(AnnotationMenuTest, TheWindowsShareActionPreparesAndSharesTheSelection) {
  auto controller = makeAnnotationWindowController(container_);
  // Without the session nothing happens.
  controller->annotationWindow()->share();
  controller->setRequestsDelegate(&requests_);
  // The whole list is compared below, so a request kept from the share without a delegate and sent
  // later would show as extra entries.
  controller->annotationWindow()->share();
  // Prepared first, then captured with action 0 (share).
  EXPECT_EQ(requests_.captures, (std::vector<int>{-1, 0}));
  // The menu's choices reach the session.
  controller->setMenuDelegate(&requests_);
  // The choice passes from the menu's action through the window controller's menu delegate to the
  // recorder's menuTools.
  controller->contentViewController()->annotationMenu()->toolItem(AnnotationMode::text)->trigger();
  EXPECT_EQ(requests_.menuTools, std::vector<AnnotationMode>{AnnotationMode::text});
}

}  // namespace
}  // namespace kelvo
