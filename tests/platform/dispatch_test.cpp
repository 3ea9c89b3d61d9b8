/*
 * Exercises serial queues, the main-thread queue, the retirement of queues and operation queues
 * with real threads. Gates, recorders and promises hold blocks at known points, so that most
 * orderings are forced and only a few rest on short sleeps. Blocks often capture locals by
 * reference, so a test drains or ends its queue, or waits for the result, before it returns. The
 * test thread is the main thread, and blocks posted to it run only while a test spins an event
 * loop or sends posted events.
 */
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Bounds the waits of the helpers below, so a block that does not come makes a wait return false
// instead of hanging the run.
constexpr auto kTimeout = 10s;

// Values appended from any thread, waited for from the test thread.
template <typename T>
class Recorder {
 public:
  void add(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  // Waits for at least this many values. The condition is checked before sleeping, so a count
  // already reached returns at once.
  bool waitForCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kTimeout, [&] { return values_.size() >= count; });
  }
  std::vector<T> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

// A flag one thread opens and others wait for.
class Gate {
 public:
  // The gate does not close again: waits that begin later pass straight through.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns false after the timeout. Several blocks ignore the result and simply go on, so a test
  // that stopped early does not hold its queue forever.
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kTimeout, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Error lines logged while the fixture lives. The sink may still be called
// from another thread just after it is removed, so it holds its own state.
class LoggedErrors {
 public:
  LoggedErrors() {
    // Captures a copy of the shared pointer rather than this, so a late call still finds a live
    // recorder. Other levels are dropped, which lets tests demand an exact number of lines.
    Log::setSink([lines = lines_](LogLevel level, const QString& message) {
      if (level == LogLevel::error) lines->add(message.toStdString());
    });
  }
  ~LoggedErrors() { Log::setSink(nullptr); }
  std::vector<std::string> lines() const { return lines_->values(); }

