/*
 * Drives OCRAsyncQueue with small jobs and checks what it reports: the messages on its stream, its
 * counts, and the threads and priorities its workers run at. Many jobs come from a Gate, which
 * holds each one until the test releases it by name, so the test decides when a place becomes
 * free. Messages are read in order through take, and each one read is gone from the stream, so a
 * test has to account for them in sequence. Jobs refer to objects on the test's stack, so they
 * have to finish before those objects go.
 */
#include "library/ocr_async_queue.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ocr/ocr_engine.h"

#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kelvo {

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It therefore stands
// in kelvo itself; inside the unnamed namespace below, that lookup would miss it.
void PrintTo(const OCRAsyncQueueMessage& message, std::ostream* out) {
  if (message.kind == OCRAsyncQueueMessage::Kind::taskCountChanged) *out << "taskCountChanged(" << message.count << ")";
  else *out << "taskCompleted(" << message.id.toStdString() << ")";
}

namespace {

using namespace std::chrono_literals;
using Message = OCRAsyncQueueMessage;

// A work that waits until the test releases it, recording that it ran.
class Gate {
 public:
  // The returned work keeps a pointer to this gate, so the gate is declared before the queue and
  // outlives it. The work ignores its cancellation argument: once started, it ends through release
  // or releaseAll and not through cancelAll.
  OCRAsyncQueue::Work work(const QString& name) {
    return [this, name](const OCRCancellation&) {
      std::unique_lock lock(mutex_);
      // Recorded before the wait and under the lock, so a true result from waitStarted means that
      // the work occupies a worker. The order of this list is the order in which works started.
      started_.push_back(name);
      // One condition variable serves both the held works and the threads in waitStarted, so
      // notify_one could wake the wrong one.
      changed_.notify_all();
      // A name released before its work starts is already in the set, so that work passes straight
      // through. The first test relies on this when it releases C while B may still be running.
      changed_.wait(lock, [&] { return all_ || released_.contains(name); });
    };
  }
  void release(const QString& name) {
    std::lock_guard lock(mutex_);
    released_.insert(name);
    changed_.notify_all();
  }
  // Lets every work go, so a queue can end after a failed assertion.
  void releaseAll() {
    std::lock_guard lock(mutex_);
    all_ = true;
    changed_.notify_all();
  }
  // Gives false when the time runs out. Tests also use this with a short timeout to check that a
  // job has not started, which then costs the whole timeout.
  bool waitStarted(const QString& name, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return std::find(started_.begin(), started_.end(), name) != started_.end(); });
  }
  std::vector<QString> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QString> started_;
  QSet<QString> released_;
  bool all_ = false;
};

// Returns fewer messages than asked for when none arrives for 5 seconds, so a missing message
// shows as a failed comparison and not as a hang.
std::vector<Message> take(OCRAsyncQueue& queue, size_t count) {
  std::vector<Message> messages;
  while (messages.size() < count) {
    const auto message = queue.stream().next(5s);
    if (!message) break;
    messages.push_back(*message);
  }
  return messages;
}

// Proves silence for 100 ms only, and consumes the message if there is one.
void expectNoMoreMessages(OCRAsyncQueue& queue) {
  const auto extra = queue.stream().next(100ms);
  EXPECT_FALSE(extra.has_value()) << "unexpected message";
}

