/*
 * Checks a timer that counts its ticks and calls a handler on the main thread. Calling start()
 * only posts the work, so the timer exists after the main loop has run, and many tests drain the
 * loop before they look at it. Tests of the real clock use intervals of 10 ms, while the others
 * choose an interval that never elapses and call tick() by hand. The fixture records, for each
 * handler call, the count and whether it ran on the main thread.
 */
#include "core/easy_timer.h"
#include "core/timer_formatter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

constexpr int kWaitMs = 10000;
// Long enough never to fire during a test.
constexpr double kNeverSeconds = 3600.0;

// Lets the main loop run the blocks start() posted.
void drainMainQueue() {
  // Runs the loop several times, so that blocks posted by an earlier round get their turn too.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
  }
}

class EasyTimerTest : public ::testing::Test {
 protected:
  struct Call {
    qint64 spentTime;
    bool onMainThread;
  };

  // The handler reads timer_, so it must not run before the pointer is assigned or after it is
  // reset. calls_ is declared first and therefore outlives the timer that fills it.
  EasyTimerTest()
      : timer_(std::make_unique<EasyTimer>([this] {
          calls_.push_back({timer_->spentTime(), QThread::currentThread() == QCoreApplication::instance()->thread()});
        })) {}

  std::vector<Call> calls_;
  std::unique_ptr<EasyTimer> timer_;
};

TEST_F(EasyTimerTest, RepeatingTimerCountsTicksUntilStopped) {
  EXPECT_EQ(timer_->spentTime(), 0);
  // The arguments are whether it repeats, whether the handler is called at once, and the interval
  // in seconds.
  timer_->start(true, false, 0.01);
  EXPECT_TRUE(calls_.empty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return calls_.size() >= 3; }, kWaitMs));
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    // The count goes up before the handler is called, so the first call sees 1, not 0.
    EXPECT_EQ(calls_[i].spentTime, static_cast<qint64>(i + 1));
    EXPECT_TRUE(calls_[i].onMainThread);
  }

  timer_->stop();
  // The count at stop() moves to lastSpentTime() and spentTime() starts again from 0.
  const auto counted = static_cast<qint64>(calls_.size());
  EXPECT_EQ(timer_->lastSpentTime(), counted);
  EXPECT_EQ(timer_->spentTime(), 0);
  EXPECT_FALSE(timer_->hasTimer());
  // Five intervals long, enough for a timer still running to be noticed.
  QTest::qWait(50);
  EXPECT_EQ(static_cast<qint64>(calls_.size()), counted);
}

TEST_F(EasyTimerTest, FireNowCallsTheHandlerAtOnceWithoutCounting) {
  timer_->start(true, true, kNeverSeconds);
  // The immediate call comes from inside start(), before the loop runs: the count is still 0 and
  // no timer exists yet.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].spentTime, 0);
  EXPECT_FALSE(timer_->hasTimer());
  drainMainQueue();
  EXPECT_TRUE(timer_->hasTimer());
  timer_->stop();
}

TEST_F(EasyTimerTest, ResumeCarriesTheCountOverAPause) {
  timer_->start(true, false, kNeverSeconds);
  drainMainQueue();
  timer_->tick();
  timer_->tick();
  timer_->tick();
  timer_->stop();
  EXPECT_EQ(timer_->lastSpentTime(), 3);
  EXPECT_EQ(timer_->spentTime(), 0);

  calls_.clear();
  timer_->resume();
  // resume() starts from the last count and calls the handler at once with 3, so the next tick
  // gives 4 instead of 1.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].spentTime, 3);
  drainMainQueue();
  EXPECT_TRUE(timer_->hasTimer());
  timer_->tick();
  EXPECT_EQ(calls_.back().spentTime, 4);
  timer_->stop();
  EXPECT_EQ(timer_->lastSpentTime(), 4);
}

TEST_F(EasyTimerTest, StopWithoutATimerKeepsTheLastCount) {
  timer_->start(true, false, kNeverSeconds);
  drainMainQueue();
  timer_->tick();
  timer_->tick();
  timer_->stop();
  // The second stop() finds no timer and must not overwrite the last count of 2 with the 0 that
  // spentTime() now has.
  timer_->stop();
  EXPECT_EQ(timer_->lastSpentTime(), 2);
  EXPECT_EQ(timer_->spentTime(), 0);
}

TEST_F(EasyTimerTest, OneShotFiresOnceAndStaysStoredUntilStop) {
  timer_->start(false, false, 0.01);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calls_.empty(); }, kWaitMs));
  QTest::qWait(50);
  EXPECT_EQ(calls_.size(), 1u);
  // A one-shot timer keeps its count and stays stored after firing; stop() is what clears it and
  // saves the 1.
  EXPECT_EQ(timer_->spentTime(), 1);
  EXPECT_TRUE(timer_->hasTimer());
  timer_->stop();
  EXPECT_EQ(timer_->lastSpentTime(), 1);
}

TEST_F(EasyTimerTest, StartingAgainReplacesTheRunningTimer) {
  timer_->start(true, false, kNeverSeconds);
  drainMainQueue();
  timer_->start(true, false, 0.01);
  drainMainQueue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls_.size() >= 2; }, kWaitMs));
  timer_->stop();
  const auto counted = calls_.size();
  QTest::qWait(50);
  EXPECT_EQ(calls_.size(), counted);
}

TEST_F(EasyTimerTest, StopBeforeTheMainLoopRanCallsOffTheStart) {
  timer_->start(true, false, 0.01);
  // The start is still only posted at this point, so stop() has to cancel the pending block as
  // well as a running timer.
  timer_->stop();
  drainMainQueue();
  EXPECT_FALSE(timer_->hasTimer());
  QTest::qWait(50);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(EasyTimerTest, StartedFromAnotherThreadTicksOnTheMainThread) {
  // The thread has ended before the main loop runs, so the ticks cannot depend on it.
  std::thread([&] { timer_->start(true, false, 0.01); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls_.size() >= 2; }, kWaitMs));
  timer_->stop();
  for (const auto& call : calls_) {
    EXPECT_TRUE(call.onMainThread);
  }
}

TEST_F(EasyTimerTest, DestroyedBeforeSchedulingIsLeftAlone) {
  timer_->start(true, false, 0.01);
  // The posted start outlives the timer here and must notice that the timer is gone. The handler
  // would dereference an empty pointer if it were still called.
  timer_.reset();
  drainMainQueue();
  QTest::qWait(30);
  EXPECT_TRUE(calls_.empty());
}

TEST(TimerFormatter, FormatsMinutesAndSeconds) {
  // Minutes are not turned into hours and may grow past two digits: 3661 seconds are 61 minutes
  // and 1 second, "61:01", and 6000 seconds give "100:00".
  const struct {
    qint64 seconds;
    const char* text;
  } cases[] = {
      {0, "00:00"},    {1, "00:01"},    {59, "00:59"},     {60, "01:00"},      {61, "01:01"},
      {3599, "59:59"}, {3600, "60:00"}, {3661, "61:01"},   {6000, "100:00"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.seconds);
    EXPECT_EQ(TimerFormatter::format(testCase.seconds), QString::fromLatin1(testCase.text));
  }
}

}  // namespace
}  // namespace kelvo