 private:
  std::shared_ptr<Recorder<std::string>> lines_ = std::make_shared<Recorder<std::string>>();
};

std::string currentThreadName() {
  // Linux thread names have at most 15 characters plus the terminating zero, and the call needs
  // room for all 16.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// DispatchQueue

TEST(DispatchQueueTest, RunsBlocksOneAtATimeInOrder) {
  DispatchQueue queue(QStringLiteral("test.fifo"));
  std::vector<int> order;  // touched on the queue only
  std::atomic<int> running{0};
  bool overlapped = false;
  for (int i = 0; i < 1000; ++i) {
    queue.async([&, i] {
      // fetch_add returns the value before the addition, so anything but 0 means another block had
      // entered and not yet left.
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  }
  std::vector<int> seen;
  // Queued behind the thousand blocks, so it copies the finished list. It also makes the plain
  // variables, written on the queue's thread, visible here.
  queue.sync([&] { seen = order; });

  std::vector<int> expected(1000);
  for (int i = 0; i < 1000; ++i) expected[i] = i;
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(overlapped);
}

TEST(DispatchQueueTest, KnowsItsLabelAndTheQueueRunningTheCaller) {
  DispatchQueue queue(QString::fromLatin1(kDirectoryWatcherQueueLabel), QoS::background);
  DispatchQueue other(QStringLiteral("test.other"));
  EXPECT_EQ(queue.label(), QStringLiteral("com.tessmarkworks.Kelvo.ScreenCaptureStore.DirectoryWatcher"));
  EXPECT_EQ(queue.qos(), QoS::background);
  // The test thread runs no block of a queue, so there is no current one.
  EXPECT_EQ(DispatchQueue::current(), nullptr);
  EXPECT_FALSE(queue.isCurrent());

  DispatchQueue* seenCurrent = nullptr;
  bool isCurrent = false;
  // Starts out true, so the false expected below must have been written by the block.
  bool otherIsCurrent = true;
  std::string threadName;
  queue.sync([&] {
    seenCurrent = DispatchQueue::current();
    isCurrent = queue.isCurrent();
    otherIsCurrent = other.isCurrent();
    threadName = currentThreadName();
  });
  EXPECT_EQ(seenCurrent, &queue);
  EXPECT_TRUE(isCurrent);
  EXPECT_FALSE(otherIsCurrent);
  // "DirectoryWatcher" has 16 characters, one more than a thread name can hold, so the D is lost.
  EXPECT_EQ(threadName, "irectoryWatcher");  // the label's last 15 characters
}

TEST(DispatchQueueTest, SyncRunsOnTheQueueAndInlineFromItsOwnThread) {
  DispatchQueue queue(QStringLiteral("test.sync"));
  std::thread::id outerThread;
  std::thread::id innerThread;
  std::vector<std::string> steps;
  queue.sync([&] {
    outerThread = std::this_thread::get_id();
    steps.push_back("outer");
    queue.sync([&] {  // would deadlock if it were queued
      innerThread = std::this_thread::get_id();
      steps.push_back("inner");
    });
    steps.push_back("after inner");
  });
  // The outer block ran on the queue's own thread, not on the caller's. The inner one shares that
  // thread and finishes before the outer goes on.
  EXPECT_NE(outerThread, std::this_thread::get_id());
  EXPECT_EQ(innerThread, outerThread);
  EXPECT_THAT(steps, ElementsAre("outer", "inner", "after inner"));
}

TEST(DispatchQueueTest, DelayedBlocksRunByDeadlineThenInOrderAdded) {
  DispatchQueue queue(QStringLiteral("test.after"));
  Recorder<std::string> order;
  // Added first but due last, while the block without delay is added last and runs first. The
  // three blocks of 40 ms show that equal delays keep the order in which they were added.
  queue.asyncAfter(120ms, [&] { order.add("late"); });
  queue.asyncAfter(40ms, [&] { order.add("soon 1"); });
  queue.asyncAfter(40ms, [&] { order.add("soon 2"); });
  queue.asyncAfter(40ms, [&] { order.add("soon 3"); });
  queue.async([&] { order.add("now"); });
  // All five must have run before the test ends, since the recorder they refer to is declared
  // after the queue and destroyed before it.
  ASSERT_TRUE(order.waitForCount(5));
  EXPECT_THAT(order.values(), ElementsAre("now", "soon 1", "soon 2", "soon 3", "late"));
}

TEST(DispatchQueueTest, DestructorRunsQueuedBlocksAndDropsDelayedOnes) {
  auto queue = std::make_unique<DispatchQueue>(QStringLiteral("test.drain"));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  bool delayedRan = false;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> delayedCapture = token;

  // Holds the queue, so the hundred blocks behind it are still waiting when the destructor starts.
  queue->async([released] { released.wait(); });
  for (int i = 0; i < 100; ++i) queue->async([&] { ran.fetch_add(1); });
  // An hour is far beyond the test's time: a destructor that waited for delayed blocks would be
  // noticed. The token shows whether the block itself was destroyed, not just left unrun.
  queue->asyncAfter(1h, [&delayedRan, token] { delayedRan = true; });
  token.reset();

  // The release has to come from another thread, because this one is blocked in the destructor
  // until the queue has drained. The 30 ms let the destructor begin first.
  std::thread releaser([&] {
    std::this_thread::sleep_for(30ms);
    release.set_value();
  });
  queue.reset();
  releaser.join();

  EXPECT_EQ(ran.load(), 100);
  EXPECT_FALSE(delayedRan);
  EXPECT_TRUE(delayedCapture.expired());
}

// The end of work nobody will take: what is queued goes at once, on the
// cancelling thread, and the block under way is told it may give up.
TEST(DispatchQueueTest, CancelDropsWhatIsQueuedAndTellsTheRunningBlock) {
  auto queue = std::make_unique<DispatchQueue>(QStringLiteral("test.cancel"));
  Gate started;
  Gate proceed;
  std::atomic<bool> sawCancel{false};
  std::atomic<int> ran{0};
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> queuedCapture = token;

  queue->async([&] {
    EXPECT_FALSE(DispatchQueue::currentIsCancelled());
    started.open();
    proceed.wait();
    sawCancel = DispatchQueue::currentIsCancelled();
  });
  // Each queued block holds a copy of the token. Once the test's own is reset, the weak pointer
  // expires when the last of these blocks is destroyed.
  for (int i = 0; i < 100; ++i) queue->async([&ran, token] { ran.fetch_add(1); });
  queue->asyncAfter(1h, [&ran, token] { ran.fetch_add(1); });
  token.reset();
  ASSERT_TRUE(started.wait());

  EXPECT_FALSE(queue->isCancelled());
  queue->cancel();
  EXPECT_TRUE(queue->isCancelled());
  // Checked while the running block is still held at its gate, so the queued and delayed blocks
  // were destroyed by cancel() itself and not by the queue's thread later.
  EXPECT_TRUE(queuedCapture.expired());
  queue->async([&ran] { ran.fetch_add(1); });
  // A sync on a cancelled queue returns without running its block.
  bool synced = false;
  queue->sync([&synced] { synced = true; });
  // Opened only now, so the sync above returned while the first block was still running: it did
  // not wait its turn.
  proceed.open();
  // Waits for the running block to end, after which sawCancel holds its final value.
  queue.reset();

  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(synced);
  EXPECT_FALSE(DispatchQueue::currentIsCancelled());
}

// The name becomes the suffix of the test's name, where GoogleTest allows letters and digits. The
// last field is text the error line must contain.
struct ThrowCase {
  const char* name;
  std::function<void()> block;
  const char* logged;
};

class DispatchQueueThrowTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(DispatchQueueThrowTest, LogsAndGoesOn) {
  LoggedErrors errors;
  DispatchQueue queue(QStringLiteral("test.throw"));
  bool nextRan = false;
  queue.async(GetParam().block);
  queue.async([&] { nextRan = true; });
  queue.sync([] {});
  EXPECT_TRUE(nextRan);
  // One matcher in ElementsAre means exactly one error line, carrying both the queue's label and
  // the text. The thrown 42 is no std::exception and has no message, so the generic wording is
  // expected for it.
  EXPECT_THAT(errors.lines(), ElementsAre(AllOf(HasSubstr("test.throw"), HasSubstr(GetParam().logged))));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DispatchQueueThrowTest,
    ::testing::Values(ThrowCase{"standard", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
                      ThrowCase{"other", [] { throw 42; }, "unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

// MainQueue

// Set when the thread it belongs to has ended (its thread-local objects go
// as the thread exits, after its last block).
struct ThreadEnd {
  // Null until a block sets it, so a thread that did not get that far reports nothing.
  std::atomic<bool>* ended = nullptr;
  ~ThreadEnd() {
    if (ended) ended->store(true);
  }
};

// Retiring a queue never waits for it; the retirement's end waits for every
// queue retired into it, threads included.
TEST(QueueRetirementTest, RetiringDoesNotWaitAndTheEndJoinsEveryQueue) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto retirement = std::make_unique<QueueRetirement>();
  constexpr int count = 3;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<bool> ended[count] = {false, false, false};
  for (int i = 0; i < count; ++i) {
    auto queue = std::make_unique<DispatchQueue>(QStringLiteral("test.retired%1").arg(i));
    queue->async([&, i, released] {
      // Created when this queue's thread first passes here and destroyed when that thread exits.
      // Each thread has its own, pointing at the flag of its queue.
      thread_local ThreadEnd end;
      end.ended = &ended[i];
      ++started;
      released.wait();
      ++finished;
    });
    retirement->retire(std::move(queue));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() == count; }, 5000));
  // The blocks cannot finish before the promise is set, so a count of 0 together with having got
  // here shows that retire() came back while they were still running.
  EXPECT_EQ(finished.load(), 0) << "retiring waited for the queues";

  // The end blocks until the queues are done, so it runs on a thread of its own while this one
  // watches. A timeout is the expected result of the first wait.
  auto ending = std::async(std::launch::async, [&] { retirement.reset(); });
  EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the end did not wait for the queues";
  release.set_value();
  ASSERT_EQ(ending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(finished.load(), count);
  // Says more than the finished count, which rises inside the block while its thread still lives.
  // These flags are set only as the threads exit.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(ended[i].load()) << "the thread of queue " << i << " is left";
}

TEST(MainQueueTest, RunsBlocksOnTheMainThreadInOrder) {
  ASSERT_TRUE(MainQueue::isMainThread());
  std::vector<int> order;  // touched on the main thread only
  std::atomic<bool> offMain{false};
  std::atomic<bool> wrongThread{false};
  std::thread poster([&] {
    offMain = !MainQueue::isMainThread();
    for (int i = 0; i < 500; ++i) {
      MainQueue::async([&, i] {
        if (!MainQueue::isMainThread() || QThread::currentThread() != QCoreApplication::instance()->thread()) wrongThread = true;
        order.push_back(i);
      });
    }
  });
  // Joining first puts all 500 blocks in line before any runs. They are executed inside the wait
  // below, on this thread, so the plain vector needs no lock.
  poster.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 500; }, 10000));

  std::vector<int> expected(500);
  for (int i = 0; i < 500; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(offMain);
  EXPECT_FALSE(wrongThread);
}

TEST(MainQueueTest, AsyncAfterRunsOnTheMainThreadByDeadline) {
  std::vector<std::string> order;
  bool wrongThread = false;
  auto record = [&](std::string name) {
    // The name is copied, since the parameter is gone when the block runs. The list and the flag
    // are taken by reference and outlive the wait.
    return [&, name] {
      if (!MainQueue::isMainThread()) wrongThread = true;
      order.push_back(name);
    };
  };
  std::thread poster([&] {
    MainQueue::asyncAfter(120ms, record("late"));
    MainQueue::asyncAfter(30ms, record("soon 1"));
    MainQueue::asyncAfter(30ms, record("soon 2"));
  });
  // The posting thread runs no event loop and is joined right away, so the delays cannot depend on
  // it.
  poster.join();
  MainQueue::async(record("now"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 10000));
  EXPECT_THAT(order, ElementsAre("now", "soon 1", "soon 2", "late"));
  EXPECT_FALSE(wrongThread);
}

// What an event still uses (the window its key press closed) is let go once
// that event is over, not inside the loop of an alert opened meanwhile,
// which delivers everything else that is posted.
TEST(MainQueueTest, ReleaseLaterWaitsForTheLoopThatDeliveredTheEvent) {
  auto kept = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = kept;
  bool alertLoopRanOthers = false;
  bool keptThroughTheAlert = false;
  QEventLoop mainLoop;
  MainQueue::async([&] {
    // Moves the test's only strong reference in, so the weak pointer now tells when the main queue
    // lets go.
    MainQueue::releaseLater(std::move(kept));
    QEventLoop alertLoop;
    // Posted for the inner loop to deliver. Without it the test could pass merely because that
    // loop delivered nothing.
    MainQueue::async([&] { alertLoopRanOthers = true; });
    QTimer::singleShot(100, &alertLoop, &QEventLoop::quit);
    alertLoop.exec();
    // The inner loop has ended but the outer block is still running, so the object has to be alive
    // here.
    keptThroughTheAlert = !watched.expired();
    MainQueue::async([&] { mainLoop.quit(); });
  });
  // Ends the loop after ten seconds if the block does not get to quit it. The timer is bound to
  // the loop object and goes with it.
  QTimer::singleShot(10000, &mainLoop, &QEventLoop::quit);
  mainLoop.exec();
  EXPECT_TRUE(alertLoopRanOthers);
  EXPECT_TRUE(keptThroughTheAlert);
  EXPECT_TRUE(QTest::qWaitFor([&] { return watched.expired(); }, 2000)) << "let go once the event was over";

  // After the main loop has ended: with the program's last deferred deletions.
  auto late = std::make_shared<int>(0);
  const std::weak_ptr<int> lateWatched = late;
  MainQueue::releaseLater(std::move(late));
  EXPECT_FALSE(lateWatched.expired());
  // Outside a running loop deferred deletions wait until they are asked for by type. Nothing else
  // is processed in between, so this call is what releases the object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(lateWatched.expired());
}

TEST(MainQueueTest, SyncWaitsForTheMainThreadAndRunsInlineOnIt) {
  bool inlineRan = false;
  // The test thread is the main thread. A queued block would have to wait for a loop that this
  // very call keeps from running.
  MainQueue::sync([&] { inlineRan = true; });
  EXPECT_TRUE(inlineRan);

  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); });
    returned = ranOnMain.load();  // the block has run by the time sync returns
  });
  // The loop must be spun before the join. Joined first, the main thread would wait for the caller
  // and the caller for a block that only the main thread can run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
  caller.join();
  EXPECT_TRUE(ranOnMain);
}

