#include "library/ocr_async_queue.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kelvo {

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
  OCRAsyncQueue::Work work(const QString& name) {
    return [this, name](const OCRCancellation&) {
      std::unique_lock lock(mutex_);
      started_.push_back(name);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_.contains(name); });
    };
  }
  void release(const QString& name) {
    std::lock_guard lock(mutex_);
    released_.insert(name);
    changed_.notify_all();
  }
  bool waitStarted(const QString& name) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return std::find(started_.begin(), started_.end(), name) != started_.end(); });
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
};

std::vector<Message> take(OCRAsyncQueue& queue, size_t count) {
  std::vector<Message> messages;
  while (messages.size() < count) {
    const auto message = queue.stream().next(5s);
    if (!message) break;
    messages.push_back(*message);
  }
  return messages;
}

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
  EXPECT_EQ(take(queue, 3), (std::vector{Message::taskCountChanged(1), Message::taskCountChanged(2),
                                         Message::taskCountChanged(3)}));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("A")));
  EXPECT_EQ(queue.taskCount(), 3);

  gate.release(QStringLiteral("A"));
  EXPECT_EQ(take(queue, 2), (std::vector{Message::taskCompleted(QStringLiteral("A")), Message::taskCountChanged(2)}));
  ASSERT_TRUE(gate.waitStarted(QStringLiteral("B")));
  gate.release(QStringLiteral("B"));
  gate.release(QStringLiteral("C"));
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
  queue.enqueue(QStringLiteral("run"), [&](const OCRCancellation& cancellation) {
    std::unique_lock lock(mutex);
    cancelled.wait_for(lock, 5s, [&] { return cancellation.isCancelled(); });
    sawCancellation = cancellation.isCancelled();
  });
  for (const char* name : {"w1", "w2", "w3"}) queue.enqueue(QString::fromLatin1(name), gate.work(QString::fromLatin1(name)));
  EXPECT_EQ(take(queue, 4).back(), Message::taskCountChanged(4));

  queue.cancelAll();
  cancelled.notify_all();
  EXPECT_EQ(take(queue, 1), std::vector{Message::taskCountChanged(1)}) << "the running job still counts";
  EXPECT_EQ(take(queue, 1), std::vector{Message::taskCountChanged(0)}) << "no taskCompleted for a cancelled job";
  expectNoMoreMessages(queue);
  EXPECT_TRUE(sawCancellation);
  EXPECT_TRUE(gate.started().empty()) << "dropped jobs never run";
  EXPECT_EQ(queue.taskCount(), 0);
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
  const auto messages = take(queue, 9);
  ASSERT_EQ(messages.size(), 9u);
  EXPECT_EQ(messages.back(), Message::taskCountChanged(0));
}

}  // namespace
}  // namespace kelvo
