/*
 * Checks how tooltips are held back by a very long delay in the user defaults and how the earlier
 * delay comes back. Setting the long delay first saves the current value, and restoring writes
 * that value back or removes the key if there was none. The saved value is also kept in the
 * defaults, so a new helper can finish a restore that an earlier one never made. The tests
 * therefore share one defaults object between helpers and also compare the log lines.
 */
#include "core/tooltips_delay_helper.h"

#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

const QString globalKey = TooltipsDelayHelper::defaultTooltipDelayKey;

class TooltipsDelayHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // The sink captures the fixture, so TearDown has to remove it before the fixture goes away.
    // The prefix keeps log lines of other components out of the comparisons.
    Log::setSink([this](LogLevel, const QString& line) {
      if (line.startsWith(QLatin1String("Tooltips"))) logged_ << line;
    });
  }
  void TearDown() override { Log::setSink(nullptr); }

  std::unique_ptr<TooltipsDelayHelper> makeHelper() { return std::make_unique<TooltipsDelayHelper>(*defaults_); }
  std::optional<QVariant> global() const { return defaults_->valueForKey(globalKey); }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  QStringList logged_;
};

TEST_F(TooltipsDelayHelperTest, WithoutAnEarlierDelayTheKeyIsRemovedAgain) {
  const auto helper = makeHelper();
  helper->setLongDelay();
  EXPECT_EQ(global(), QVariant(qint64(100000)));
  // Two kinds of nothing are told apart: a saved value that is empty means no delay was set
  // before, while no saved value at all, as after the restore below, means there is nothing to put
  // back.
  EXPECT_EQ(helper->lastSystemValue(), SavedTooltipDelay{std::nullopt});
  EXPECT_EQ(defaults_->integerForKey(QStringLiteral("NSInitialToolTipDelay")), 1000);
  EXPECT_TRUE(helper->isSuppressingTooltips());

  helper->restoreSystemDelay();
  EXPECT_EQ(global(), std::nullopt);
  EXPECT_EQ(helper->lastSystemValue(), std::nullopt);
  EXPECT_FALSE(helper->isSuppressingTooltips());
  EXPECT_EQ(logged_, (QStringList{QStringLiteral("Tooltips: long delay is set to 100000"),
                                  QStringLiteral("Tooltips. System delay is restored. The value is: \"none\"")}));
}

TEST_F(TooltipsDelayHelperTest, ASecondLongDelayKeepsTheFirstSavedValue) {
  defaults_->setInteger(globalKey, 500);
  const auto helper = makeHelper();
  EXPECT_FALSE(helper->isSuppressingTooltips());
  helper->setLongDelay();
  // Saving again here would store 100000 as the earlier delay and lose the 500.
  helper->setLongDelay();
  EXPECT_EQ(helper->lastSystemValue(), SavedTooltipDelay{500});
  EXPECT_EQ(logged_.last(), QStringLiteral("Tooltips. Can't set long delay as it is already set"));
  helper->restoreSystemDelay();
  EXPECT_EQ(global(), QVariant(qint64(500)));
  // Nothing saved any more: a second restore does nothing.
  defaults_->setInteger(globalKey, 700);
  helper->restoreSystemDelay();
  EXPECT_EQ(global(), QVariant(qint64(700)));
}

TEST_F(TooltipsDelayHelperTest, AnAlreadyLongDelayIsLeftAlone) {
  defaults_->setInteger(globalKey, 100000);
  const auto helper = makeHelper();
  EXPECT_TRUE(helper->isSuppressingTooltips());
  helper->setLongDelay();
  // Nothing is saved because this helper did not set the long delay, so the restore below has
  // nothing to put back and 100000 stays.
  EXPECT_EQ(helper->lastSystemValue(), std::nullopt);
  EXPECT_EQ(logged_, QStringList{QStringLiteral("Tooltips. Can't set long delay as it is already set")});
  helper->restoreSystemDelay();
  EXPECT_EQ(global(), QVariant(qint64(100000)));
  EXPECT_FALSE(defaults_->contains(QStringLiteral("NSInitialToolTipDelay")));
}

