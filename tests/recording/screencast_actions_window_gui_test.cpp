// The after-recording actions window: its rows as stored, the two pairs that
// are never on together, and that every change is stored at once.
#include "recording/actions/screencast_actions_scene_assembler.h"
#include "recording/actions/screencast_actions_view_controller.h"
#include "support/english_texts.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvo {
namespace {

using ::testing::ElementsAre;

class ScreencastActionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
  }
  // The window was assembled over *defaults_, so it is deleted here, before the fixture's members
  // are destroyed. If no window was opened the pointer is null and the delete does nothing.
  void TearDown() override { delete window_.data(); }

  // Deletes any earlier window before assembling the next, so a second call in a test shows what
  // was stored and not leftover widget state. References and rows obtained from the earlier window
  // are invalid afterwards.
  ScreencastActionsWindowController& open() {
    delete window_.data();
    window_ = ScreencastActionsSceneAssembler(*defaults_).assemble();
    window_->show();
    // EXPECT and not ASSERT, because the fatal form needs a function returning void. Waiting for
    // exposure makes sure the window is on screen before a test clicks or measures it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
    return *window_;
  }
  // Needs an open window: window_ is null until open() has run.
  QList<SingleCheckboxView*> rows() const { return window_->contentViewController()->rows(); }
  // The boxes in row order, as "x" ticked and "-" clear.
  std::string boxes() const {
    // Row order puts upload before link, the reverse of the field order. The fields {true, false,
    // true, true, false} therefore read "xx-x-".
    std::string marks;
    for (SingleCheckboxView* row : rows()) marks += row->checkboxButton()->isChecked() ? 'x' : '-';
    return marks;
  }
  // Rows count from 0, so valid values are 0 to 4. A real mouse event on the box takes the same
  // path as a user's click, whereas setting the check state in code could bypass part of it.
  void click(int row) { QTest::mouseClick(rows().at(row)->checkboxButton(), Qt::LeftButton); }
  // Uses the record's own toJson, and stored() its fromJson, so these tests compare field values
  // and do not pin down the JSON member names.
  void store(const ScreencastActions& actions) {
    defaults_->setData(QStringLiteral("afterScreencastActions"),
                       QJsonDocument(actions.toJson().toObject()).toJson(QJsonDocument::Compact));
  }
  std::optional<ScreencastActions> stored() const {
    const std::optional<QByteArray> data = defaults_->dataForKey(QStringLiteral("afterScreencastActions"));
    // No data gives nullopt, which lets a test tell "nothing was written" from "the defaults were
    // written".
    if (!data) return std::nullopt;
    return ScreencastActions::fromJson(QJsonDocument::fromJson(*data).object());
  }

  // Declared first, so it is in place before SetUp runs and outlives the other members. The title
  // checks expect the English wording.
  test::EnglishTexts texts_;
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  // A QPointer turns null when its window is destroyed, so the deletes in open() and TearDown()
  // cannot free the same window twice.
  QPointer<ScreencastActionsWindowController> window_;
};

TEST_F(ScreencastActionsWindowTest, NothingStoredShowsTheDefaultRowsInAWindowSizedToThem) {
  ScreencastActionsWindowController& window = open();
  QStringList titles;
  for (SingleCheckboxView* row : rows()) titles << row->titleLabel()->text();
  EXPECT_THAT(titles, ElementsAre("Copy video to clipboard", "Upload to Cloud", "Copy cloud link to clipboard",
                                  "Open with Kelvo Editor", "Open with default video player"));
  EXPECT_EQ(boxes(), "-xx--");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("After Recording"));
  // Five rows of 30 take up 150 of the expected 159.
  EXPECT_EQ(window.height(), 30 * 5 + 5 + 4);
  EXPECT_EQ(window.width(), 300);
  // The rows lie one under the other, a point apart, each 30 high.
  for (int i = 1; i < rows().size(); ++i) {
    // QRect::bottom() is top + height - 1, so the first + 1 reaches the edge below the row and the
    // second is the gap. A row with top 0 and height 30 has bottom 29, and the next one starts at
    // 31.
    EXPECT_EQ(rows().at(i)->geometry().top(), rows().at(i - 1)->geometry().bottom() + 1 + 1) << i;
    EXPECT_EQ(rows().at(i)->height(), 30);
  }
  // Showing changes nothing stored.
  EXPECT_EQ(stored(), std::nullopt);
}

