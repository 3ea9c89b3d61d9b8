// The recording timer: "MM:SS" of the recorded seconds as the status item's
// title while a recording runs, frozen while paused, cleared at the end.
#include "core/screen_recording_timer.h"

#include "core/status_item_service.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

using ::testing::ElementsAre;

// Runs work queued on this thread. Several passes give work that was itself queued by earlier work
// a turn before the test looks at the result.
void drainMainQueue() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Keeps shows and hides in one list, so its last entry is what the title would say at that moment.
class FakePresenter final : public ScreenRecordingManagerTimerPresenter {
 public:
  void showRecordingTime(const QString& text) override { shown.append(text); }
  void hideRecordingTime() override { shown.append(QStringLiteral("(hidden)")); }
  QStringList shown;
};

// Logs the calls as text in a single list, which lets a test compare the order of different kinds
// of call.
class FakeStatusItemService final : public StatusItemService {
 public:
  std::shared_ptr<StatusItem> statusItem() const override { return nullptr; }
  void setStatusItem(std::shared_ptr<StatusItem>) override {}
  double statusBarDefaultWidth() const override { return -1; }
  void setStatusBarDefaultWidth(double) override {}
  double fullProgressWidth() override { return -1; }
  bool ignoreProgressUpdates() const override { return ignore; }
  // A muted update leaves no entry, so a progress line in the log means that the update got
  // through.
  void showProgress(const std::optional<QString>& text) override {
    if (!ignore) calls.append(QStringLiteral("progress ") + text.value_or(QStringLiteral("none")));
  }
  void setIgnoreProgressUpdates(bool value) override {
    ignore = value;
    calls.append(value ? QStringLiteral("ignore on") : QStringLiteral("ignore off"));
  }
  void setTitle(const std::optional<QString>& text) override {
    calls.append(QStringLiteral("title ") + text.value_or(QStringLiteral("none")));
  }
  bool ignore = false;
  QStringList calls;
};

class ScreenRecordingTimerTest : public ::testing::Test {
 protected:
  // Ticks by hand, as the one-second timer would.
  void tick(int times) {
    // The counter is reached through the timer, so a test calls screencastWillStart before it
    // ticks.
    for (int i = 0; i < times; ++i) timer_->durationTimer()->tick();
  }

  std::shared_ptr<FakePresenter> presenter_ = std::make_shared<FakePresenter>();
  std::shared_ptr<ScreenRecordingTimer> timer_ = std::make_shared<ScreenRecordingTimer>(presenter_);
};

TEST_F(ScreenRecordingTimerTest, CountsWhileRecordingAndFreezesWhilePaused) {
  // Preparing provides the counter but shows nothing yet. The first text belongs to the actual
  // start and is looked for after the main queue has run.
  timer_->screencastWillStart(QRectF(0, 0, 10, 10));
  ASSERT_NE(timer_->durationTimer(), nullptr);
  EXPECT_TRUE(presenter_->shown.isEmpty());

  timer_->screencastDidStart();
  drainMainQueue();
  EXPECT_THAT(presenter_->shown, ElementsAre(QStringLiteral("00:00")));
  tick(10);
  EXPECT_EQ(presenter_->shown.last(), QStringLiteral("00:10"));
  EXPECT_EQ(timer_->recordedSeconds(), 10);

  // The pause moves the 10 seconds from the running count to the saved one and stops the ticking.
  // The recorded length is the sum of both, 0 + 10.
  timer_->screencastDidPause();
  EXPECT_EQ(timer_->durationTimer()->spentTime(), 0);
  EXPECT_EQ(timer_->durationTimer()->lastSpentTime(), 10);
  EXPECT_FALSE(timer_->durationTimer()->hasTimer());
  // The length of a paused recording is what was recorded before the pause.
  EXPECT_EQ(timer_->recordedSeconds(), 10);
  // Remembered so that the resume can be shown to add exactly one text, the frozen 00:10, before
  // any new tick.
  const qsizetype shownBeforeResume = presenter_->shown.size();

  timer_->screencastDidResume();
  drainMainQueue();
  EXPECT_EQ(presenter_->shown.size(), shownBeforeResume + 1);
  EXPECT_EQ(presenter_->shown.last(), QStringLiteral("00:10"));
  EXPECT_TRUE(timer_->durationTimer()->hasTimer());
  // The new count adds to the saved one: 10 + 65 = 75 seconds, shown as 01:15.
  tick(65);
  EXPECT_EQ(presenter_->shown.last(), QStringLiteral("01:15"));
  EXPECT_EQ(timer_->recordedSeconds(), 75);

  timer_->screencastDidFinish(Screen{}, QUrl());
  EXPECT_EQ(presenter_->shown.last(), QStringLiteral("(hidden)"));
  EXPECT_FALSE(timer_->durationTimer()->hasTimer());
}

