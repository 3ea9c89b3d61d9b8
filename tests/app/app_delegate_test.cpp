#include "app/app_delegate.h"
#include "app/auto_login.h"
#include "app/pending_sign_in.h"
#include "core/url_query_items.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kelvo {
namespace {

class CallbackURLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
    observation = NotificationCenter::defaultCenter().addObserver(
        notifications::oauthDidReceiveToken, [this](const Notification& n) { posted << n.object.toString(); });
    Log::setSink([this](LogLevel, const QString& line) { logged << line; });
  }
  // The sink captures this fixture, so it is detached before the fixture is destroyed; a later log
  // line would otherwise write into a dead object.
  void TearDown() override { Log::setSink(nullptr); }

  // Declared before defaults because members are destroyed in reverse order: the store goes first,
  // then its folder is deleted.
  QTemporaryDir folder;
  std::unique_ptr<UserDefaults> defaults;
  Cancellable observation;
  QStringList posted;
  QStringList logged;
};

struct CallbackCase {
  const char* url;
  // An empty optional means the URL must neither post a key nor log a line.
  std::optional<const char*> postedKey;
};

TEST_F(CallbackURLTest, PostsTheKeyOnlyForKelvoSetupWithAKey) {
  const CallbackCase cases[] = {
      {"kelvo://setup?key=abc123", "abc123"},
      {"kelvo://setup?key=first&key=second", "second"},
      {"kelvo://setup?other=1&key=k%2Fv", "k/v"},
      {"kelvo://setup?key=first&key", std::nullopt},  // a later item without a value cancels
      {"kelvo://setup?key", std::nullopt},
      {"kelvo://setup?", std::nullopt},
      {"kelvo://setup", std::nullopt},
      {"kelvo://other?key=abc", std::nullopt},
      {"Kelvo://setup?key=abc", std::nullopt},  // scheme and host compare exactly
      {"kelvo://SETUP?key=abc", std::nullopt},
      {"https://setup?key=abc", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& testCase : cases) {
    posted.clear();
    logged.clear();
    // An accepted key ends the sign-in, so each case starts a new one; without it, later URLs
    // could be turned down for lack of a sign-in rather than for their own form.
    PendingSignIn(*defaults).begin();
    AppDelegate::handleCallbackURL(QString::fromUtf8(testCase.url), *defaults);
    if (testCase.postedKey) {
      EXPECT_EQ(posted, QStringList{QString::fromUtf8(*testCase.postedKey)}) << testCase.url;
      EXPECT_FALSE(PendingSignIn(*defaults).isPending()) << "an accepted key ends the sign-in";
    } else {
      EXPECT_TRUE(posted.isEmpty()) << testCase.url;
      EXPECT_TRUE(logged.isEmpty()) << testCase.url << ": ignored silently";
    }
  }
}

// A null string is reported in the log, unlike the text "not a url" above, which is dropped
// without a line.
TEST_F(CallbackURLTest, MissingURLIsLogged) {
  AppDelegate::handleCallbackURL(QString(), *defaults);
  EXPECT_EQ(logged, QStringList{QStringLiteral("No valid URL to handle on URL event")});
  EXPECT_TRUE(posted.isEmpty());
}

// The 14 and 16 minute cases bracket the age limit, and a start date in the future does not count
// as pending either.
TEST_F(CallbackURLTest, KeyIsTakenOnlyWhileASignInIsPending) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct PendingCase {
    const char* name;
    std::optional<QDateTime> since;
    bool accepted;
  } cases[] = {
      {"nothing pending", std::nullopt, false},
      {"just started", now.addSecs(-1), true},
      {"14 minutes ago", now.addSecs(-14 * 60), true},
      {"16 minutes ago", now.addSecs(-16 * 60), false},
      {"in the future", now.addSecs(3600), false},
  };
  const QString secret = QStringLiteral("s3cretApiKey");
  for (const auto& testCase : cases) {
    posted.clear();
    logged.clear();
    // Clears what the previous case left behind, so that "nothing pending" really runs without a
    // stored date.
    defaults->remove(PendingSignIn::defaultsKey());
    if (testCase.since) defaults->setDate(PendingSignIn::defaultsKey(), *testCase.since);
    AppDelegate::handleCallbackURL(QStringLiteral("kelvo://setup?key=") + secret, *defaults);
    EXPECT_EQ(posted.size(), testCase.accepted ? 1 : 0) << testCase.name;
    if (!testCase.accepted) {
      // Must be fatal, since front() on an empty list is undefined.
      ASSERT_EQ(logged.size(), 1) << testCase.name;
      EXPECT_FALSE(logged.front().contains(secret)) << "the key is logged only masked";
      EXPECT_TRUE(logged.front().contains(Log::masked(secret)));
    }
  }
}

