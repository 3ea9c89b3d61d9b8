/*
 * Checks subjects and publishers: values go from a subject's send through a chain of operators to
 * the sink's handler, and the Cancellable that sink returns keeps the subscription alive. Unless
 * an operator goes through the main queue, handlers run inside send, so results can be compared
 * right after it. receiveOnMain, throttle and debounce deliver from the main loop instead, and
 * their tests spin that loop with qWaitFor until the values have come. Handles are declared after
 * the data their handlers write to, so the subscriptions end first.
 */
#include "platform/dispatch/main_queue.h"
#include "platform/reactive/any_publisher.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"
#include "support/posted_events.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int kWaitMs = 10000;

// Subjects

TEST(PassthroughSubjectTest, DeliversInSubscriptionOrderUntilCancelled) {
  PassthroughSubject<int> subject;
  std::vector<std::string> calls;
  subject.send(0);  // nobody listens yet
  Cancellable first = subject.sink([&](const int& value) { calls.push_back("first " + std::to_string(value)); });
  std::optional<Cancellable> second = subject.sink([&](const int& value) { calls.push_back("second " + std::to_string(value)); });
  Cancellable third = subject.sink([&](const int& value) { calls.push_back("third " + std::to_string(value)); });

  subject.send(1);
  second.reset();  // destroying the handle ends the subscription
  subject.send(2);
  third.cancel();
  EXPECT_FALSE(third.isActive());
  subject.send(3);

  // Value 0 is absent, as a passthrough subject keeps nothing for later subscribers; 2 skips the
  // destroyed handle, and 3 the cancelled one too.
  EXPECT_THAT(calls, ElementsAre("first 1", "second 1", "third 1", "first 2", "third 2", "first 3"));
}

TEST(CurrentValueSubjectTest, GivesTheCurrentValueFirstThenEveryNewOne) {
  CurrentValueSubject<QString> subject(QStringLiteral("idle"));
  std::vector<QString> early;
  Cancellable earlySubscription = subject.sink([&](const QString& value) { early.push_back(value); });
  subject.send(QStringLiteral("uploading"));
  EXPECT_EQ(subject.value(), QStringLiteral("uploading"));

  std::vector<QString> late;
  // Subscribing hands over the current "uploading" at once, so late begins there and never sees
  // "idle".
  Cancellable lateSubscription = subject.sink([&](const QString& value) { late.push_back(value); });
  subject.send(QStringLiteral("uploaded"));

  EXPECT_THAT(early, ElementsAre("idle", "uploading", "uploaded"));
  EXPECT_THAT(late, ElementsAre("uploading", "uploaded"));
}

TEST(PassthroughSubjectTest, SubscribersMayCancelSubscribeAndSendDuringDelivery) {
  PassthroughSubject<int> subject;
  std::vector<std::string> calls;
  // Declared before the handlers that use them by reference. They are filled once sink returns,
  // which is early enough because a passthrough subject sends nothing on subscribing.
  Cancellable selfCancelling;
  Cancellable cancelledByFirst;
  Cancellable addedLater;

  Cancellable first = subject.sink([&](const int& value) {
    calls.push_back("first " + std::to_string(value));
    // The test for 1 keeps the nested send(10) from calling itself again without end.
    if (value == 1) {
      cancelledByFirst.cancel();
      // Joins in the middle of delivering 1: it gets the nested 10 and later the 2, but not the 1
      // under way.
      addedLater = subject.sink([&](const int& v) { calls.push_back("later " + std::to_string(v)); });
      subject.send(10);  // nested send from a callback
    }
  });
  selfCancelling = subject.sink([&](const int& value) {
    calls.push_back("self " + std::to_string(value));
    // Cancels the subscription whose handler is running. Its first value is 10, since the nested
    // send comes before the outer delivery reaches it, and that is also its last.
    selfCancelling.cancel();
  });
  cancelledByFirst = subject.sink([&](const int& value) { calls.push_back("cancelled " + std::to_string(value)); });

  subject.send(1);
  subject.send(2);

  EXPECT_THAT(calls, ElementsAre("first 1",
                                 // the nested send reaches everyone still subscribed, the new one too
                                 "first 10", "self 10", "later 10",
                                 // the rest of the outer delivery skips the two cancelled ones
                                 "first 2", "later 2"));
}

TEST(PassthroughSubjectTest, CancelAfterTheSubjectIsGoneIsHarmless) {
  Cancellable subscription;
  {
    PassthroughSubject<int> subject;
    subscription = subject.sink([](const int&) {});
  }
  // The subject was destroyed at the end of the block, so cancelling must not depend on it.
  subscription.cancel();
  EXPECT_FALSE(subscription.isActive());
}