TEST(MainQueueTest, BlockThatThrowsIsLogged) {
  LoggedErrors errors;
  bool nextRan = false;
  MainQueue::async([] { throw std::runtime_error("no window"); });
  MainQueue::async([&] { nextRan = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return nextRan; }, 10000));
  // Exactly one line: the exception is logged once, and the block posted after it still ran.
  EXPECT_THAT(errors.lines(), ElementsAre(HasSubstr("no window")));
}

// OperationQueue

// Counts the operations running at once.
struct Concurrency {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int highest = 0;

  void enter() {
    std::lock_guard lock(mutex);
    // Raises the count and keeps the peak in one locked step. With 2 running and a peak of 2,
    // entering makes both 3; after a leave the peak stays at 3.
    highest = std::max(highest, ++running);
    changed.notify_all();
  }
  void leave() {
    std::lock_guard lock(mutex);
    --running;
  }
  // True once `count` run together.
  bool waitForRunning(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kTimeout, [&] { return running >= count; });
  }
};

// An asynchronous operation the test finishes by hand.
class ManualOperation : public Operation {
 public:
  // Returning from begin() does not end such an operation. It counts as executing until finish()
  // is called, here through complete() and from whichever thread the test picks.
  bool isAsynchronous() const override { return true; }
  void complete() { finish(); }
  Gate begun;