// Percent escapes are decoded before the check: %09 becomes a tab and %C3%A9 a non-ASCII letter.
// The length limit is inclusive, as 513 characters are refused and 512 accepted.
TEST_F(CallbackURLTest, MalformedKeysAreRefused) {
  const QString keys[] = {QStringLiteral("%20%20"), QStringLiteral("has%20space"), QStringLiteral("tab%09"),
                          QStringLiteral("caf%C3%A9"), QStringLiteral(""), QString(513, QLatin1Char('k'))};
  for (const QString& key : keys) {
    posted.clear();
    PendingSignIn(*defaults).begin();
    AppDelegate::handleCallbackURL(QStringLiteral("kelvo://setup?key=") + key, *defaults);
    EXPECT_TRUE(posted.isEmpty()) << key.toStdString();
    EXPECT_TRUE(PendingSignIn(*defaults).isPending()) << "a refused key leaves the sign-in pending";
  }
  PendingSignIn(*defaults).begin();
  AppDelegate::handleCallbackURL(QStringLiteral("kelvo://setup?key=") + QString(512, QLatin1Char('k')), *defaults);
  EXPECT_EQ(posted.size(), 1);
}

TEST(QueryItemsTest, FollowsTheItemRules) {
  EXPECT_FALSE(queryItems(QStringLiteral("kelvo://setup")).has_value());
  EXPECT_TRUE(queryItems(QStringLiteral("kelvo://setup?"))->empty());
  const auto items = queryItems(QStringLiteral("kelvo://setup?a=1&b=&c&a=2&b#frag"));
  ASSERT_TRUE(items.has_value());
  // The later a=2 replaces a=1, the bare b removes the earlier empty b, c has no value and so is
  // absent, and the fragment is not part of the query.
  EXPECT_EQ(*items, (std::map<QString, QString>{{"a", "2"}}));
  // A plus sign stays a plus and is not read as a space.
  EXPECT_EQ(queryItems(QStringLiteral("kelvo://setup?k=a+b"))->at("k"), QStringLiteral("a+b"));
}

class FakeAutoLogin : public AutoLoginService {
 public:
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool value) override {
    // Counted before the throw, so a failed attempt still shows up in calls while enabled keeps
    // its old value.
    ++calls;
    if (fails) throw AutoLoginError("not allowed");
    enabled = value;
  }
  bool enabled = false;
  bool fails = false;
  int calls = 0;
};

// A stored false wins over whatever the system lists, while a stored true is registered again if
// the system no longer lists it. When registration throws, the error must not escape the call and
// the key stays absent, so the next launch looks like a first run.
TEST(LoginItemRegistrationTest, FollowsTheStoredFlag) {
  struct Case {
    const char* name;
    std::optional<bool> stored;
    bool systemEnabled;
    bool fails;
    int expectedCalls;
    std::optional<bool> storedAfter;
  } cases[] = {
      {"first run registers", std::nullopt, false, false, 1, true},
      {"registered and listed", true, true, false, 0, true},
      {"registered but no longer listed", true, false, false, 1, true},
      {"turned off by the user", false, false, false, 0, false},
      {"turned off, listed anyway", false, true, false, 0, false},
      {"first run failure leaves the key absent", std::nullopt, false, true, 1, std::nullopt},
  };
  for (const auto& testCase : cases) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    if (testCase.stored) defaults.setBool(QStringLiteral("autoLogin"), *testCase.stored);
    FakeAutoLogin autoLogin;
    autoLogin.enabled = testCase.systemEnabled;
    autoLogin.fails = testCase.fails;

    AppDelegate::registerLoginItemIfNeeded(defaults, autoLogin);

    EXPECT_EQ(autoLogin.calls, testCase.expectedCalls) << testCase.name;
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("autoLogin")), testCase.storedAfter) << testCase.name;
  }
}

// The first call stores true and enables the fake, so the second finds both in agreement and
// leaves the count at 1.
TEST(LoginItemRegistrationTest, SecondLaunchDoesNotRegisterAgain) {
  QTemporaryDir folder;
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
  FakeAutoLogin autoLogin;
  AppDelegate::registerLoginItemIfNeeded(defaults, autoLogin);
  AppDelegate::registerLoginItemIfNeeded(defaults, autoLogin);
  EXPECT_EQ(autoLogin.calls, 1);
}

}  // namespace
}  // namespace kelvo