TEST(OCRAsyncQueueTest, RunsJobsOneAtATimeInOrderWithCountsAndCompletions) {
  Gate gate;
  OCRAsyncQueue queue(1);
  queue.enqueue(QStringLiteral("A"), gate.work(QStringLiteral("A")));
  queue.enqueue(QStringLiteral("B"), gate.work(QStringLiteral("B")));
  queue.enqueue(QStringLiteral("C"), gate.work(QStringLiteral("C")));
  // A is held at the gate, so no completion can fall between the three counts.
  EXPECT_EQ(take(queue, 3), (std::vector{Message::taskCountChanged(1), Message::taskCountChanged(2),
                                         Message::taskCountChanged(3)}));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("A")));
  EXPECT_EQ(queue.taskCount(), 3);

  gate.release(QStringLiteral("A"));
  EXPECT_EQ(take(queue, 2), (std::vector{Message::taskCompleted(QStringLiteral("A")), Message::taskCountChanged(2)}));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("B")));
  gate.release(QStringLiteral("B"));
  gate.release(QStringLiteral("C"));
  // B and C may both be free to go by now, yet with a limit of 1 the messages of B come as a pair
  // before those of C.
  EXPECT_EQ(take(queue, 4), (std::vector{Message::taskCompleted(QStringLiteral("B")), Message::taskCountChanged(1),
                                         Message::taskCompleted(QStringLiteral("C")), Message::taskCountChanged(0)}));
  EXPECT_EQ(gate.started(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  expectNoMoreMessages(queue);
}

TEST(OCRAsyncQueueTest, CancelAllWithNothingRunningSendsZero) {
  OCRAsyncQueue queue(1);
  queue.cancelAll();
  EXPECT_EQ(take(queue, 1), std::vector{Message::taskCountChanged(0)});
  expectNoMoreMessages(queue);
}

TEST(OCRAsyncQueueTest, CancelAllDropsWaitingJobsAndReportsTheRunningOneCancelled) {
  Gate gate;
  OCRAsyncQueue queue(1);
  bool sawCancellation = false;
  std::mutex mutex;
  std::condition_variable cancelled;
  // This job watches the cancellation it is handed, unlike a gate's work. The 5 second limit lets
  // it end even if no cancellation comes.
  queue.enqueue(QStringLiteral("run"), [&](const OCRCancellation& cancellation) {
    std::unique_lock lock(mutex);
    cancelled.wait_for(lock, 5s, [&] { return cancellation.isCancelled(); });
    sawCancellation = cancellation.isCancelled();
  });
  for (const char* name : {"w1", "w2", "w3"}) queue.enqueue(QString::fromLatin1(name), gate.work(QString::fromLatin1(name)));
  EXPECT_EQ(take(queue, 4).back(), Message::taskCountChanged(4));

  queue.cancelAll();
  cancelled.notify_all();
  // The count falls from 4 to 1 in a single message: the three waiting jobs go together, not one
  // by one.
  EXPECT_EQ(take(queue, 1), std::vector{Message::taskCountChanged(1)}) << "the running job still counts";
  EXPECT_EQ(take(queue, 1), std::vector{Message::taskCountChanged(0)}) << "no taskCompleted for a cancelled job";
  expectNoMoreMessages(queue);
  EXPECT_TRUE(sawCancellation);
  EXPECT_TRUE(gate.started().empty()) << "dropped jobs never run";
  EXPECT_EQ(queue.taskCount(), 0);
}

TEST(OCRAsyncQueueTest, TheQueuesEndCancelsTheRecognitionUnderWayInItsJob) {
  std::atomic<bool> started{false};
  std::atomic<bool> engineSawCancellation{false};
  auto queue = std::make_unique<OCRAsyncQueue>(1);
  // The job leaves its own argument unused and asks the static scope instead, as code deep in an
  // engine would that is not given the cancellation object.
  queue->enqueue(QStringLiteral("run"), [&](const OCRCancellation&) {
    started = true;
    // What the engine asks between words.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!OcrCancellationScope::isCancelled() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    engineSawCancellation = OcrCancellationScope::isCancelled();
  });
  while (!started) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(OcrCancellationScope::isCancelled()) << "only the job's own thread";
  const auto ending = std::chrono::steady_clock::now();
  queue.reset();
  // Uncancelled, the job would poll for up to 5 seconds, so an end within 2 shows that the
  // cancellation stopped it.
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 2s) << "the recognition was let run to its end";
  EXPECT_TRUE(engineSawCancellation);
}

