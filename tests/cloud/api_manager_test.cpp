#include "cloud/http_requester.h"
#include "cloud/network_exchange.h"
#include "cloud_fixture.h"
#include "support/english_texts.h"
#include "platform/keychain/keychain.h"

#include "platform/logging/log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <future>
#include <mutex>

namespace kelvo::test {
namespace {

// Coarse classes for comparing results in tables. A call that gave no result at all counts as
// other, and so does an error that fits none of the classes.
enum class Outcome { success, serviceErrors, schemaMismatch, cancelled, missingToken, other };

template <class T>
Outcome classify(const std::optional<Result<T>>& result) {
  // No result means that the callback did not come, which must not pass for a success.
  if (!result) return Outcome::other;
  if (result->isSuccess()) return Outcome::success;
  if (const auto* api = errorAs<APIError>(result->error())) {
    // Each kind of APIError other than a list of service errors counts as a mismatch, so a failed
    // status with an unusable body lands here too.
    return api->kind == APIError::Kind::errors ? Outcome::serviceErrors : Outcome::schemaMismatch;
  }
  if (const auto* http = errorAs<HTTPError>(result->error())) {
    // Other kinds of HTTPError fall through and end as other.
    if (http->kind == HTTPError::Kind::cancelledTask) return Outcome::cancelled;
  }
  if (errorAs<UserAccountStoreError>(result->error())) return Outcome::missingToken;
  return Outcome::other;
}

using APIManagerTest = CloudTest;

// The process's peak resident memory (VmHWM), in bytes.
qint64 peakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // Read in one go, as files under /proc report a size of 0.
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The kernel gives the value in kB: "VmHWM:  2048 kB" loses its 6 character label, is trimmed
    // to "2048 kB", and its first field times 1024 gives 2097152.
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

// The log lines written while it lives.
class LogLines {
 public:
  LogLines() {
    // The lines may come from the threads that handle replies, so the sink and text() share the
    // mutex.
    Log::setSink([this](LogLevel, const QString& line) {
      std::lock_guard lock(mutex_);
      lines_ << line;
    });
  }
  // The sink holds this object's address and must go before the members do. It is cleared, not put
  // back to an earlier one, so only one LogLines can be of use at a time.
  ~LogLines() { Log::setSink(nullptr); }
  QString text() const {
    std::lock_guard lock(mutex_);
    return lines_.join(u'\n');
  }

