#include "core/view_count_store.h"

#include "cloud/cloud_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kelvo::test {
namespace {

using namespace std::chrono_literals;

class ViewCountStoreTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    service.views = R"([{"id":"a1","count":3},{"id":"b2","count":5}])";
    counts = std::make_unique<ViewCountStore>(30, container, [this] { return now; });
  }

  int viewRequests() const {
    return static_cast<int>(service.requestLines().count(QStringLiteral("GET /api/v1/views/mine")));
  }
  // Runs the loop until the store is idle again.
  void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !counts->isInFlight(); }, 10000)); }

  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1000s);
  std::unique_ptr<ViewCountStore> counts;
  int completions = 0;
  std::function<void()> count = [this] { ++completions; };
};

TEST_F(ViewCountStoreTest, OneRequestAtATimeAndNoneWithinTheTimeToLive) {
  int secondCompletion = 0;
  counts->fetch(count);
  counts->fetch([&] { ++secondCompletion; });
  settle();
  // A request the refused fetches had sent would be counted by the time the
  // next one below is answered.
  EXPECT_EQ(viewRequests(), 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(secondCompletion, 0);
  EXPECT_EQ(counts->countsByID(), (QHash<QString, qint64>{{"a1", 3}, {"b2", 5}}));

  // Fresh for 30 s after the success.
  now += 10s;
  counts->fetch(count);
  now += 19s;
  counts->fetch(count);
  EXPECT_FALSE(counts->isInFlight());
  EXPECT_EQ(viewRequests(), 1);

  // 31 s after it: asked again; ids missing from the reply go, an id given
  // twice keeps one count.
  now += 2s;
  service.views = R"([{"id":"b2","count":6},{"id":"c3","count":1},{"id":"c3","count":2}])";
  counts->fetch(count);
  EXPECT_TRUE(counts->isInFlight());
  settle();
  EXPECT_EQ(viewRequests(), 2);
  EXPECT_EQ(completions, 2);
  EXPECT_EQ(counts->countsByID(), (QHash<QString, qint64>{{"b2", 6}, {"c3", 2}}));

  // An empty list empties the counts and still completes.
  now += 31s;
  service.views = "[]";
  counts->fetch(count);
  settle();
  EXPECT_EQ(completions, 3);
  EXPECT_TRUE(counts->countsByID().isEmpty());
}

TEST_F(ViewCountStoreTest, AFailureKeepsTheCountsAndTheNextFetchTriesAgain) {
  counts->fetch(count);
  settle();
  ASSERT_EQ(completions, 1);

  const struct {
    const char* name;
    StandInAccountService::Answer answer;
  } failures[] = {
      {"refused", StandInAccountService::errors(500, {"Oops"})},
      {"not JSON", StandInAccountService::html(200)},
      {"wrong shape", {200, R"({"views":[{"id":7,"count":1}]})"}},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    now += 31s;
    service.answer(QStringLiteral("/api/v1/views/mine"), failure.answer);
    const int before = viewRequests();
    counts->fetch(count);
    settle();
    EXPECT_EQ(viewRequests(), before + 1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(counts->countsByID().value(QStringLiteral("a1")), 3);
    // No time-to-live after a failure: asked again at once.
    service.clearAnswers();
    counts->fetch(count);
    settle();
    EXPECT_EQ(viewRequests(), before + 2);
    EXPECT_EQ(completions, 2);
    completions = 1;
  }
}

TEST_F(ViewCountStoreTest, SignedOutSendsNothing) {
  counts->fetch(count);
  settle();
  store->setAuthToken(std::nullopt);
  now += 60s;
  counts->fetch(count);
  EXPECT_FALSE(counts->isInFlight());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(counts->countsByID().size(), 2);

  // Signed in again, the next fetch is the second request: none went out
  // while signed out.
  ASSERT_TRUE(store->setAuthToken(QString::fromLatin1(apiKey)));
  counts->fetch(count);
  settle();
  EXPECT_EQ(viewRequests(), 2);
  EXPECT_EQ(completions, 2);
}

TEST_F(ViewCountStoreTest, AnOutcomeAfterTheStoreIsGoneIsDropped) {
  StandInAccountService::Answer slow;
  slow.hang = true;
  service.answer(QStringLiteral("/api/v1/views/mine"), slow);
  counts->fetch(count);
  ASSERT_TRUE(service.waitForRequests(1));
  counts.reset();
  QTest::qWait(100);
  EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace kelvo::test
