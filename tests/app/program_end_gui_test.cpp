#include "app/program_end.h"

#include "platform/container/container.h"
#include "platform/dispatch/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <memory>

namespace kelvo {
namespace {

// What a service leaves behind when it goes at the program's end, as the
// windows and their controllers do: a deletion for the loop's next turn, a
// queued call, and a block on the main queue that asks for the service
// again.
struct Left {
  bool deletedLater = false;
  bool called = false;
  int made = 0;
};

class LeavesWorkForTheLoop {
 public:
  LeavesWorkForTheLoop(Container& container, Left& left) : container_(container), left_(left) { ++left_.made; }
  ~LeavesWorkForTheLoop() {
    Left& left = left_;
    MainQueue::releaseLater(std::shared_ptr<void>(new int(0), [&left](void* kept) {
      delete static_cast<int*>(kept);
      left.deletedLater = true;
    }));
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&left] { left.called = true; }, Qt::QueuedConnection);
    Container& container = container_;
    MainQueue::async([&container] { container.resolve<LeavesWorkForTheLoop>(QStringLiteral("leavesWork")); });
  }

 private:
  Container& container_;
  Left& left_;
};

TEST(ProgramEndTest, WhatTheServicesLeaveForTheLoopIsDoneAndNoServiceIsMadeAgain) {
  Container container;
  Left left;
  container.registerFactory<LeavesWorkForTheLoop>(
      QStringLiteral("leavesWork"), [&] { return std::make_shared<LeavesWorkForTheLoop>(container, left); });
  container.resolve<LeavesWorkForTheLoop>(QStringLiteral("leavesWork"));
  QStringList steps;

  releaseProgram(container, [&steps](const QString& what) { steps << what; });
  const bool closed = MainQueue::isClosed();
  MainQueue::reopenForTesting();

  EXPECT_TRUE(left.deletedLater) << "a deletion asked for after the loop ended is done";
  EXPECT_TRUE(left.called) << "a queued call is delivered";
  EXPECT_EQ(left.made, 1) << "a block on the main queue does not make the service again";
  EXPECT_FALSE(container.isResolved(QStringLiteral("leavesWork")));
  EXPECT_TRUE(closed);
  EXPECT_THAT(steps, ::testing::ElementsAre(QStringLiteral("the end of the service \"leavesWork\""),
                                            QStringLiteral("what the teardown left for the event loop")));
}

}  // namespace
}  // namespace kelvo