TEST(OCRAsyncQueueTest, RespectsAHigherLimit) {
  Gate gate;
  OCRAsyncQueue queue(2);
  for (const char* name : {"A", "B", "C"}) queue.enqueue(QString::fromLatin1(name), gate.work(QString::fromLatin1(name)));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("A")));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("B")));
  EXPECT_EQ(gate.started().size(), 2u) << "C waits for a free place";
  gate.release(QStringLiteral("B"));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("C")));
  gate.release(QStringLiteral("A"));
  gate.release(QStringLiteral("C"));
  // Three counts going up, then a completion and a count for each of the three jobs: 3 + 3 * 2 =
  // 9. With two workers the order in between can vary, so only the last message is compared.
  const auto messages = take(queue, 9);
  ASSERT_EQ(messages.size(), 9u);
  EXPECT_EQ(messages.back(), Message::taskCountChanged(0));
}

TEST(OCRAsyncQueueTest, APolicyIsAskedAgainBeforeJobsStart) {
  Gate gate;
  // Atomic because the test changes it while workers are running and the queue may ask the policy
  // from another thread.
  std::atomic<qint64> limit{2};
  OCRAsyncQueue queue([&] { return OCRWorkerPolicy{limit.load(), false}; }, QStringLiteral("test.policy"));
  // Declared after the queue, so it runs before the queue's destructor; a failed assertion would
  // otherwise leave held jobs for that destructor to wait on.
  const auto releaseFirst = qScopeGuard([&] { gate.releaseAll(); });
  for (const char* name : {"A", "B", "C", "D"}) queue.enqueue(QString::fromLatin1(name), gate.work(QString::fromLatin1(name)));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("A")));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("B")));
  EXPECT_FALSE(gate.waitStarted(QStringLiteral("C"), 200ms));
  EXPECT_EQ(queue.maximumConcurrentTasks(), 2);

  // A raised limit fills every free place at the next job end.
  limit = 4;
  // With the limit at 4 and B still running, three places are free once A ends, so both C and D
  // start from this one job end.
  gate.release(QStringLiteral("A"));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("C")));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("D")));
  EXPECT_EQ(gate.started().size(), 4u);

  // A lowered one stops nothing running; new jobs wait until fewer run.
  limit = 1;
  // B, C and D run and E waits, a count of 4. Releasing B and C brings it to 2, D running and E
  // waiting, which is the state the loop below waits for.
  queue.enqueue(QStringLiteral("E"), gate.work(QStringLiteral("E")));
  gate.release(QStringLiteral("B"));
  gate.release(QStringLiteral("C"));
  while (queue.taskCount() > 2) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(gate.waitStarted(QStringLiteral("E"), 300ms)) << "E started beside D";
  gate.release(QStringLiteral("D"));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("E")));
  gate.release(QStringLiteral("E"));
  EXPECT_EQ(queue.maximumConcurrentTasks(), 1);
  while (queue.taskCount() != 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(queue.workerCount(), 1) << "with nothing left to run, the workers but one end";
  // A limit below 1 still runs one job at a time.
  limit = 0;
  EXPECT_EQ(queue.maximumConcurrentTasks(), 1);
}