TEST(PassthroughSubjectTest, SendSubscribeAndCancelFromManyThreads) {
  PassthroughSubject<int> subject;
  std::atomic<int> received{0};
  Cancellable counting = subject.sink([&](const int&) { received.fetch_add(1); });

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) subject.send(i);
    });
  }
  // Adds and drops subscriptions while the senders run, so the set of subscribers changes under
  // their deliveries.
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      Cancellable passing = subject.sink([](const int&) {});
    }
  });
  for (auto& thread : threads) thread.join();

  // The counting subscription stays throughout, so none of the 2000 values may be lost or doubled
  // by the coming and going of the others.
  EXPECT_EQ(received.load(), 4 * 500);
}

// Operators

TEST(AnyPublisherTest, MapFilterAndRemoveDuplicatesChain) {
  PassthroughSubject<int> subject;
  std::vector<QString> received;
  Cancellable subscription = subject.eraseToAnyPublisher()
                                 .filter([](const int& value) { return value >= 0; })
                                 .map([](const int& value) { return value / 10; })
                                 .removeDuplicates()
                                 .map([](const int& tens) { return QStringLiteral("%1x").arg(tens); })
                                 .sink([&](const QString& value) { received.push_back(value); });
  // 1 and 5 both become 0, so "0x" comes once; -30 is filtered out; 12, 19 and 10 give one "1x"; 3
  // and 3 give "0x" again, as just neighbouring repeats are dropped; 40 gives "4x".
  for (int value : {1, 5, -30, 12, 19, 10, 3, 3, 40}) subject.send(value);

  EXPECT_THAT(received, ElementsAre("0x", "1x", "0x", "4x"));
}

TEST(AnyPublisherTest, SubjectsConvertAndEachSinkGetsItsOwnOperatorState) {
  CurrentValueSubject<int> subject(7);
  AnyPublisher<int> distinct = AnyPublisher<int>(subject).removeDuplicates();
  std::vector<int> first;
  std::vector<int> second;
  Cancellable firstSubscription = distinct.sink([&](const int& value) { first.push_back(value); });
  subject.send(7);
  subject.send(8);
  // The current value is 8, which second gets although first has already had it: the memory of the
  // previous value belongs to the sink, not to the shared publisher. The 8 sent next is a repeat
  // for both.
  Cancellable secondSubscription = distinct.sink([&](const int& value) { second.push_back(value); });
  subject.send(8);

  EXPECT_THAT(first, ElementsAre(7, 8));
  EXPECT_THAT(second, ElementsAre(8));
}

TEST(AnyPublisherTest, DefaultPublisherNeverSends) {
  AnyPublisher<int> never;
  Cancellable subscription = never.map([](const int& value) { return value; }).sink([](const int&) { FAIL(); });
  // There is no source to subscribe to, so the handle is inactive from the start, even through
  // map.
  EXPECT_FALSE(subscription.isActive());
}

// One operator under test; apply puts it on the publisher it is given, so two subjects can have
// separate chains.
struct ReleaseCase {
  const char* name;
  std::function<AnyPublisher<int>(AnyPublisher<int>)> apply;
  // The last value the operator hands on for 1 then 2.
  int lastOf12;
};

class OperatorReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

