/*
 * Runs the analytics client against a local HTTP server and checks both what arrives there and
 * what stays queued. Tracked events and profile changes become records in one queue, while the
 * identity and the super properties shape the records made after them. The queue is sent when a
 * batch fills, when the timer fires or when a caller waits for it, and the server's answer decides
 * whether a batch is kept or dropped. Some tests set the timer to an hour so that it can't send
 * ahead of the step being checked.
 */
#include "platform/analytics/analytics_client.h"

#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;

// A valid token is 32 lowercase hex characters. The rules test derives its bad ones from this: 31
// characters, 33 characters, and uppercase, which differs only because the token contains letters.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

AnalyticsClient::Options optionsFor(const LocalHttpServer& server, QString projectToken = token) {
  AnalyticsClient::Options options;
  options.token = std::move(projectToken);
  options.endpoint = server.url(QStringLiteral("/track"));
  return options;
}

// A body that isn't valid JSON gives an empty object here, so a bad request shows up as failed
// comparisons and not as a crash.
QJsonObject bodyOf(const LocalHttpServer::Request& request) {
  return QJsonDocument::fromJson(request.body).object();
}

TEST(AnalyticsClientTest, TokenAndEndpointRules) {
  EXPECT_TRUE(AnalyticsClient::isValidToken(token));
  EXPECT_FALSE(AnalyticsClient::isValidToken(QString()));
  EXPECT_FALSE(AnalyticsClient::isValidToken(token.toUpper()));
  EXPECT_FALSE(AnalyticsClient::isValidToken(token.left(31)));
  EXPECT_FALSE(AnalyticsClient::isValidToken(token + QLatin1Char('0')));

  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://analytics.kelvo.example/track", true},
      {"http://127.0.0.1:8080/track", true},
      {"http://127.3.2.1/track", true},
      {"http://[::1]:9/track", true},
      {"http://localhost:9/track", true},
      {"http://analytics.kelvo.example/track", false},
      {"http://10.0.0.1/track", false},
      {"ftp://127.0.0.1/track", false},
      {"https:///nohost", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnalyticsClient::isAllowedEndpoint(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
  }
}

TEST(AnalyticsClientTest, SendsNothingWithoutAUsableTokenOrEndpoint) {
  LocalHttpServer server;
  ASSERT_TRUE(server.isListening());
  // Keeps the valid token, so that the endpoint alone is what disables this client.
  AnalyticsClient::Options plainHttpElsewhere = optionsFor(server);
  plainHttpElsewhere.endpoint = QUrl(QStringLiteral("http://analytics.kelvo.example/track"));
  const AnalyticsClient::Options cases[] = {
      optionsFor(server, QString()),                     // no token
      optionsFor(server, QStringLiteral("not-a-token")),  // malformed token
      plainHttpElsewhere,
  };
  for (const AnalyticsClient::Options& options : cases) {
    AnalyticsClient client(options);
    EXPECT_FALSE(client.isEnabled());
    client.identify(QStringLiteral("user-1"), true);
    client.registerSuperProperties({{QStringLiteral("Monitor Count"), 2}});
    client.setProfileProperties({{QStringLiteral("Monitor Count"), 2}});
    client.track(QStringLiteral("Start App"), {});
    client.flush();
    EXPECT_EQ(client.queuedRecordCount(), 0);
    // With nothing queued there is nothing to wait for, so a disabled client reports success and a
    // caller that waits on quitting isn't held up.
    EXPECT_TRUE(client.waitUntilSent(200ms));
    // A disabled client doesn't even create its network manager. This and the empty queue are what
    // cover the third case, whose requests would never reach the local server.
    EXPECT_TRUE(client.findChildren<QNetworkAccessManager*>().isEmpty());
  }
  // Leaves time for a late request; running into the timeout is the expected result.
  EXPECT_FALSE(server.waitForRequests(1, 300ms));
  EXPECT_EQ(server.requestCount(), 0);
}

TEST(AnalyticsClientTest, BatchReachesTheEndpointWithSuperAndProfileProperties) {
  LocalHttpServer server;
  ASSERT_TRUE(server.isListening());
  AnalyticsClient client(optionsFor(server));
  ASSERT_TRUE(client.isEnabled());

  // The 250 milliseconds are there to show that the fraction survives the conversion to text.
  const QDateTime firstSeen = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
  // The second argument allows profile records for this user; without it the next call would queue
  // nothing.
  client.identify(QStringLiteral("5C2A4F0E-1111-4222-8333-944455556666"), true);
  client.setProfileProperties({{QStringLiteral("Monitor Count"), 2}});
  client.registerSuperProperties({{QStringLiteral("Monitor Count"), 2},
                                  {QStringLiteral("First Seen"), firstSeen},
                                  {QStringLiteral("Select Shortcut"), QStringLiteral("⌘⇧1")}});
  client.track(QStringLiteral("Start App"), {});
  // An event's own value wins over a super property of the same key.
  client.track(QStringLiteral("Select Screen Area"),
               {{QStringLiteral("Action Trigger"), QStringLiteral("Shortcut")}, {QStringLiteral("Monitor Count"), 3}});
  // Registering again replaces the whole set.
  client.registerSuperProperties({{QStringLiteral("Is Internal"), true}});
  // The doubled space is deliberate: event names must arrive exactly as given, without being
  // tidied.
  client.track(QStringLiteral("First  Seen 3"), {{QStringLiteral("Width"), 1.5}});
  // One profile record and three events. Identifying and registering super properties add no
  // records of their own.
  EXPECT_EQ(client.queuedRecordCount(), 4);

  ASSERT_TRUE(client.waitUntilSent(10s));
  ASSERT_EQ(server.requestCount(), 1);
  const LocalHttpServer::Request request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path(), QStringLiteral("/track"));
  EXPECT_TRUE(request.header("content-type").startsWith("application/json"));

  const QJsonObject body = bodyOf(request);
  EXPECT_EQ(body.value(QStringLiteral("token")).toString(), token);
  const QJsonArray batch = body.value(QStringLiteral("batch")).toArray();
  ASSERT_EQ(batch.size(), 4);

  const QJsonObject profile = batch[0].toObject();
  EXPECT_EQ(profile.value(QStringLiteral("type")).toString(), QStringLiteral("profile"));
  EXPECT_EQ(profile.value(QStringLiteral("distinctId")).toString(), QStringLiteral("5C2A4F0E-1111-4222-8333-944455556666"));
  EXPECT_EQ(profile.value(QStringLiteral("set")).toObject(), (QJsonObject{{QStringLiteral("Monitor Count"), 2}}));

  const QJsonObject startApp = batch[1].toObject();
  EXPECT_EQ(startApp.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
  EXPECT_EQ(startApp.value(QStringLiteral("event")).toString(), QStringLiteral("Start App"));
  EXPECT_EQ(startApp.value(QStringLiteral("distinctId")).toString(), QStringLiteral("5C2A4F0E-1111-4222-8333-944455556666"));
  // The whole object is compared, so an unexpected extra property fails as well. The event was
  // tracked with no properties, which means that all three come from the registered set.
  EXPECT_EQ(startApp.value(QStringLiteral("properties")).toObject(),
            (QJsonObject{{QStringLiteral("Monitor Count"), 2},
                         {QStringLiteral("First Seen"), QStringLiteral("2024-03-01T09:30:00.250Z")},
                         {QStringLiteral("Select Shortcut"), QStringLiteral("⌘⇧1")}}));
  EXPECT_GT(startApp.value(QStringLiteral("time")).toDouble(), 0);
  EXPECT_FALSE(startApp.value(QStringLiteral("insertId")).toString().isEmpty());
  // Each record has its own id. FailedBatchesAreKeptRefusedOnesDropped relies on the id staying
  // the same when a record is sent again.
  EXPECT_NE(startApp.value(QStringLiteral("insertId")), batch[2].toObject().value(QStringLiteral("insertId")));

  const QJsonObject selection = batch[2].toObject().value(QStringLiteral("properties")).toObject();
  EXPECT_EQ(selection.value(QStringLiteral("Monitor Count")).toInt(), 3);
  EXPECT_EQ(selection.value(QStringLiteral("Action Trigger")).toString(), QStringLiteral("Shortcut"));

  const QJsonObject last = batch[3].toObject();
  EXPECT_EQ(last.value(QStringLiteral("event")).toString(), QStringLiteral("First  Seen 3"));
  // Monitor Count, First Seen and Select Shortcut are gone because the second registration
  // replaced the set. A merge would have left them here.
  EXPECT_EQ(last.value(QStringLiteral("properties")).toObject(),
            (QJsonObject{{QStringLiteral("Is Internal"), true}, {QStringLiteral("Width"), 1.5}}));
}

TEST(AnalyticsClientTest, AFullBatchSendsTheQueueWithoutWaitingForTheTimer) {
  LocalHttpServer server;
  AnalyticsClient::Options options = optionsFor(server);
  options.batchSize = 3;
  // Far longer than the test runs, so only a full batch can set off the sending.
  options.flushInterval = std::chrono::hours(1);
  AnalyticsClient client(options);
  // Tracked from another thread: the client queues and sends on its own.
  std::thread worker([&client] {
    for (int i = 0; i < 7; ++i) client.track(QStringLiteral("Converted"), {{QStringLiteral("Item Size"), i}});
  });
  // Once joined, all seven events have been tracked, so the wait below covers the whole set.
  worker.join();

  ASSERT_TRUE(server.waitForRequests(3, 10s));
  QList<int> sizes;
  QList<int> itemSizes;
  for (const auto& request : server.requests()) {
    const QJsonArray batch = bodyOf(request).value(QStringLiteral("batch")).toArray();
    sizes << batch.size();
    for (const QJsonValue& record : batch) {
      itemSizes << record.toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("Item Size")).toInt();
    }
  }
  // Seven records in batches of three make 3 + 3 + 1. The last request isn't full, which shows
  // that reaching the batch size sends everything queued and not just whole batches.
  EXPECT_EQ(sizes, (QList<int>{3, 3, 1}));
  // The order of tracking holds within a batch and from one request to the next.
  EXPECT_EQ(itemSizes, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(client.queuedRecordCount(), 0);
}

TEST(AnalyticsClientTest, TimerSendsWhatIsQueued) {
  LocalHttpServer server;
  AnalyticsClient::Options options = optionsFor(server);
  // A single event, with no flush and no wait on the client, leaves the short timer to do the
  // sending.
  options.flushInterval = 50ms;
  AnalyticsClient client(options);
  client.track(QStringLiteral("Open Menu Bar"), {});
  ASSERT_TRUE(server.waitForRequests(1, 10s));
  EXPECT_EQ(bodyOf(server.requests()[0]).value(QStringLiteral("batch")).toArray().size(), 1);
}

TEST(AnalyticsClientTest, FailedBatchesAreKeptRefusedOnesDropped) {
  LocalHttpServer server;
  AnalyticsClient::Options options = optionsFor(server);
  options.flushInterval = std::chrono::hours(1);
  AnalyticsClient client(options);

  // A server error and a dropped connection keep the batch for later.
  server.enqueue(LocalHttpServer::Response::json(503, "{}"));
  client.track(QStringLiteral("Start App"), {});
  // False means that the record couldn't be delivered; it stays in the queue for the next attempt.
  EXPECT_FALSE(client.waitUntilSent(10s));
  EXPECT_EQ(client.queuedRecordCount(), 1);

  // (Qt sends a request again by itself when a kept-alive connection drops,
  // so every attempt is dropped here.)
  server.setHandler([](const LocalHttpServer::Request&) {
    LocalHttpServer::Response drop;
    drop.dropConnection = true;
    return drop;
  });
  EXPECT_FALSE(client.waitUntilSent(10s));
  EXPECT_EQ(client.queuedRecordCount(), 1);

  // Without a handler the server goes back to its ordinary answer, which the client takes as
  // success.
  server.setHandler(nullptr);
  // Created after the failed attempts, so it sees only the batch that got through. The signal's
  // argument is the number of records sent.
  QSignalSpy sent(&client, &AnalyticsClient::batchSent);
  EXPECT_TRUE(client.waitUntilSent(10s));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0][0].toInt(), 1);
  const int attempts = server.requestCount();
  // At least one attempt each for the server error, the dropped connection and the success. Qt's
  // own resends can add more, so the exact number isn't fixed.
  ASSERT_GE(attempts, 3);
  // The same record went out each time.
  const auto insertIdOf = [&](int i) {
    return bodyOf(server.requests()[i]).value(QStringLiteral("batch")).toArray()[0].toObject().value(QStringLiteral("insertId"));
  };
  EXPECT_EQ(insertIdOf(0), insertIdOf(attempts - 1));

  // A refusal drops the batch.
  server.enqueue(LocalHttpServer::Response::json(400, "{\"error\":\"bad\"}"));
  client.track(QStringLiteral("Quit App"), {});
  // True although the server refused the batch: waiting succeeds once the queue is empty, whether
  // the records were delivered or dropped. Just one more request follows, so a refusal isn't
  // retried.
  EXPECT_TRUE(client.waitUntilSent(10s));
  EXPECT_EQ(client.queuedRecordCount(), 0);
  EXPECT_EQ(server.requestCount(), attempts + 1);
}