TEST_F(ScreenRecordingTimerTest, EveryEndClearsTheTitle) {
  const std::vector<std::function<void(ScreenRecordingTimer&)>> ends{
      [](ScreenRecordingTimer& timer) { timer.screencastDidFail(QStringLiteral("no screen")); },
      [](ScreenRecordingTimer& timer) { timer.screencastDidFinish(Screen{}, QStringLiteral("disk full")); },
      [](ScreenRecordingTimer& timer) { timer.screencastWasInterrupted(std::nullopt); },
  };
  for (std::size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(i);
    // The same timer and presenter serve every round. Without the clearing, a (hidden) left by the
    // round before could satisfy the check below.
    presenter_->shown.clear();
    timer_->screencastWillStart(QRectF());
    // A failed start clears the title although no time was shown.
    if (i > 0) timer_->screencastDidStart();
    ends[i](*timer_);
    // Looked at before the queue is drained, so the title has to be cleared within the call that
    // reports the end.
    EXPECT_EQ(presenter_->shown.last(), QStringLiteral("(hidden)"));
    // Gives anything the start left in the queue its chance to run after the end. It must not set
    // the timer going again.
    drainMainQueue();
    EXPECT_FALSE(timer_->durationTimer()->hasTimer());
  }
}

TEST(ScreenRecordingTimerTextTest, MinutesAndSecondsWithoutWrapping) {
  // Minutes are not carried into hours: 3725 is 62 * 60 + 5 and reads 62:05.
  const std::pair<qint64, const char*> cases[] = {{0, "00:00"}, {9, "00:09"}, {75, "01:15"}, {3725, "62:05"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ScreenRecordingTimer::text(seconds), QString::fromUtf8(text));
}

TEST(RecordingTimerPresenterTest, OwnsTheTitleWhileShownAndHandsItBackToProgress) {
  const auto service = std::make_shared<FakeStatusItemService>();
  RecordingTimerPresenter presenter(service);
  presenter.showRecordingTime(QStringLiteral("00:00"));
  presenter.showRecordingTime(QStringLiteral("00:01"));
  // Falls between show and hide, so it is swallowed and missing from the log. The mute is switched
  // on once, by the first show and not the second. Hiding clears the title before lifting the
  // mute, so progress text that follows is not wiped out.
  service->showProgress(QStringLiteral("50%"));
  presenter.hideRecordingTime();
  service->showProgress(QStringLiteral("60%"));
  EXPECT_THAT(service->calls, ElementsAre(QStringLiteral("ignore on"), QStringLiteral("title 00:00"),
                                          QStringLiteral("title 00:01"), QStringLiteral("title none"),
                                          QStringLiteral("ignore off"), QStringLiteral("progress 60%")));
}

TEST(RecordingTimerPresenterTest, DoesNothingOnceTheStatusItemServiceIsGone) {
  auto service = std::make_shared<FakeStatusItemService>();
  RecordingTimerPresenter presenter(service);
  // Gives up the test's reference. With the service gone, both calls below have nothing to act on
  // and simply have to return.
  service.reset();
  presenter.showRecordingTime(QStringLiteral("00:00"));
  presenter.hideRecordingTime();
}

}  // namespace
}  // namespace kelvo
