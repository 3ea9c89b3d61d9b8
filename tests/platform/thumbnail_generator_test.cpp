#include "platform/thumbnails/thumbnail_generator.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

constexpr auto kWait = std::chrono::seconds(20);

// What the completions of a batch of requests told, and where they ran.
struct Answers {
  struct Answer {
    std::optional<ThumbnailGeneratorFailure> failure;
    bool hasImage = false;
    std::thread::id thread;
    bool afterEnd = false;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Answer> answers;
  std::vector<int> calls;
  bool endReturned = false;

  explicit Answers(int count) : answers(count), calls(count, 0) {}

  ThumbnailGenerator::Completion completion(int index) {
    return [this, index](ThumbnailGeneratorResult result) {
      std::lock_guard lock(mutex);
      answers[index] = {result.failure, !result.image.isNull(), std::this_thread::get_id(), endReturned};
      ++calls[index];
      changed.notify_all();
    };
  }

  // Waits until the requests from `first` on are all answered.
  bool waitForAllFrom(int first) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kWait, [&] {
      for (int i = first; i < int(calls.size()); ++i) {
        if (calls[i] == 0) return false;
      }
      return true;
    });
  }
};

class ThumbnailGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture_ = dir_.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(image.save(picture_, "PNG"));
  }

  QTemporaryDir dir_;
  QString picture_;
};

// The end answers what is still queued as cancelled at once, on the ending
// thread, while the picture being made goes on; it returns once that one is
// done, and a request after it is answered cancelled on the spot.
TEST_F(ThumbnailGeneratorTest, TheEndDropsQueuedRequestsAndWaitsOnlyForTheOneBeingMade) {
  constexpr int kQueued = 24;
  ThumbnailGenerator generator(1);
  Answers answers(kQueued + 1);

  // The first request holds the only pool thread in its completion until
  // the test lets it go: everything after it is still queued.
  std::promise<void> firstAnswered;
  std::promise<void> letGo;
  std::shared_future<void> letGoSignal = letGo.get_future().share();
  const ThumbnailGenerator::Completion recordFirst = answers.completion(0);
  generator.generate(picture_, QSize(64, 64), [&, recordFirst, letGoSignal](ThumbnailGeneratorResult result) {
    recordFirst(std::move(result));
    firstAnswered.set_value();
    letGoSignal.wait();
  });
  for (int i = 1; i <= kQueued; ++i) generator.generate(picture_, QSize(64, 64), answers.completion(i));
  ASSERT_EQ(firstAnswered.get_future().wait_for(kWait), std::future_status::ready);

  std::thread::id endingThread;
  std::thread ending([&] {
    endingThread = std::this_thread::get_id();
    generator.end();
    std::lock_guard lock(answers.mutex);
    answers.endReturned = true;
  });
  const bool queuedAnswered = answers.waitForAllFrom(1);
  {
    std::lock_guard lock(answers.mutex);
    EXPECT_FALSE(answers.endReturned) << "the end waits for the picture being made";
  }
  letGo.set_value();
  ending.join();
  ASSERT_TRUE(queuedAnswered) << "the queued requests are answered while the picture being made goes on";

  std::lock_guard lock(answers.mutex);
  EXPECT_FALSE(answers.answers[0].failure.has_value());
  EXPECT_TRUE(answers.answers[0].hasImage);
  for (int i = 1; i <= kQueued; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers.calls[i], 1);
    EXPECT_EQ(answers.answers[i].failure, ThumbnailGeneratorFailure::cancelled);
    EXPECT_EQ(answers.answers[i].thread, endingThread);
    EXPECT_FALSE(answers.answers[i].afterEnd);
  }
  EXPECT_EQ(answers.calls[0], 1);
}

TEST_F(ThumbnailGeneratorTest, ARequestAfterTheEndIsAnsweredCancelledAtOnceWithoutAPicture) {
  ThumbnailGenerator generator(2);
  generator.end();
  std::optional<ThumbnailGeneratorResult> answer;
  std::thread::id answeredOn;
  generator.generate(picture_, QSize(64, 64), [&](ThumbnailGeneratorResult result) {
    answeredOn = std::this_thread::get_id();
    answer = std::move(result);
  });
  ASSERT_TRUE(answer.has_value()) << "answered before generate() returns";
  EXPECT_EQ(answer->failure, ThumbnailGeneratorFailure::cancelled);
  EXPECT_TRUE(answer->image.isNull());
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  generator.end();  // a second end changes nothing
}

}  // namespace
}  // namespace kelvo