TEST(AnalyticsClientTest, QueueKeepsTheNewestRecordsWhenFull) {
  LocalHttpServer server;
  AnalyticsClient::Options options = optionsFor(server);
  // The batch size is larger than the queue's limit, so no full batch can send records before the
  // limit is reached.
  options.maxQueuedRecords = 3;
  options.batchSize = 10;
  options.flushInterval = std::chrono::hours(1);
  AnalyticsClient client(options);
  for (int i = 0; i < 5; ++i) client.track(QStringLiteral("Crash"), {{QStringLiteral("Item Size"), i}});
  // Five events numbered 0 to 4 go in and the oldest give way: 0 and 1 are dropped, 2, 3 and 4
  // remain, so the batch below begins with 2.
  EXPECT_EQ(client.queuedRecordCount(), 3);
  ASSERT_TRUE(client.waitUntilSent(10s));
  const QJsonArray batch = bodyOf(server.requests()[0]).value(QStringLiteral("batch")).toArray();
  ASSERT_EQ(batch.size(), 3);
  EXPECT_EQ(batch[0].toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("Item Size")).toInt(),
            2);
}

TEST(AnalyticsClientTest, ProfilePropertiesNeedAnIdentifiedProfile) {
  LocalHttpServer server;
  AnalyticsClient client(optionsFor(server));
  // An id exists before anyone is identified, so events can be attributed from the start.
  const QString anonymous = client.distinctId();
  EXPECT_FALSE(anonymous.isEmpty());
  client.setProfileProperties({{QStringLiteral("Monitor Count"), 1}});
  client.identify(QStringLiteral("user-2"), false);
  client.setProfileProperties({{QStringLiteral("Monitor Count"), 1}});
  client.identify(QString(), true);  // refused: keeps user-2
  EXPECT_EQ(client.distinctId(), QStringLiteral("user-2"));
  // Covers both attempts to set profile properties: the one made while anonymous and the one for a
  // user identified without a profile.
  EXPECT_EQ(client.queuedRecordCount(), 0);
}