// Cancelling lets go of the handler and the operator state at once, even
// with values still posted to the main queue.
TEST_P(OperatorReleaseTest, CancelReleasesTheSubscription) {
  PassthroughSubject<int> subject;
  auto token = std::make_shared<int>(0);
  // The handler holds a copy of token, and after the reset below that copy is the last owner; the
  // weak pointer expires when the handler is destroyed.
  std::weak_ptr<int> watched = token;
  int calls = 0;
  Cancellable subscription = GetParam().apply(subject.eraseToAnyPublisher()).sink([&calls, token](const int&) { ++calls; });
  token.reset();
  subject.send(1);
  subject.send(2);
  // Taken before the cancel because it differs by operator: map, filter and removeDuplicates have
  // delivered both values by now, while the others may still have some waiting for the main loop.
  const int callsAtCancel = calls;
  subscription.cancel();
  EXPECT_TRUE(watched.expired());

  subject.send(3);
  // The same operator on a second subject, given the same values after the
  // cancel: once it has handed on its last one, the values and timers the
  // cancelled one had posted or started have come due too.
  PassthroughSubject<int> later;
  std::optional<int> laterLast;
  Cancellable witness = GetParam().apply(later.eraseToAnyPublisher()).sink([&](const int& value) { laterLast = value; });
  later.send(1);
  later.send(2);
  // The last value depends on the operator: map adds 1, so 2 arrives as 3, while the others hand
  // on 2 itself. throttle holds the 2 back until its 50 ms are over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return laterLast == GetParam().lastOf12; }, kWaitMs));
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(calls, callsAtCancel);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorReleaseTest,
    ::testing::Values(
        ReleaseCase{"map", [](AnyPublisher<int> p) { return p.map([](const int& v) { return v + 1; }); }, 3},
        ReleaseCase{"filter", [](AnyPublisher<int> p) { return p.filter([](const int&) { return true; }); }, 2},
        ReleaseCase{"removeDuplicates", [](AnyPublisher<int> p) { return p.removeDuplicates(); }, 2},
        ReleaseCase{"receiveOnMain", [](AnyPublisher<int> p) { return p.receiveOnMain(); }, 2},
        ReleaseCase{"throttle", [](AnyPublisher<int> p) { return p.throttle(50ms, true); }, 2},
        ReleaseCase{"debounce", [](AnyPublisher<int> p) { return p.debounce(50ms); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnyPublisherTest, ReceiveOnMainDeliversInOrderOnTheMainThread) {
  PassthroughSubject<int> subject;
  std::vector<int> received;  // touched on the main thread only
  bool offMain = false;
  Cancellable subscription = subject.eraseToAnyPublisher().receiveOnMain().sink([&](const int& value) {
    if (!MainQueue::isMainThread()) offMain = true;
    received.push_back(value);
  });
  std::thread sender([&] {
    for (int i = 0; i < 300; ++i) subject.send(i);
  });
  sender.join();
  // After the join all 300 values are posted; they are appended as this wait runs the main loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 300; }, kWaitMs));

  std::vector<int> expected(300);
  for (int i = 0; i < 300; ++i) expected[i] = i;
  EXPECT_EQ(received, expected);
  EXPECT_FALSE(offMain);
}

TEST(AnyPublisherTest, ReceiveOnMainDropsPostedValuesOnCancel) {
  PassthroughSubject<int> subject;
  std::vector<int> received;
  Cancellable subscription = subject.eraseToAnyPublisher().receiveOnMain().sink([&](const int& value) {
    received.push_back(value);
  });
  subject.send(1);
  // Seeing 1 arrive first shows that delivery works, so the absence of 2 and 3 is due to the
  // cancel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, kWaitMs));

  subject.send(2);  // posted, not yet delivered
  subject.send(3);
  subscription.cancel();
  // The values posted before the cancel have had their turn.
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_THAT(received, ElementsAre(1));
}

// One throttle mode with the second value it gives for the burst 1, 2, 3, 4: with latest that is
// 4, the newest of the interval, and without it 2, the first one held back.
struct ThrottleCase {
  const char* name;
  bool latest;
  int fromBurst;
};

class ThrottleTest : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(ThrottleTest, FirstAtOnceThenOnePerInterval) {
  PassthroughSubject<int> subject;
  std::vector<int> received;
  bool offMain = false;
  Cancellable subscription = subject.eraseToAnyPublisher().throttle(80ms, GetParam().latest).sink([&](const int& value) {
    if (!MainQueue::isMainThread()) offMain = true;
    received.push_back(value);
  });

  // One burst: all four reach the main loop together, inside one interval.
  for (int value : {1, 2, 3, 4}) subject.send(value);
  // At least two, not exactly two, so that a surplus value shows up in the comparison instead of
  // running into the time limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, kWaitMs));
  EXPECT_THAT(received, ElementsAre(1, GetParam().fromBurst));

  // A quiet interval ends the throttling; the next value goes through at once.
  QTest::qWait(250);
  // The 250 ms cover about three intervals of 80 ms, time enough for a leftover of the burst to
  // arrive.
  EXPECT_EQ(received.size(), 2u);
  // Sent from another thread to show that the handler runs on the main thread even then.
  std::thread([&] { subject.send(5); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, kWaitMs));
  EXPECT_THAT(received, ElementsAre(1, GetParam().fromBurst, 5));
  EXPECT_FALSE(offMain);
}

INSTANTIATE_TEST_SUITE_P(Modes, ThrottleTest,
                         ::testing::Values(ThrottleCase{"latest", true, 4}, ThrottleCase{"first", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnyPublisherTest, DebounceGivesTheLastValueOfABurst) {
  CurrentValueSubject<int> subject(0);
  std::vector<int> received;
  bool offMain = false;
  Cancellable subscription = subject.eraseToAnyPublisher().debounce(60ms).sink([&](const int& value) {
    if (!MainQueue::isMainThread()) offMain = true;
    received.push_back(value);
  });
  // The main loop does not run between the sink and the last send, so 0, 1 and 2 each give way to
  // the next value and 3 remains.
  for (int value : {1, 2, 3}) subject.send(value);  // with the current 0, one burst
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, kWaitMs));
  EXPECT_THAT(received, ElementsAre(3));

  // Each later burst gives its last value, and nothing else comes between:
  // what a burst left behind would arrive before the next burst's value.
  std::thread([&] {
    subject.send(4);
    subject.send(5);
  }).join();
  // 4 gives way to 5 in the same manner, so one value is added to the 3.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, kWaitMs));
  EXPECT_THAT(received, ElementsAre(3, 5));
  subject.send(6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, kWaitMs));
  EXPECT_THAT(received, ElementsAre(3, 5, 6));
  EXPECT_FALSE(offMain);
}

}  // namespace
}  // namespace kelvo
