// The status item's title and widths while files upload and the screen is
// recorded (fonts need the GUI).
#include "app/status_item_manager.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

namespace kelvo {
namespace {

// Keeps whatever the manager sets in public fields that the tests read and change directly. The
// button width does not follow the title, unlike that of a real button, so the expected lengths
// can be worked out from the fixed 22.
class FakeStatusItem final : public StatusItem {
 public:
  double length() const override { return length_; }
  void setLength(double length) override { length_ = length; }
  bool hasButton() const override { return hasButton_; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) override { title_ = title; }
  void setImage(const QIcon&) override {}
  double buttonWidth() const override { return buttonWidth_; }
  std::optional<QFont> buttonFont() const override { return font_; }
  std::optional<QRect> buttonGeometry() const override { return std::nullopt; }
  void setAction(std::function<void()>) override {}

  double length_ = variableStatusItemLength;
  bool hasButton_ = true;
  QString title_;
  double buttonWidth_ = 22;
  // An empty value stands for a button without a font.
  std::optional<QFont> font_ = QFont();
};

class StatusItemManagerTest : public ::testing::Test {
 protected:
  // The default width is read from the untouched item and is therefore variableStatusItemLength,
  // the length the tests expect once progress ends or a recording takes over.
  void SetUp() override {
    manager->setStatusItem(item);
    manager->setStatusBarDefaultWidth(item->length());
  }

  // One recording tick as the recording timer does it.
  void recordingTick(const QString& elapsed) {
    // The flag is raised on the first tick only. The title is queued by setTitle, so the events
    // must be processed before a test can read it.
    if (!manager->ignoreProgressUpdates()) manager->setIgnoreProgressUpdates(true);
    manager->setTitle(elapsed);
    QTest::qWait(0);
    QCoreApplication::processEvents();
  }

  // The empty title is delivered while progress is still ignored, and only then is the flag
  // lowered. The other way round, a percentage shown in between could be wiped by the clearing
  // still in the queue.
  void recordingStopped() {
    manager->setTitle(std::nullopt);
    QCoreApplication::processEvents();
    manager->setIgnoreProgressUpdates(false);
  }

  std::shared_ptr<StatusItemManager> manager = std::make_shared<StatusItemManager>();
  std::shared_ptr<FakeStatusItem> item = std::make_shared<FakeStatusItem>();
};

// Cutting off instead of rounding turns 0.129 into "12%" and 0.999 into "99%", so "100%" appears
// only when the fraction reaches 1.0.
TEST(StatusItemProgressTextTest, TheFractionIsTruncatedToAWholePercentage) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0%"}, {0.004, "0%"}, {0.5, "50%"}, {0.129, "12%"}, {0.999, "99%"}, {1.0, "100%"},
  };
  for (const auto& [fraction, text] : cases) {
    EXPECT_EQ(StatusItemService::progressText(fraction), QString::fromUtf8(text)) << fraction;
  }
}

TEST_F(StatusItemManagerTest, ProgressWidensTheItemOnceForEveryPercentage) {
  // The width is the button's 22 plus the room for "100%", the longest text, even while "5%" is
  // shown. The item therefore keeps its length as the digits change.
  const double full = 22 + QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("100%"));
  manager->showProgress(StatusItemService::progressText(0.05));
  EXPECT_EQ(item->title_, QStringLiteral("5%"));
  EXPECT_DOUBLE_EQ(item->length_, full);

  item->buttonWidth_ = 80;  // measured once: later changes of the button do not count
  manager->showProgress(StatusItemService::progressText(0.75));
  EXPECT_EQ(item->title_, QStringLiteral("75%"));
  EXPECT_DOUBLE_EQ(item->length_, full);
  EXPECT_DOUBLE_EQ(manager->fullProgressWidth(), full);

  // No value means the progress is over: the title is emptied and the length goes back to the
  // default.
  manager->showProgress(std::nullopt);
  EXPECT_EQ(item->title_, QString());
  EXPECT_DOUBLE_EQ(item->length_, variableStatusItemLength);
}

TEST_F(StatusItemManagerTest, WhileRecordingTheElapsedTimeOwnsTheTitle) {
  manager->showProgress(QStringLiteral("40%"));
  // The upload has already widened the item when the first tick arrives, so this covers the change
  // from one owner of the title to the other, length included.
  recordingTick(QStringLiteral("00:01"));
  EXPECT_EQ(item->title_, QStringLiteral("00:01"));
  EXPECT_DOUBLE_EQ(item->length_, variableStatusItemLength) << "the recording returns the item to its width";

  manager->showProgress(QStringLiteral("60%"));
  EXPECT_EQ(item->title_, QStringLiteral("00:01")) << "upload progress is dropped while recording";
  manager->showProgress(std::nullopt);
  EXPECT_EQ(item->title_, QStringLiteral("00:01")) << "ending the progress keeps the elapsed time";
  recordingTick(QStringLiteral("00:02"));
  EXPECT_EQ(item->title_, QStringLiteral("00:02"));

  recordingStopped();
  EXPECT_EQ(item->title_, QString());
  manager->showProgress(QStringLiteral("80%"));
  EXPECT_EQ(item->title_, QStringLiteral("80%")) << "progress shows again after the recording";
}

// The title is still empty right after the call because the change is queued; one pass of the
// event loop delivers it. Unlike showProgress, this path leaves the length alone.
TEST_F(StatusItemManagerTest, SetTitleWaitsForTheMainQueue) {
  manager->setTitle(QStringLiteral("00:05"));
  EXPECT_EQ(item->title_, QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(item->title_, QStringLiteral("00:05"));
  EXPECT_DOUBLE_EQ(item->length_, variableStatusItemLength) << "the length is not touched";
}

TEST(StatusItemManagerWithoutItemTest, NothingFailsAndAFontlessButtonIsNotWidened) {
  auto manager = std::make_shared<StatusItemManager>();
  manager->showProgress(QStringLiteral("10%"));
  manager->setIgnoreProgressUpdates(true);
  manager->setIgnoreProgressUpdates(false);
  manager->setTitle(QStringLiteral("00:01"));
  // The queued title is delivered while there is still no item. Left pending, it could reach the
  // item attached below.
  QCoreApplication::processEvents();
  EXPECT_EQ(manager->statusItem(), nullptr);

  auto fontless = std::make_shared<FakeStatusItem>();
  // Without a font the width of "100%" cannot be measured, so the title is set but the length
  // stays as it was.
  fontless->font_ = std::nullopt;
  manager->setStatusItem(fontless);
  manager->showProgress(QStringLiteral("10%"));
  EXPECT_EQ(fontless->title_, QStringLiteral("10%"));
  EXPECT_DOUBLE_EQ(fontless->length_, variableStatusItemLength);
}

}  // namespace
}  // namespace kelvo