TEST(AnalyticsClientTest, JsonValuesOfPropertyKinds) {
  EXPECT_EQ(AnalyticsClient::jsonValue(QStringLiteral("a")), QJsonValue(QStringLiteral("a")));
  // 2^40 doesn't fit in 32 bits, so a narrowing conversion would show. A double holds whole
  // numbers exactly up to 2^53, so nothing is lost in JSON.
  EXPECT_EQ(AnalyticsClient::jsonValue(qint64(1) << 40), QJsonValue(double(qint64(1) << 40)));
  EXPECT_EQ(AnalyticsClient::jsonValue(2.5), QJsonValue(2.5));
  EXPECT_EQ(AnalyticsClient::jsonValue(false), QJsonValue(false));
  // URLs are sent in encoded form, so the space becomes %20.
  EXPECT_EQ(AnalyticsClient::jsonValue(QUrl(QStringLiteral("https://kelvo.example/a b"))),
            QJsonValue(QStringLiteral("https://kelvo.example/a%20b")));
  // Times are converted to UTC: 03:04:05.006 at an offset of 3600 seconds becomes 02:04:05.006
  // with a Z, and the milliseconds keep their leading zeros.
  const QDateTime local = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::OffsetFromUTC, 3600);
  EXPECT_EQ(AnalyticsClient::jsonValue(local), QJsonValue(QStringLiteral("2024-01-02T02:04:05.006Z")));
}

}  // namespace
}  // namespace kelvo