// boxesAfter and storedAfter describe the same outcome twice, on screen and in the store, and each
// uses its own order. A new case must keep the two in agreement; clicked is a row index, not a
// field index.
struct ConflictCase {
  const char* name;
  ScreencastActions before;
  int clicked;
  std::string boxesAfter;
  ScreencastActions storedAfter;
};

// Each case runs as a test of its own with a fresh store and window, so the order of the cases
// does not matter.
class ScreencastActionsConflictTest : public ScreencastActionsWindowTest,
                                      public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(ScreencastActionsConflictTest, TickingOneOfAPairClearsTheOtherAndStoresBoth) {
  const ConflictCase& c = GetParam();
  store(c.before);
  open();
  // In fileClearsLink the window opens as "-xx--"; clicking row 0 ticks the file box and clears
  // the link box in row 2, giving "xx---".
  click(c.clicked);
  EXPECT_EQ(boxes(), c.boxesAfter);
  // This single click must have stored both halves of the change: the ticked field and the cleared
  // partner.
  EXPECT_EQ(stored(), std::optional<ScreencastActions>(c.storedAfter));
  // Reopened, the window shows what was stored.
  open();
  EXPECT_EQ(boxes(), c.boxesAfter);
}

// Fields: copy file, copy link, upload, editor, player. Rows: copy file,
// upload, copy link, editor, player.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ScreencastActionsConflictTest,
    ::testing::Values(
        ConflictCase{"fileClearsLink", {false, true, true, false, false}, 0, "xx---", {true, false, true, false, false}},
        ConflictCase{"linkClearsFile", {true, false, false, false, false}, 2, "--x--", {false, true, false, false, false}},
        ConflictCase{"playerClearsEditor", {false, true, true, true, false}, 4, "-xx-x", {false, true, true, false, true}},
        ConflictCase{"editorClearsPlayer", {false, false, false, false, true}, 3, "---x-", {false, false, false, true, false}},
        // Ticking upload, or clearing any box, changes that box only.
        ConflictCase{"uploadAlone", {true, false, false, true, false}, 1, "xx-x-", {true, false, true, true, false}},
        ConflictCase{"clearingFile", {true, false, true, false, true}, 0, "-x--x", {false, false, true, false, true}},
        ConflictCase{"clearingEditor", {false, true, true, true, false}, 3, "-xx--", {false, true, true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreencastActionsWindowTest, AnUnreadableRecordShowsTheDefaultsAndTheFirstChangeWritesAWholeRecord) {
  // Only one of the five members is present, so the record is rejected and its false for upload is
  // ignored: row 1 still shows ticked.
  defaults_->setData(QStringLiteral("afterScreencastActions"), QByteArray(R"({"uploadToCloud":false})"));
  open();
  EXPECT_EQ(boxes(), "-xx--");
  // Row 4 is the default video player. Its partner, the editor, is already off, so the written
  // record is the defaults with just the last field turned on.
  click(4);
  EXPECT_EQ(stored(), std::optional<ScreencastActions>({false, true, true, false, true}));
}

TEST_F(ScreencastActionsWindowTest, ARowIdThatIsNoActionIsIgnored) {
  open();
  auto viewModel = window_->contentViewController()->viewModel();
  // Called on the view model directly because no click can send this id: it is a stored field
  // name, not the raw value of an action.
  viewModel->checkboxValueDidChange(QStringLiteral("copyVideoLinkToClipboard"), true);
  // The link box is ticked by default, so the boxes alone could not reveal that the value true had
  // been applied to it; the store staying empty shows that it was not saved.
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(boxes(), "-xx--");
}

}  // namespace
}  // namespace kelvo
