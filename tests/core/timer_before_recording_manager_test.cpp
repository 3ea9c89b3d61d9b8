#include "core/timer_before_recording_manager.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo {
namespace {

constexpr int kWaitMs = 10000;
// Steps this long never come by themselves during a test: the test makes
// them with EasyTimer::tick.
constexpr double kNeverSeconds = 3600.0;

// Lets the main loop run what start() and stop() posted (the timer's
// scheduling, the release of a replaced timer).
void drainMainQueue() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A countdown handler that writes down what it is told, as the toolbar
// shows it.
class RecordingHandler final : public TimerBeforeRecordingManagerHandler {
 public:
  void timerBeforeRecordingDidStart(int seconds) override { events.push_back("start " + std::to_string(seconds)); }
  void timerBeforeRecordingDidTick(int secondsLeft) override { events.push_back(std::to_string(secondsLeft)); }
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override {
    events.push_back(result == TimerBeforeRecordingResult::expired ? "expired" : "cancelled");
  }
  bool finished() const {
    return !events.empty() && (events.back() == "expired" || events.back() == "cancelled");
  }

  std::vector<std::string> events;
};

// Starts a countdown the way the capture session does: the handlers hear of
// the start, then of every step and of the end.
void startCountdown(TimerBeforeRecordingManager& manager, int seconds, RecordingHandler& handler) {
  handler.timerBeforeRecordingDidStart(seconds);
  manager.start(
      seconds, [&handler](int left) { handler.timerBeforeRecordingDidTick(left); },
      [&handler](TimerBeforeRecordingResult result) { handler.timerBeforeRecordingDidFinish(result); });
}

// Makes steps by hand until the countdown ends; at most `limit` of them.
void stepUntilFinished(TimerBeforeRecordingManager& manager, const RecordingHandler& handler, int limit = 20) {
  for (int i = 0; i < limit && !handler.finished(); ++i) manager.easyTimer()->tick();
}

TEST(TimerBeforeRecordingManagerTest, CountsDownFromTheSecondsAndExpiresOnce) {
  struct Case {
    int seconds;
    std::vector<std::string> events;
  } cases[] = {
      {3, {"start 3", "3", "2", "1", "0", "expired"}},
      {1, {"start 1", "1", "0", "expired"}},
      // Nothing to count: one step and the end, and no timer left running.
      {0, {"start 0", "0", "expired"}},
      {-2, {"start -2", "-2", "expired"}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.seconds);
    TimerBeforeRecordingManager manager(kNeverSeconds);
    RecordingHandler handler;
    startCountdown(manager, testCase.seconds, handler);
    ASSERT_FALSE(handler.events.size() < 2) << "the first step comes at once";
    EXPECT_EQ(handler.events[1], std::to_string(testCase.seconds));
    drainMainQueue();
    stepUntilFinished(manager, handler);
    EXPECT_EQ(handler.events, testCase.events);
    EXPECT_FALSE(manager.isCounting());

    // The timer has stopped: a late step and a cancel change nothing.
    drainMainQueue();
    ASSERT_NE(manager.easyTimer(), nullptr);
    EXPECT_FALSE(manager.easyTimer()->hasTimer());
    manager.easyTimer()->tick();
    manager.cancel();
    EXPECT_EQ(handler.events, testCase.events);
  }
}

TEST(TimerBeforeRecordingManagerTest, StepsComeFromTheMainLoopTimer) {
  TimerBeforeRecordingManager manager(0.01);
  RecordingHandler handler;
  startCountdown(manager, 3, handler);
  ASSERT_TRUE(QTest::qWaitFor([&] { return handler.finished(); }, kWaitMs));
  EXPECT_EQ(handler.events, (std::vector<std::string>{"start 3", "3", "2", "1", "0", "expired"}));
  EXPECT_EQ(manager.easyTimer()->lastSpentTime(), 3);
  QTest::qWait(50);
  EXPECT_EQ(handler.events.size(), 6u) << "no step after the end";
}

TEST(TimerBeforeRecordingManagerTest, CancelStopsKeepsTheCountAndReportsOnce) {
  TimerBeforeRecordingManager manager(kNeverSeconds);
  RecordingHandler handler;

  manager.cancel();  // never started: nothing happens
  EXPECT_EQ(manager.easyTimer(), nullptr);

  startCountdown(manager, 5, handler);
  drainMainQueue();
  manager.easyTimer()->tick();
  manager.easyTimer()->tick();
  manager.cancel();
  const std::vector<std::string> expected{"start 5", "5", "4", "3", "cancelled"};
  EXPECT_EQ(handler.events, expected);
  EXPECT_FALSE(manager.isCounting());
  EXPECT_FALSE(manager.easyTimer()->hasTimer());
  EXPECT_EQ(manager.easyTimer()->lastSpentTime(), 2);
  EXPECT_EQ(manager.easyTimer()->spentTime(), 0);

  manager.cancel();
  manager.easyTimer()->tick();
  drainMainQueue();
  EXPECT_EQ(handler.events, expected) << "no second report, no later step";
}

TEST(TimerBeforeRecordingManagerTest, ASecondStartReplacesTheRunningCountdown) {
  TimerBeforeRecordingManager manager(kNeverSeconds);
  RecordingHandler first;
  RecordingHandler second;
  startCountdown(manager, 5, first);
  drainMainQueue();
  EasyTimer* const firstTimer = manager.easyTimer();
  firstTimer->tick();

  startCountdown(manager, 2, second);
  EXPECT_NE(manager.easyTimer(), firstTimer);
  EXPECT_FALSE(firstTimer->hasTimer()) << "the first countdown is stopped";
  drainMainQueue();
  stepUntilFinished(manager, second);
  manager.cancel();

  EXPECT_EQ(first.events, (std::vector<std::string>{"start 5", "5", "4"})) << "replaced without a result";
  EXPECT_EQ(second.events, (std::vector<std::string>{"start 2", "2", "1", "0", "expired"}));
}

TEST(TimerBeforeRecordingManagerTest, TheResultMayStartTheNextCountdown) {
  TimerBeforeRecordingManager manager(kNeverSeconds);
  RecordingHandler handler;
  RecordingHandler next;
  manager.start(
      1, [&handler](int left) { handler.timerBeforeRecordingDidTick(left); },
      [&](TimerBeforeRecordingResult result) {
        handler.timerBeforeRecordingDidFinish(result);
        startCountdown(manager, 1, next);
      });
  drainMainQueue();
  manager.easyTimer()->tick();
  EXPECT_EQ(handler.events, (std::vector<std::string>{"1", "0", "expired"}));
  EXPECT_TRUE(manager.isCounting());
  drainMainQueue();
  manager.cancel();
  EXPECT_EQ(next.events, (std::vector<std::string>{"start 1", "1", "cancelled"}));
}

}  // namespace
}  // namespace kelvo