 protected:
  void begin() override { begun.open(); }
};

// The owner of a queue let go of inside one of the queue's own blocks or
// operations, which held it last: it ends there, and the queue on the main
// thread once the block is over.
template <class Queue>
struct QueueHolder {
  // Passed on by the destructor instead of being destroyed in place. A queue's destructor waits
  // for the running block, and here that may be the block that is letting go of the holder.
  std::unique_ptr<Queue> queue = std::make_unique<Queue>(QStringLiteral("com.kelvo.test.holder"));
  ~QueueHolder() { letGoOfQueue(std::move(queue)); }
};

// Makes sure the last reference to the holder is dropped inside the block. The block waits on the
// future, the test drops its own reference and only then sets the promise, so the reset in the
// block is the one that destroys the holder.
template <class Queue>
void letGoOfInsideABlock(const std::function<void(Queue&, std::function<void()>)>& add) {
  auto holder = std::make_shared<QueueHolder<Queue>>();
  const std::weak_ptr<QueueHolder<Queue>> weak = holder;
  std::promise<void> outsideGone;
  const std::shared_future<void> gone = outsideGone.get_future().share();
  add(*holder->queue, [held = holder, gone]() mutable {
    gone.wait();
    held.reset();
  });
  holder.reset();
  outsideGone.set_value();
  // Expiry shows that the holder ended on the queue's side. The queue itself goes afterwards, with
  // the events sent below.
  EXPECT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, 10000));
  // The queue's end, posted to the main thread, runs here.
  QCoreApplication::sendPostedEvents();
}