TEST(OCRAsyncQueueTest, LowAndNormalPriorityJobsRunOnSeparateWorkersAndOneIsKept) {
  std::atomic<bool> low{true};
  OCRAsyncQueue queue([&] { return OCRWorkerPolicy{1, low.load()}; }, QStringLiteral("test.priority"));
  // The defaults lie outside what the system reports (nice values go from -20 to 19), so a job
  // that never ran fails the comparisons.
  struct Run {
    int policy = -1;
    int nice = -100;
    std::thread::id thread;
  };
  const auto runJob = [&](const QString& id) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Run> run;
    queue.enqueue(id, [&](const OCRCancellation&) {
      std::lock_guard lock(mutex);
      // On Linux the nice value belongs to a thread, so the worker's own thread id is passed; the
      // process id would give the main thread's value.
      run = Run{sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), std::this_thread::get_id()};
      done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait_for(lock, 5s, [&] { return run.has_value(); });
    const Run result = run.value_or(Run{});
    // The job needs this mutex to report. If the wait above timed out, polling the count with the
    // mutex held would block the job for good.
    lock.unlock();
    // The job has reported back before the next one is enqueued.
    while (queue.taskCount() != 0) std::this_thread::sleep_for(1ms);
    return result;
  };
  // Low priority is the background queues' nice value, in the ordinary
  // scheduling class: such a worker is still scheduled when every core is
  // busy, and sees a cancellation at once.
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  const Run first = runJob(QStringLiteral("1"));
  EXPECT_EQ(first.policy, SCHED_OTHER);
  EXPECT_EQ(first.nice, 10);
  low = false;
  const Run second = runJob(QStringLiteral("2"));
  EXPECT_EQ(second.policy, SCHED_OTHER);
  EXPECT_EQ(second.nice, own) << "a low-priority thread is not used for normal work";
  EXPECT_NE(second.thread, first.thread);
  EXPECT_EQ(queue.workerCount(), 1) << "only the last job's worker is kept";
  const Run third = runJob(QStringLiteral("3"));
  EXPECT_EQ(third.nice, own);
  EXPECT_EQ(third.thread, second.thread) << "the kept worker is reused";
  low = true;
  const Run fourth = runJob(QStringLiteral("4"));
  EXPECT_EQ(fourth.policy, SCHED_OTHER);
  EXPECT_EQ(fourth.nice, 10);
  EXPECT_EQ(queue.workerCount(), 1);
}

// What a worker keeps on its thread (an engine) and frees only as the thread
// ends; here the freeing waits until the test lets it go.
struct SlowToFree {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool mayFree = false;
  static inline int freed = 0;

  bool made = false;
  // Runs at thread exit for the thread_local object in the test below, and blocks there until
  // letGo. An object no job has marked as made passes without waiting or counting.
  ~SlowToFree() {
    if (!made) return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return mayFree; });
    ++freed;
    changed.notify_all();
  }
  static void letGo() {
    std::lock_guard lock(mutex);
    mayFree = true;
    changed.notify_all();
  }
};

TEST(OCRAsyncQueueTest, WorkersEndingAfterABurstDoNotHoldUpTheQueue) {
  constexpr int workers = 4;
  Gate gate;
  auto queue = std::make_unique<OCRAsyncQueue>(workers, QStringLiteral("test.ending"), false);
  const auto release = qScopeGuard([&] {
    SlowToFree::letGo();
    gate.releaseAll();
  });
  for (int index = 0; index < workers; ++index) {
    const QString name = QString::number(index);
    queue->enqueue(name, [&gate, work = gate.work(name)](const OCRCancellation& cancellation) {
      // Built the first time a job passes here on a given thread, so there is one for each worker
      // and not one for each job.
      thread_local SlowToFree kept;
      kept.made = true;
      work(cancellation);
    });
  }
  // All four jobs are held at the same moment, so they must sit on four different workers, each
  // with an object of its own to free.
  for (int index = 0; index < workers; ++index) ASSERT_TRUE(gate.waitStarted(QString::number(index)));
  EXPECT_EQ(queue->workerCount(), workers);
  gate.releaseAll();
  for (int completed = 0; completed < workers;) {
    const auto message = queue->stream().next(5s);
    ASSERT_TRUE(message.has_value());
    if (message->kind == Message::Kind::taskCompleted) ++completed;
  }

  // The workers but one end while what they kept is still being freed: the
  // queue answers meanwhile.
  auto answered = std::async(std::launch::async, [&] { return queue->workerCount(); });
  const bool prompt = answered.wait_for(5s) == std::future_status::ready;
  // Else the ending workers hold the queue, and the answer, until they may free.
  if (!prompt) SlowToFree::letGo();
  ASSERT_TRUE(prompt) << "the queue waits for its ending workers";
  EXPECT_EQ(answered.get(), 1);

  // And they do end, with what they kept, before the queue's end returns;
  // the kept one goes with the queue.
  SlowToFree::letGo();
  queue.reset();
  std::lock_guard lock(SlowToFree::mutex);
  // Three workers ended after the burst and the kept one ended with the queue, which makes four
  // objects freed.
  EXPECT_EQ(SlowToFree::freed, workers);
}

}  // namespace
}  // namespace kelvo