 private:
  // Mutable so that the const text() can lock it.
  mutable std::mutex mutex_;
  QStringList lines_;
};

// How each kind of reply reads, endpoint by endpoint.
TEST_F(APIManagerTest, RepliesAreClassifiedByStatusAndStrictDecoding) {
  using Answer = StandInAccountService::Answer;
  struct Case {
    const char* name;
    Endpoint endpoint;
    std::optional<Answer> answer;  // none: the stand-in's own answer
    Outcome expected;
  };
  // Lacks is_email_confirmed. The next one has every key but gives is_active as the text "true".
  // Strict decoding takes neither a default for the first nor a conversion for the second.
  const QByteArray profileWithoutConfirmed = R"({"email":"a@b.c","is_active":true,"is_pellan":false})";
  const QByteArray profileWithTextFlag =
      R"({"email":"a@b.c","is_active":"true","is_email_confirmed":true,"is_pellan":false})";
  // The table shows two rules. Complete and delete take an empty body or an empty array on
  // success, while a profile needs its object. A failed status counts as service errors only when
  // its body holds a list of texts; HTML, an empty body or a list of numbers is a mismatch.
  const Case cases[] = {
      {"204 to complete", Endpoint::complete(), StandInAccountService::empty(204), Outcome::success},
      {"200 empty to complete", Endpoint::complete(), StandInAccountService::empty(200), Outcome::success},
      {"[] to delete", Endpoint::delete_(), Answer{200, "[]"}, Outcome::success},
      {"not JSON to delete", Endpoint::delete_(), Answer{200, "done"}, Outcome::schemaMismatch},
      {"profile", Endpoint::me(), std::nullopt, Outcome::success},
      {"empty profile", Endpoint::me(), StandInAccountService::empty(200), Outcome::schemaMismatch},
      {"profile lacks a key", Endpoint::me(), Answer{200, profileWithoutConfirmed}, Outcome::schemaMismatch},
      {"profile flag as text", Endpoint::me(), Answer{200, profileWithTextFlag}, Outcome::schemaMismatch},
      {"views", Endpoint::viewsMine(), Answer{200, R"({"views":[{"id":"a","count":3}]})"}, Outcome::success},
      {"fractional count", Endpoint::viewsMine(), Answer{200, R"({"views":[{"id":"a","count":1.5}]})"},
       Outcome::schemaMismatch},
      {"401 with errors", Endpoint::me(), StandInAccountService::errors(401, {"Invalid key"}), Outcome::serviceErrors},
      {"500 with HTML", Endpoint::start(), StandInAccountService::html(500), Outcome::schemaMismatch},
      {"502 empty", Endpoint::start(), StandInAccountService::empty(502), Outcome::schemaMismatch},
      {"403 errors of numbers", Endpoint::delete_(), Answer{403, R"({"errors":[1]})"}, Outcome::schemaMismatch},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // An answer stays set for its path, and the plain profile case needs the server's own one.
    service.clearAnswers();
    if (testCase.answer) service.answer(QStringLiteral("/api/v1/") + testCase.endpoint.path(), *testCase.answer);
    const bool isGet = testCase.endpoint.kind == Endpoint::Case::me || testCase.endpoint.kind == Endpoint::Case::viewsMine;
    const HTTPMethod method = isGet ? HTTPMethod::get : HTTPMethod::post;
    // The same body serves every POST here: those replies are all set by the table, so only their
    // decoding matters.
    const std::optional<QJsonObject> body = isGet ? std::nullopt : std::optional<QJsonObject>(DeleteUploadRequest{"k"}.encode());
    // No case expects other, so an endpoint that the switch does not call would fail the
    // comparison.
    Outcome outcome = Outcome::other;
    // The response type is a template argument and has to be fixed at compile time, hence one call
    // for each kind of endpoint.
    switch (testCase.endpoint.kind) {
      case Endpoint::Case::complete: outcome = classify(call<CompleteUploadResponse>(testCase.endpoint, method, body)); break;
      case Endpoint::Case::delete_: outcome = classify(call<DeleteUploadResponse>(testCase.endpoint, method, body)); break;
      case Endpoint::Case::me: outcome = classify(call<ProfileResponse>(testCase.endpoint, method)); break;
      case Endpoint::Case::viewsMine: outcome = classify(call<ViewsResponse>(testCase.endpoint, method)); break;
      case Endpoint::Case::start: outcome = classify(call<StartUploadResponse>(testCase.endpoint, method, body)); break;
      case Endpoint::Case::custom: break;
    }
    EXPECT_EQ(outcome, testCase.expected);
  }
}

// What the user reads of a reply that can't be used: the server's status and
// its own messages, never the decoder's words or the program's type names,
// which go to the log.
TEST_F(APIManagerTest, FailuresSayTheStatusAndTheServersMessagesAndLogTheDecoderDetail) {
  // The messages are compared word for word below, so the texts have to be the English ones
  // throughout the test.
  const EnglishTexts english;
  using Answer = StandInAccountService::Answer;
  struct Case {
    const char* name;
    Answer answer;
    // A failed status is named first, followed by each of the server's messages on a line of its
    // own. A 200 that cannot be decoded names no status.
    const char* shown;
    const char* logged;  // part of the decoder's account in the log
  };
  // The brackets balance, so the depth is all that is wrong: 1100 levels in 2200 bytes.
  const QByteArray deep = QByteArray(1100, '[') + QByteArray(1100, ']');
  const Case cases[] = {
      {"500 without errors", {500, R"({"detail":"boom"})"}, "The server answered 500.", "errors"},
      {"500 with HTML", StandInAccountService::html(500), "The server answered 500.", "JSON"},
      {"502 empty", StandInAccountService::empty(502), "The server answered 502.", "JSON"},
      {"403 with errors", StandInAccountService::errors(403, {"Quota exceeded", "Try later"}),
       "The server answered 403.\nQuota exceeded\nTry later", nullptr},
      {"an array for an object", {200, "[]"}, "The server's answer could not be read.", "StartUploadResponse"},
      {"a number for the address", {200, R"({"key":"k","signed_put":5})"}, "The server's answer could not be read.",
       "signed_put"},
      {"too deeply nested", {200, deep}, "The server's answer could not be read.", "nested"},
  };
  const StartUploadRequest start{QStringLiteral("image/png"), 5, QStringLiteral("k.png")};
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    service.answer(QStringLiteral("/api/v1/upload/start"), testCase.answer);
    // Made anew for each case and before the call, so it holds the lines of this exchange and none
    // of an earlier case.
    LogLines log;
    const auto result = call<StartUploadResponse>(Endpoint::start(), HTTPMethod::post, start.encode());
    ASSERT_TRUE(result && !result->isSuccess());
    const QString shown = result->error()->localizedDescription();
    EXPECT_EQ(shown, QString::fromUtf8(testCase.shown));
    // Words from the decoder's own account, which belong in the log and may not show up in the
    // user's text.
    for (const char* typeName : {"StartUploadResponse", "ModelErrorResponse", "Expected", "offset"}) {
      EXPECT_FALSE(shown.contains(QLatin1String(typeName))) << shown.toStdString();
    }
    if (testCase.logged) {
      EXPECT_TRUE(log.text().contains(QLatin1String(testCase.logged))) << log.text().toStdString();
    }
  }
}

// Replies the client does not take in: a body past 8 MB, whether announced
// by its length or streamed without one, is cut off early, and a redirect
// to another origin is not followed. Each says so in plain words.
TEST_F(APIManagerTest, RepliesTooLargeOrRedirectedElsewhereEndEarlyAndSaySo) {
  const EnglishTexts english;
  LocalHttpServer elsewhere;
  constexpr qint64 huge = 64 * 1024 * 1024;
  StandInAccountService::Answer announced{200, {}};
  // Each answer is made from the one before it: announced has a length, streamed drops it, and
  // refused is streamed again with status 500. The size limit is thus tried with and without a
  // length, and on a failed reply.
  announced.streamedBodyBytes = huge;
  StandInAccountService::Answer streamed = announced;
  streamed.announceLength = false;
  StandInAccountService::Answer refused = streamed;
  refused.status = 500;
  struct Case {
    const char* name;
    StandInAccountService::Answer answer;
    const char* shown;
  };
  const char* tooLarge = "The server's answer was larger than 8 MB and was not read.";
  const Case cases[] = {
      {"announced 64 MB", announced, tooLarge},
      {"64 MB without a length", streamed, tooLarge},
      {"an error of 64 MB", refused, tooLarge},
      {"redirected to another origin", StandInAccountService::redirect(elsewhere.url(QStringLiteral("/profile")).toString()),
       "The server redirected the request to another address, where Kelvo does not follow it."},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // The peak never falls, so the difference below counts only what this case adds to the highest
    // use so far.
    const qint64 peakBefore = peakResidentBytes();
    service.answer(QStringLiteral("/api/v1/profile/me"), testCase.answer);
    const auto result = call<ProfileResponse>(Endpoint::me(), HTTPMethod::get);
    ASSERT_TRUE(result && !result->isSuccess());
    // Cutting a reply off is a transport failure whatever its status was, so the 500 does not
    // become a service error.
    EXPECT_NE(errorAs<TransportError>(result->error()), nullptr);
    EXPECT_EQ(result->error()->localizedDescription(), QString::fromUtf8(testCase.shown));
    if (testCase.answer.streamedBodyBytes > 0) {
      // Cut off near the limit, not read to its end.
      EXPECT_LT(service.server().streamedBytes(), 16 * 1024 * 1024);
    }
    // Never the whole of a reply held, let alone its copies: both sides
    // of the exchange together (and the sanitizer's quarantine of the
    // pieces they freed) stay below the size of the reply.
    EXPECT_LT(peakResidentBytes() - peakBefore, huge);
  }
  // The message alone would not prove it: the other server must not have seen a single request.
  EXPECT_EQ(elsewhere.requestCount(), 0);
}

// A reply that keeps coming, a byte at a time, never ends the transfer
// for silence: the bound of the whole exchange ends it, and says so.
TEST_F(APIManagerTest, AnExchangeStillGoingWhenItsBoundPassesFailsAndSaysSo) {
  const EnglishTexts english;
  // Replaces the fixture's client with one whose whole exchange may take 2000 ms, the 2 seconds
  // named in the message below.
  api = std::make_shared<APIManager>(store, service.apiBaseUrl(), 2000);
  StandInAccountService::Answer slow{200, {}};
  // 100000 bytes with 100 ms between the pieces would go on for hours, so only the bound can end
  // the transfer within the test.
  slow.streamedBodyBytes = 100000;
  slow.streamIntervalMs = 100;
  service.answer(QStringLiteral("/api/v1/profile/me"), slow);
  QElapsedTimer clock;
  clock.start();
  const auto result = call<ProfileResponse>(Endpoint::me(), HTTPMethod::get);
  ASSERT_TRUE(result && !result->isSuccess());
  // Not before the bound (a coarse timer may fire up to 5 % early).
  EXPECT_GE(clock.elapsed(), 1900);
  const auto* transport = errorAs<TransportError>(result->error());
  ASSERT_NE(transport, nullptr);
  // The code tells running out of time from other transport failures, such as a refused
  // connection.
  EXPECT_EQ(transport->code, static_cast<int>(QNetworkReply::TimeoutError));
  EXPECT_EQ(result->error()->localizedDescription(), QStringLiteral("The server did not answer in full within 2 seconds."));
  // At one byte every 100 ms about 20 are sent in 2 seconds, far below this limit.
  EXPECT_LT(service.server().streamedBytes(), 1000) << "ended by the bound, not by the reply";
}

TEST_F(APIManagerTest, RequestsCarryTheKeyAndJSONHeadersAndTheBody) {
  const auto profile = call<ProfileResponse>(Endpoint::me(), HTTPMethod::get);
  ASSERT_TRUE(profile && profile->isSuccess());
  EXPECT_EQ(profile->value().email, service.email);
  const StartUploadRequest start{QStringLiteral("image/png"), 1234, QStringLiteral("abc.png")};
  // That some result came is enough here; the checks below are about the request that was
  // recorded.
  ASSERT_TRUE(call<StartUploadResponse>(Endpoint::start(), HTTPMethod::post, start.encode()));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/v1/profile/me");
  EXPECT_TRUE(requests[0].body.isEmpty());
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("authorization"), QByteArray("ApiKey ") + apiKey);
    // The JSON content type goes out with the GET as well, although that has no body.
    EXPECT_EQ(request.header("content-type"), "application/json");
  }
  EXPECT_EQ(requests[1].method, "POST");
  // Compared as parsed objects, so the order of the keys and the spacing do not matter.
  EXPECT_EQ(QJsonDocument::fromJson(requests[1].body).object(),
            (QJsonObject{{"content_type", "image/png"}, {"file_size", 1234}, {"key", "abc.png"}}));
}