TEST(LetGoOfQueueTest, AnOwnerLetGoOfInsideABlockOfItsQueueEndsThereAndItsQueueOnTheMainThread) {
  letGoOfInsideABlock<DispatchQueue>([](DispatchQueue& queue, std::function<void()> block) { queue.async(block); });
  letGoOfInsideABlock<OperationQueue>(
      [](OperationQueue& queue, std::function<void()> block) { queue.addOperation(std::move(block)); });
}

class OperationQueueLimitTest : public ::testing::TestWithParam<int> {};

TEST_P(OperationQueueLimitTest, RunsUpToTheLimitAtOnceAndNeverMore) {
  const int limit = GetParam();
  OperationQueue queue(QStringLiteral("test.limit"));
  queue.setMaxConcurrentOperationCount(limit);
  EXPECT_EQ(queue.maxConcurrentOperationCount(), limit);
  Concurrency concurrency;
  Gate go;
  std::atomic<int> done{0};
  // Four times the limit, so 12 operations for a limit of 3: three can run and nine have to wait.
  for (int i = 0; i < 4 * limit; ++i) {
    queue.addOperation([&] {
      concurrency.enter();
      go.wait();
      concurrency.leave();
      done.fetch_add(1);
    });
  }
  ASSERT_TRUE(concurrency.waitForRunning(limit));
  std::this_thread::sleep_for(50ms);  // room for a start beyond the limit
  // The count takes in waiting operations as well as running ones, so nothing has left it yet.
  EXPECT_EQ(queue.operationCount(), 4 * limit);
  go.open();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done.load(), 4 * limit);
  // Equality checks both directions: the limit was reached and not exceeded, also while later
  // operations moved up.
  EXPECT_EQ(concurrency.highest, limit);
  EXPECT_EQ(queue.operationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, OperationQueueLimitTest, ::testing::Values(1, 3));