TEST_F(TooltipsDelayHelperTest, RestoreWithoutLongDelayWritesNothing) {
  defaults_->setInteger(globalKey, 300);
  const auto helper = makeHelper();
  const QStringList keysBefore = defaults_->keys();
  helper->restoreSystemDelay();
  // Comparing the key lists also catches a stray helper key, which the delay alone would not show.
  EXPECT_EQ(defaults_->keys(), keysBefore);
  EXPECT_EQ(global(), QVariant(qint64(300)));
  EXPECT_TRUE(logged_.isEmpty());
}

TEST_F(TooltipsDelayHelperTest, ADelayLeftByACrashIsPutBackAtTheNextStart) {
  defaults_->setInteger(globalKey, 250);
  {
    const auto crashed = makeHelper();
    crashed->setLongDelay();
    // No restore: the process ends here.
  }
  // Destroying the helper does not restore the delay; the constructor of the next one does.
  EXPECT_EQ(global(), QVariant(qint64(100000)));
  const auto next = makeHelper();
  EXPECT_EQ(global(), QVariant(qint64(250)));
  EXPECT_EQ(next->lastSystemValue(), std::nullopt);
  EXPECT_FALSE(next->isSuppressingTooltips());
  // The saved entry must go once it is used, or a later start would put 250 back over a newer
  // delay.
  EXPECT_FALSE(defaults_->contains(next->savedDelayKey()));

  // The same for a delay that was not set before.
  defaults_->remove(globalKey);
  next->setLongDelay();
  // The empty saved value survives in the defaults too, so this start removes the key instead of
  // writing a number.
  const auto third = makeHelper();
  EXPECT_EQ(global(), std::nullopt);
}

TEST_F(TooltipsDelayHelperTest, TooltipEventsAreSwallowedOnlyWhileTheDelayIsLong) {
  class Receiver : public QObject {
   public:
    int tooltips = 0;
    bool event(QEvent* event) override {
      if (event->type() == QEvent::ToolTip) ++tooltips;
      return QObject::event(event);
    }
  } receiver;
  // The receiver is never handed to the helper, so the swallowing has to work for the whole
  // application. Of the four tooltips sent, the two during the long delay are lost and the first
  // and last are counted.
  const auto helper = makeHelper();
  const auto sendTooltip = [&receiver] {
    QEvent tooltip(QEvent::ToolTip);
    QCoreApplication::sendEvent(&receiver, &tooltip);
  };
  sendTooltip();
  helper->setLongDelay();
  sendTooltip();
  sendTooltip();
  helper->restoreSystemDelay();
  sendTooltip();
  EXPECT_EQ(receiver.tooltips, 2);
}

TEST(TooltipsDelayParseTest, TextDelays) {
  // Blanks around the number and a sign are accepted, but the rest must be a number as a whole:
  // "12ms" gives no value, not 12.
  const std::pair<const char*, std::optional<qint64>> cases[] = {
      {" 500\n", 500}, {"-3", -3}, {"+7", 7}, {"", std::nullopt}, {" \n", std::nullopt},
      {"abc", std::nullopt}, {"5 5", std::nullopt}, {"12ms", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(TooltipsDelayHelper::parseDelay(QString::fromUtf8(text)), value) << text;
  }
}

TEST_F(TooltipsDelayHelperTest, ADelayStoredAsTextIsRead) {
  defaults_->setString(globalKey, QStringLiteral(" 500\n"));
  const auto helper = makeHelper();
  EXPECT_EQ(helper->readSystemDelay(), 500);
  helper->setLongDelay();
  helper->restoreSystemDelay();
  // The delay comes back as the integer 500, not as the text it was stored as.
  EXPECT_EQ(global(), QVariant(qint64(500)));
}

}  // namespace
}  // namespace kelvo