TEST_F(APIManagerTest, ServiceErrorsReachTheCallerAndTheKeyStaysStored) {
  service.answer(QStringLiteral("/api/v1/profile/me"), StandInAccountService::errors(401, {"Invalid key", "Sign in"}));
  const auto result = call<ProfileResponse>(Endpoint::me(), HTTPMethod::get);
  ASSERT_TRUE(result && !result->isSuccess());
  const auto* error = errorAs<APIError>(result->error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->response.errors, (QStringList{"Invalid key", "Sign in"}));
  // Even a 401 leaves the key in the store: a refused request does not sign the user out.
  EXPECT_EQ(store->authToken(), QString::fromLatin1(apiKey));
}

TEST_F(APIManagerTest, WithoutAKeyOrASafeAddressNothingIsSent) {
  struct Case {
    const char* name;
    bool withKey;
    QString base;
  } cases[] = {
      {"no key", false, service.apiBaseUrl()},
      {"plain http elsewhere", true, QStringLiteral("http://kelvo.example")},
      {"not an address", true, QStringLiteral("ht tp://%zz")},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Set afresh for each case, since the store is shared and the first case empties it.
    store->setAuthToken(testCase.withKey ? std::optional<QString>(QString::fromLatin1(apiKey)) : std::nullopt);
    APIManager client(store, testCase.base);
    std::optional<Result<ProfileResponse>> outcome;
    // The callback may write to outcome directly because these refusals run it inside request()
    // itself; compare the cancelled request further down.
    const auto task = client.request<ProfileResponse>(std::nullopt, Endpoint::me(), HTTPMethod::get,
                                                      [&](Result<ProfileResponse> result) { outcome = result; });
    EXPECT_EQ(task, nullptr);
    // An address that the key may not be sent to is reported with the same type of error as a
    // missing key.
    EXPECT_EQ(classify(outcome), Outcome::missingToken);  // already, before request() returned
  }
  // Time for a request sent by mistake to reach the server before they are counted.
  QTest::qWait(100);
  EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(APIManagerTest, CancelledRequestsAndDroppedConnectionsAreNotAPIErrors) {
  service.answer(QStringLiteral("/api/v1/profile/me"), {200, {}, {}, true});
  std::optional<Result<ProfileResponse>> outcome;
  const auto task = api->request<ProfileResponse>(std::nullopt, Endpoint::me(), HTTPMethod::get,
                                                  [&](Result<ProfileResponse> result) {
                                                    // The callback can run on another thread. Writing
                                                    // through the main queue keeps outcome on the thread
                                                    // that polls it, and qWaitFor() lets the block run;
                                                    // a plain blocking wait here would leave both sides
                                                    // stuck.
                                                    MainQueue::sync([&] { outcome = result; });
                                                  });
  ASSERT_NE(task, nullptr);
  // Cancelling only after the server has the request makes sure that it is an exchange under way
  // that ends.
  ASSERT_TRUE(service.waitForRequests(1));
  task->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
  EXPECT_EQ(classify(outcome), Outcome::cancelled);

  // Nothing listens on the discard port of this computer.
  api = std::make_shared<APIManager>(store, QStringLiteral("http://127.0.0.1:9"));
  const auto dropped = call<ProfileResponse>(Endpoint::me(), HTTPMethod::get);
  ASSERT_TRUE(dropped && !dropped->isSuccess());
  EXPECT_NE(errorAs<TransportError>(dropped->error()), nullptr);
}

TEST_F(APIManagerTest, TheBaseAddressIsJoinedAsConfigured) {
  // The path is appended to the base as it stands, so a trailing slash in the base gives a double
  // one.
  EXPECT_EQ(APIManager(store, QStringLiteral("https://x.test/")).address(Endpoint::me()),
            QUrl(QStringLiteral("https://x.test//api/v1/profile/me")));
  // A path in the base is kept in front of the endpoint's own.
  EXPECT_EQ(APIManager(store, QStringLiteral("https://x.test/root")).address(Endpoint::viewsMine()).path(),
            QStringLiteral("/root/api/v1/views/mine"));
  // The base is handed back unchanged, with its leading space.
  EXPECT_EQ(APIManager(store, QStringLiteral(" https://x.test")).baseURL(), QStringLiteral(" https://x.test"));
}

using APIManagerDeathTest = CloudTest;

// GoogleTest runs suites whose names end in DeathTest before the others. EXPECT_DEATH runs the
// statement in a child process, so the stop does not end this run, and looks for the text in what
// the child wrote to stderr. Spaces, tabs and line ends alone count as blank.
TEST_F(APIManagerDeathTest, BlankAddressesStopTheProgram) {
  EXPECT_DEATH(APIManager(store, QStringLiteral(" \n\t")), "Use real baseURL in the app");
  EXPECT_DEATH(APISettings(QStringLiteral("  ")), "Use real domain in the app");
}

TEST(HTTPErrorTest, DescriptionsFollowTheBody) {
  struct Case {
    // Only a JSON object with a text under "error" gives its own message. No body, something that
    // is not JSON, or an array falls back to the general text.
    std::optional<QByteArray> body;
    const char* expected;
  } cases[] = {
      {std::nullopt, "Bad response"},
      {QByteArray("<html>"), "Bad response"},
      {QByteArray("[1,2]"), "Bad response"},
      {QByteArray(R"({"error":"Signature expired"})"), "Signature expired"},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(HTTPError::badResponse(403, testCase.body).localizedDescription(), QString::fromUtf8(testCase.expected));
  }
  const QString numeric = HTTPError::badResponse(500, QByteArray(R"({"error":7})")).localizedDescription();
  // An "error" that is not text shows the object instead. The space after the colon is not in the
  // bytes passed in, so the object has been written out again.
  EXPECT_TRUE(numeric.contains(QLatin1String("\"error\": 7"))) << numeric.toStdString();
  // The status does not appear in the description, unlike in that of ImageDownloaderError below.
  EXPECT_FALSE(numeric.contains(QLatin1String("500")));
  EXPECT_EQ(HTTPError::cancelledTask().localizedDescription(), QStringLiteral("Request is cancelled"));
  EXPECT_EQ(HTTPError::invalidResponse().localizedDescription(), QStringLiteral("Invalid response"));
  EXPECT_EQ(ImageDownloaderError(ImageDownloaderError::Kind::badResponse, 404).localizedDescription(),
            QStringLiteral("Bad response. Status code is 404"));
}

TEST(HTTPMethodTest, RawValuesAreExactVerbs) {
  EXPECT_EQ(rawValue(HTTPMethod::delete_), QStringLiteral("DELETE"));
  EXPECT_EQ(httpMethodFromRawValue(QStringLiteral("PATCH")), HTTPMethod::patch);
  // The match is case-sensitive, and an unknown verb gives no value instead of a default.
  EXPECT_EQ(httpMethodFromRawValue(QStringLiteral("get")), std::nullopt);
}

using HTTPRequesterTest = CloudTest;

TEST_F(HTTPRequesterTest, HeadOfAnAbsentLinkIsABadResponse) {
  HTTPRequester requester;
  std::optional<Result<HTTPResponse>> outcome;
  requester.request(service.publicLink(QStringLiteral("missing.png")), HTTPMethod::head, std::nullopt,
                    [&](Result<HTTPResponse> result) { outcome = result; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
  ASSERT_FALSE(outcome->isSuccess());
  const auto* error = errorAs<HTTPError>(outcome->error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->statusCode, 403);
  // The plain requester adds no key of its own to a public link.
  EXPECT_TRUE(service.requests().value(0).header("authorization").isEmpty());
}

TEST_F(HTTPRequesterTest, IconDownloadsHandBackTheBytesOrTheStatus) {
  ImageDownloader downloader;
  // The downloader judges by the status alone: bytes that are no image and an empty body both
  // count as a success and are handed back as they came.
  struct Case {
    const char* path;
    StandInAccountService::Answer answer;
    bool success;
  } cases[] = {
      {"/icon.png", {200, "not an image", "image/png"}, true},
      {"/empty.png", StandInAccountService::empty(200), true},
      {"/missing.png", {404, "gone", "text/plain"}, false},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    service.answer(QString::fromLatin1(testCase.path), testCase.answer);
    std::optional<Result<QByteArray>> outcome;
    bool onMainThread = false;
    downloader.download(service.server().url(QString::fromLatin1(testCase.path)), [&](Result<QByteArray> result) {
      // Noted before outcome is set, because the arrival of outcome ends the wait.
      onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      outcome = result;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_TRUE(onMainThread);
    ASSERT_EQ(outcome->isSuccess(), testCase.success);
    if (testCase.success) {
      EXPECT_EQ(outcome->value(), testCase.answer.body);
    } else {
      EXPECT_EQ(outcome->error()->localizedDescription(), QStringLiteral("Bad response. Status code is 404"));
    }
  }
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

TEST(SecureAddressTest, TheKeyGoesOnlyOverHttpsOrToThisComputer) {
  struct Case {
    const char* url;
    bool secure;
  } cases[] = {
      {"https://kelvo.example/api", true},   {"http://127.0.0.1:8080/", true}, {"http://localhost/", true},
      {"http://[::1]:80/", true},            {"http://kelvo.example/", false}, {"http://10.0.0.1/", false},
      {"ftp://127.0.0.1/", false},           {"https:///nohost", false},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(isSecureAddress(QUrl(QString::fromLatin1(testCase.url))), testCase.secure) << testCase.url;
  }
}

// A reply's block that took its owner's last hold lets go of it inside the
// block: the replies end there, and their queue, which cannot join its own
// thread, ends on the main thread after the block.
TEST(NetworkRepliesTest, LetGoOfInsideOneOfTheirBlocksTheyEndAndTheirQueueAfterIt) {
  auto replies = std::make_shared<NetworkReplies>();
  // Watches the object without holding it, so it does not put off the end that the test waits for.
  const std::weak_ptr<NetworkReplies> weak = replies;
  std::promise<void> outsideGone;
  const std::shared_future<void> gone = outsideGone.get_future().share();
  // The capture takes its own hold at once, before the reset below. The lambda is mutable because
  // it lets go of that hold itself.
  replies->queue().async([held = replies, gone]() mutable {
    // Keeps the block waiting until the test has let go, so that the hold in the block is certain
    // to be the last one.
    gone.wait();
    held.reset();
  });
  // Has to come before set_value(): in the other order the block could let go first, and the last
  // hold would be dropped on the main thread, which is not the case under test.
  replies.reset();
  outsideGone.set_value();
  EXPECT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, 10000));
  // The queue's end, posted to the main thread, runs here.
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace kelvo::test