TEST(OperationQueueTest, AsynchronousOperationHoldsItsPlaceUntilItFinishes) {
  OperationQueue queue(QStringLiteral("test.async"));
  // With a single place, the second operation can start only when the first gives its place up.
  queue.setMaxConcurrentOperationCount(1);
  auto upload = std::make_shared<ManualOperation>();
  std::atomic<bool> nextRan{false};
  queue.addOperation(upload);
  auto next = queue.addOperation([&] { nextRan = true; });

  ASSERT_TRUE(upload->begun.wait());
  std::this_thread::sleep_for(50ms);  // room for a wrong start
  EXPECT_TRUE(upload->isExecuting());
  EXPECT_FALSE(nextRan);
  EXPECT_EQ(queue.operationCount(), 2);
  EXPECT_THAT(queue.operations(), ElementsAre(std::shared_ptr<Operation>(upload), next));

  // Finishes the operation from a foreign thread, as a callback would. The join makes sure
  // complete() has returned.
  std::thread([&] { upload->complete(); }).join();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(upload->isFinished());
  EXPECT_FALSE(upload->isExecuting());
  EXPECT_TRUE(nextRan);
}

TEST(OperationQueueTest, CancelledOperationFinishesWithoutRunning) {
  OperationQueue queue(QStringLiteral("test.cancel"));
  // Suspended, so that none of the operations can start before it is cancelled.
  queue.setSuspended(true);
  std::atomic<int> mainRuns{0};
  std::atomic<int> completions{0};
  std::vector<std::shared_ptr<Operation>> operations;
  for (int i = 0; i < 3; ++i) {
    auto operation = std::make_shared<BlockOperation>([&] { mainRuns.fetch_add(1); });
    operation->setCompletionBlock([&] { completions.fetch_add(1); });
    operations.push_back(operation);
    queue.addOperation(operation);
  }
  EXPECT_EQ(queue.operationCount(), 3);

  operations[0]->cancel();
  EXPECT_TRUE(operations[0]->isCancelled());
  EXPECT_TRUE(operations[0]->isFinished());  // at once, though the queue is suspended
  EXPECT_EQ(queue.operationCount(), 2);

  queue.cancelAllOperations();
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(mainRuns.load(), 0);
  // Completion blocks run for cancelled operations too, one for each of the three, although no
  // body ran.
  EXPECT_EQ(completions.load(), 3);
}

TEST(OperationQueueTest, CancelReachesAnExecutingOperationWhichStillFinishes) {
  OperationQueue queue(QStringLiteral("test.cancelrun"));
  auto upload = std::make_shared<ManualOperation>();
  bool completed = false;
  upload->setCompletionBlock([&] { completed = true; });
  queue.addOperation(upload);
  ASSERT_TRUE(upload->begun.wait());

  queue.cancelAllOperations();
  // Cancelling only marks an executing operation. It keeps its place and the count stays at 1
  // until it finishes itself.
  EXPECT_TRUE(upload->isCancelled());
  EXPECT_TRUE(upload->isExecuting());
  EXPECT_EQ(queue.operationCount(), 1);

  upload->complete();
  queue.waitUntilAllOperationsAreFinished();
  // The completion block has run by the time the wait returns, which is why a plain bool is
  // enough.
  EXPECT_TRUE(completed);
}

TEST(OperationQueueTest, OperationThatThrowsIsLoggedAndFinished) {
  LoggedErrors errors;
  OperationQueue queue(QStringLiteral("test.throw"));
  auto failing = queue.addOperation([] { throw std::runtime_error("no space"); });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(failing->isFinished());
  EXPECT_THAT(errors.lines(), ElementsAre(HasSubstr("no space")));
}

TEST(OperationQueueTest, RefusesAnOperationAddedTwice) {
  LoggedErrors errors;
  OperationQueue queue(QStringLiteral("test.twice"));
  // Keeps the first addition from finishing, so the second meets an operation that is still in the
  // queue.
  queue.setSuspended(true);
  auto operation = std::make_shared<BlockOperation>([] {});
  queue.addOperation(operation);
  queue.addOperation(operation);
  EXPECT_EQ(queue.operationCount(), 1);
  EXPECT_EQ(errors.lines().size(), 1u);
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, WaitsForSynchronousAndAsynchronousOperations) {
  OperationQueue queue(QStringLiteral("test.wait"));
  std::atomic<int> ran{0};
  auto upload = std::make_shared<ManualOperation>();
  queue.addOperation(upload);
  for (int i = 0; i < 20; ++i) {
    queue.addOperation([&] {
      std::this_thread::sleep_for(1ms);
      ran.fetch_add(1);
    });
  }
  std::thread finisher([&] {
    // Completes the operation only once it has begun, and a little later, so that the main test
    // thread is most likely waiting already. The wait must cover this operation as well as the
    // twenty short ones.
    upload->begun.wait();
    std::this_thread::sleep_for(20ms);
    upload->complete();
  });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 20);
  EXPECT_TRUE(upload->isFinished());
  EXPECT_EQ(queue.operationCount(), 0);
  finisher.join();
}

