/*
 * Posts notifications by name and checks who receives them, in what order and on which thread. The
 * token from addObserver keeps an observation going: it ends when the token is destroyed, even in
 * the middle of a delivery. The last test lets a token outlive its center.
 */
#include "platform/notificationcenter/notification_center.h"

#include <gtest/gtest.h>

#include <QThread>

#include <optional>

namespace kelvo {
namespace {

TEST(NotificationCenterTest, DeliversByNameInOrderOnThePostingThread) {
  NotificationCenter center;
  QStringList calls;
  Qt::HANDLE deliveredOn = nullptr;
  auto first = center.addObserver(QStringLiteral("didCaptureScreenshot"), [&](const Notification& n) {
    calls << QStringLiteral("first:") + n.object.toString();
  });
  auto second = center.addObserver(QStringLiteral("didCaptureScreenshot"), [&](const Notification& n) {
    calls << QStringLiteral("second:") + n.object.toString();
    deliveredOn = QThread::currentThreadId();
  });
  auto other = center.addObserver(QStringLiteral("screencastStarted"), [&](const Notification&) { calls << "other"; });

  Qt::HANDLE postedOn = nullptr;
  std::thread poster([&] {
    postedOn = QThread::currentThreadId();
    center.post(QStringLiteral("didCaptureScreenshot"), QStringLiteral("a.png"));
  });
  // Delivery runs inside post, so after the join both handlers have finished and calls can be read
  // without a lock.
  poster.join();

  EXPECT_EQ(calls, (QStringList{"first:a.png", "second:a.png"}));
  EXPECT_EQ(deliveredOn, postedOn);
}

TEST(NotificationCenterTest, ObservationEndsWhenTheTokenGoes) {
  NotificationCenter center;
  int firstCalls = 0;
  int secondCalls = 0;
  std::optional<Cancellable> second;
  auto first = center.addObserver(QStringLiteral("n"), [&](const Notification&) {
    ++firstCalls;
    second.reset();  // removed during delivery: not called for this post
  });
  // Added after first, so its turn comes later: first has emptied the optional by then, and
  // secondCalls stays 0.
  second.emplace(center.addObserver(QStringLiteral("n"), [&](const Notification&) { ++secondCalls; }));

  center.post(QStringLiteral("n"));
  { Cancellable dropped = std::move(first); }
  // The moved-to token died at the end of its block, so this post finds no observer and firstCalls
  // stays 1.
  center.post(QStringLiteral("n"));

  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenterTest, TokenOutlivingTheCenterIsHarmless) {
  Cancellable token;
  {
    NotificationCenter center;
    token = center.addObserver(QStringLiteral("n"), [](const Notification&) {});
  }
  token.cancel();
  SUCCEED();
}

}  // namespace
}  // namespace kelvo
