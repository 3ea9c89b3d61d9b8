/*
 * Runs the update checker against a local HTTP server that hands out prepared feeds, then compares
 * the outcome, the error text and the number of requests the server saw. Tests that reach the
 * server first give it its responses, then build a checker from a feed address and a running
 * version. The answer comes through a completion, so they spin the Qt event loop until it has run.
 * Each test has its own server, so request counts start afresh.
 */
#include "platform/updates/update_checker.h"

#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kelvo {
namespace {

using Outcome = UpdateChecker::Result::Outcome;
using test::LocalHttpServer;

QByteArray feedWith(const char* version) {
  return QByteArray("<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                    "<channel><item><title>Kelvo</title><link>https://kelvo.example/download/</link>"
                    "<sparkle:shortVersionString>") +
         version + "</sparkle:shortVersionString></item></channel></rss>";
}

LocalHttpServer::Response xml(int status, const QByteArray& body) {
  LocalHttpServer::Response response;
  response.status = status;
  response.body = body;
  response.contentType = "application/rss+xml";
  return response;
}

class UpdateCheckerTest : public ::testing::Test {
 protected:
  // Starts one check and returns its answer, or nothing when none comes within 10 seconds.
  std::optional<UpdateChecker::Result> check(UpdateChecker& checker) {
    std::optional<UpdateChecker::Result> result;
    int calls = 0;
    checker.check([&](const UpdateChecker::Result& answer) {
      result = answer;
      ++calls;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    // The loop runs 20 ms more after the first answer, so that a second call of the completion
    // would still be counted here. It also has to come before the captured locals go out of scope.
    QTest::qWait(20);
    EXPECT_EQ(calls, 1) << "the completion is called exactly once";
    return result;
  }

  LocalHttpServer server;
};

TEST_F(UpdateCheckerTest, TellsWhetherTheFeedHasANewerRelease) {
  ASSERT_TRUE(server.isListening());
  struct Case {
    const char* running;
    Outcome expected;
  } cases[] = {{"1.2.0", Outcome::updateAvailable}, {"1.3", Outcome::upToDate}, {"1.4", Outcome::upToDate}};
  // The feed offers 1.3 each time: 1.2.0 is older and gets an update, while the equal 1.3 and the
  // newer 1.4 do not.
  for (const Case& testCase : cases) {
    server.enqueue(xml(200, feedWith("1.3")));
    UpdateChecker checker(server.url(QStringLiteral("/appcast.xml")), QString::fromUtf8(testCase.running));
    const auto result = check(checker);
    ASSERT_TRUE(result) << testCase.running;
    EXPECT_EQ(result->outcome, testCase.expected) << testCase.running;
    if (testCase.expected == Outcome::updateAvailable) {
      EXPECT_EQ(result->item->version, QStringLiteral("1.3"));
      EXPECT_EQ(result->item->downloadPage, QUrl(QStringLiteral("https://kelvo.example/download/")));
    }
  }
  ASSERT_EQ(server.requestCount(), 3);
  EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
  EXPECT_EQ(server.requests().first().path(), QStringLiteral("/appcast.xml"));
}

TEST_F(UpdateCheckerTest, FailuresAreReportedAndNothingElseIsFetched) {
  ASSERT_TRUE(server.isListening());
  // An error status, a good status with a page that is no feed, and a body 10 bytes over the size
  // limit: each must end as a failure with a text.
  const LocalHttpServer::Response responses[] = {
      xml(404, "<html>missing</html>"),
      xml(200, "<html>a login page</html>"),
      xml(200, QByteArray(UpdateChecker::maximumFeedSize + 10, 'x')),
  };
  for (const auto& response : responses) {
    server.enqueue(response);
    UpdateChecker checker(server.url(QStringLiteral("/appcast.xml")), QStringLiteral("1.0"));
    const auto result = check(checker);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_FALSE(result->error.isEmpty());
  }
  // One request for each of the three responses: a failed check does not try again.
  EXPECT_EQ(server.requestCount(), 3) << "only the feed is ever requested";
}

TEST_F(UpdateCheckerTest, WithoutAFeedOrWithAnUnsafeOneNothingIsRequested) {
  UpdateChecker unconfigured{QUrl(), QStringLiteral("1.0")};
  EXPECT_EQ(check(unconfigured)->outcome, Outcome::notConfigured);

  // Plain http only to this machine; no request leaves for the other address.
  UpdateChecker insecure{QUrl(QStringLiteral("http://updates.kelvo.example/appcast.xml")), QStringLiteral("1.0")};
  const auto refused = check(insecure);
  EXPECT_EQ(refused->outcome, Outcome::failed);
  EXPECT_EQ(refused->error, QStringLiteral("The update feed must be an https address"));
  EXPECT_FALSE(UpdateChecker::feedAddressProblem(QUrl(QStringLiteral("https://updates.kelvo.example/a.xml"))));
  EXPECT_FALSE(UpdateChecker::feedAddressProblem(QUrl(QStringLiteral("http://127.0.0.1:8080/a.xml"))));
  EXPECT_TRUE(UpdateChecker::feedAddressProblem(QUrl(QStringLiteral("ftp://updates.kelvo.example/a.xml"))));
}

TEST_F(UpdateCheckerTest, ASecondCheckWhileOneRunsSharesItsAnswer) {
  ASSERT_TRUE(server.isListening());
  server.setDefaultResponse(xml(200, feedWith("9.0")));
  UpdateChecker checker(server.url(QStringLiteral("/appcast.xml")), QStringLiteral("1.0"));
  std::vector<Outcome> outcomes;
  checker.check([&](const UpdateChecker::Result& result) { outcomes.push_back(result.outcome); });
  // The first check must still be under way here, or the second would start a request of its own.
  EXPECT_TRUE(checker.isChecking());
  checker.check([&](const UpdateChecker::Result& result) { outcomes.push_back(result.outcome); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 10000));
  EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::updateAvailable, Outcome::updateAvailable}));
  // Two completions but one request: the second check joined the first.
  EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace
}  // namespace kelvo