TEST(OperationQueueTest, PublishesTheOperationCountInOrderBackToZero) {
  OperationQueue queue(QStringLiteral("test.count"));
  queue.setMaxConcurrentOperationCount(2);
  auto counts = std::make_shared<Recorder<int>>();
  Cancellable subscription = queue.operationCountPublisher().sink([counts](const int& count) { counts->add(count); });
  // A new subscriber gets the current count, 0, at once. Waiting for it fixes the first value
  // before anything is added.
  ASSERT_TRUE(counts->waitForCount(1));

  // While suspended, additions raise the count and nothing lowers it, which gives 1, 2, 3, 4
  // without a finish in between. With the first 0 that makes five values.
  queue.setSuspended(true);
  for (int i = 0; i < 3; ++i) queue.addOperation([] {});
  auto upload = std::make_shared<ManualOperation>();
  queue.addOperation(upload);
  ASSERT_TRUE(counts->waitForCount(5));
  queue.setSuspended(false);
  ASSERT_TRUE(upload->begun.wait());
  upload->complete();
  queue.waitUntilAllOperationsAreFinished();
  // Four operations finish and add 3, 2, 1, 0, nine values in all. Which of them ends first makes
  // no difference to the sequence.
  ASSERT_TRUE(counts->waitForCount(9));

  EXPECT_THAT(counts->values(), ElementsAreArray({0, 1, 2, 3, 4, 3, 2, 1, 0}));
}

TEST(OperationQueueTest, DestructorCancelsWaitingOperationsAndWaitsForExecutingOnes) {
  auto queue = std::make_unique<OperationQueue>(QStringLiteral("test.teardown"));
  queue->setMaxConcurrentOperationCount(1);
  Gate waitingCancelled;
  std::atomic<bool> firstFinished{false};
  std::atomic<bool> waitingRan{false};

  Gate firstStarted;
  auto first = queue->addOperation([&] {
    firstStarted.open();
    // The running operation ends only after the waiting one has completed, and that one completes
    // by being cancelled. The destructor therefore has to cancel before it waits.
    waitingCancelled.wait();  // opened once the destructor cancelled the waiting one
    firstFinished = true;
  });
  auto waiting = std::make_shared<BlockOperation>([&] { waitingRan = true; });
  waiting->setCompletionBlock([&] { waitingCancelled.open(); });
  queue->addOperation(waiting);
  // The first must be executing before the queue is destroyed. Still waiting, it would be
  // cancelled like the second.
  ASSERT_TRUE(firstStarted.wait());

  queue.reset();
  EXPECT_TRUE(firstFinished);
  EXPECT_TRUE(first->isFinished());
  EXPECT_TRUE(waiting->isCancelled());
  EXPECT_TRUE(waiting->isFinished());
  EXPECT_FALSE(waitingRan);
}

// A running operation whose cancellation finishes it on the main thread, as
// aborting a network reply does.
class MainThreadCancelledOperation : public ManualOperation {
 public:
  void cancel() override {
    Operation::cancel();
    // The captured self keeps the operation alive until the block has run. The call goes through
    // this, since complete() belongs to the derived class.
    MainQueue::async([self = shared_from_this(), this] { complete(); });
  }
};

TEST(OperationQueueTest, DestroyedOnTheMainThreadAfterTheLoopItCancelsRunningOperationsAndDeliversTheirEnd) {
  auto queue = std::make_unique<OperationQueue>(QStringLiteral("test.quit"));
  auto running = std::make_shared<MainThreadCancelledOperation>();
  queue->addOperation(running);
  ASSERT_TRUE(running->begun.wait());

  // No event loop runs here, as after the program's own has ended.
  queue.reset();
  // The operation's end was posted to the main thread, which was itself inside the destructor. It
  // can be finished here only because the destructor had blocks for the main thread delivered
  // while it waited.
  EXPECT_TRUE(running->isCancelled());
  EXPECT_TRUE(running->isFinished());
}

}  // namespace
}  // namespace kelvo
