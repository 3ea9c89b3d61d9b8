/*
 * Exercises UserAccountStore against an in-memory secret store whose answers can be withheld or
 * made to fail. The fixture pairs that fake with defaults in a temporary directory, and stores
 * built in one test share both, so a later store sees what an earlier one left behind. Answers
 * come through the main queue, so a test has to run the event loop before it checks their effects.
 * The cases cover loading, moving the legacy key, refusing malformed keys, queued and failed
 * writes, and sign-out on a notification.
 */
#include "cloud/user_account_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/keychain/keychain.h"
#include "platform/notificationcenter/notification_center.h"
#include "support/posted_events.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace kelvo::test {
namespace {

// A secret store that answers when told to, or never (a keyring that is
// running but does not answer).
class FakeSecretStore final : public AsyncSecretStore {
 public:
  void readPasswordAsync(const QString& account, ReadCompletion completion) override {
    if (!answers) return;
    const auto found = secrets.find(account);
    const std::optional<QString> secret = found == secrets.end() ? std::nullopt : std::optional<QString>(found->second);
    // The answer is queued rather than given in place, so the caller has returned before it
    // arrives; the captures are therefore copies.
    MainQueue::async([secret, completion] { completion(secret, {}); });
  }
  void setPasswordAsync(const QString& account, const QString& secret, WriteCompletion completion) override {
    // Counted before the answers check, so a write that is never answered still shows up in the
    // tests.
    ++writes;
    if (!answers) return;
    if (failWrites) {
      MainQueue::async([completion] { completion(false, QStringLiteral("The Secret Service did not answer")); });
      return;
    }
    secrets[account] = secret;
    MainQueue::async([completion] { completion(true, {}); });
  }
  // Counts as a write too, but does not consult failWrites: a removal succeeds whenever the store
  // answers.
  void removePasswordAsync(const QString& account, WriteCompletion completion) override {
    ++writes;
    if (!answers) return;
    secrets.erase(account);
    MainQueue::async([completion] { completion(true, {}); });
  }

  bool answers = true;
  bool failWrites = false;
  int writes = 0;
  std::map<QString, QString> secrets;
};

class UserAccountStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    defaults = std::make_unique<UserDefaults>(home.filePath(QStringLiteral("defaults.json")));
  }

  std::unique_ptr<UserAccountStore> loadedStore() {
    auto store = std::make_unique<UserAccountStore>(*defaults, secrets);
    bool loaded = false;
    store->whenLoaded([&] { loaded = true; });
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    return store;
  }

  // Declared before defaults so that the directory is removed only after the object using a file
  // in it is destroyed.
  QTemporaryDir home;
  std::unique_ptr<UserDefaults> defaults;
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
};

TEST_F(UserAccountStoreTest, EmptyStoreHasNeitherKeyNorUser) {
  auto store = loadedStore();
  EXPECT_EQ(store->authToken(), std::nullopt);
  EXPECT_EQ(store->user(), std::nullopt);
  // Written after the store has loaded, so user() must reflect the defaults as they are now.
  defaults->setString(UserAccountStore::emailKey, QStringLiteral("someone@kelvo.test"));
  ASSERT_TRUE(store->user());
  EXPECT_EQ(store->user()->email, QStringLiteral("someone@kelvo.test"));
  EXPECT_EQ(emailDomain(QStringLiteral("a@b@c.test")), QStringLiteral("c.test"));
  EXPECT_EQ(emailDomain(QStringLiteral("a@")), QString());
}

TEST_F(UserAccountStoreTest, TheLegacyKeyMovesIntoTheKeychainOnce) {
  defaults->setString(UserAccountStore::legacyAuthTokenKey, QStringLiteral("legacy-key-1"));
  auto store = loadedStore();
  EXPECT_EQ(store->authToken(), QStringLiteral("legacy-key-1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !defaults->contains(UserAccountStore::legacyAuthTokenKey); }, 5000));
  EXPECT_EQ(secrets->secrets[UserAccountStore::authTokenAccount], QStringLiteral("legacy-key-1"));

  // A keychain that can't take it leaves the entry in place (nothing lost).
  defaults->setString(UserAccountStore::legacyAuthTokenKey, QStringLiteral("legacy-key-2"));
  // With the moved key gone from the fake, the next store finds no secret and has to fall back on
  // the legacy entry.
  secrets->secrets.clear();
  secrets->failWrites = true;
  const int writesBefore = secrets->writes;
  auto second = loadedStore();
  EXPECT_EQ(second->authToken(), QStringLiteral("legacy-key-2"));
  // The failed write has been answered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets->writes > writesBefore; }, 5000));
  // The write count rises when the write is requested, while its failure is still queued. Checking
  // the entry before that failure is delivered would prove nothing.
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_TRUE(defaults->contains(UserAccountStore::legacyAuthTokenKey));
}

TEST_F(UserAccountStoreTest, MalformedKeysAreRefused) {
  auto store = loadedStore();
  ASSERT_TRUE(store->setAuthToken(QStringLiteral("good-key")));
  // An empty string is refused like the others; only std::nullopt clears the key. The last case,
  // 513 characters, is one over the longest key accepted below.
  for (const QString& key : {QString(), QStringLiteral("has space"), QStringLiteral("tab\there"),
                             QStringLiteral("line\nbreak"), QStringLiteral("caf\u00e9"), QString(513, QLatin1Char('k'))}) {
    EXPECT_FALSE(store->setAuthToken(key)) << key.toStdString();
    EXPECT_EQ(store->authToken(), QStringLiteral("good-key"));
  }
  EXPECT_TRUE(store->setAuthToken(QString(512, QLatin1Char('k'))));
}

TEST_F(UserAccountStoreTest, AKeyringThatDoesNotAnswerFreezesNothing) {
  secrets->answers = false;
  QElapsedTimer timer;
  timer.start();
  UserAccountStore store(*defaults, secrets);
  EXPECT_FALSE(store.isLoaded());
  ASSERT_TRUE(store.setAuthToken(QStringLiteral("fresh-key")));
  ASSERT_TRUE(store.setAuthToken(QStringLiteral("fresher-key")));
  // Building the store and setting two keys must return without waiting for the silent keyring.
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(store.authToken(), QStringLiteral("fresher-key"));
  // One write in flight, the next waiting behind it.
  EXPECT_EQ(secrets->writes, 1);

  // A write that fails keeps the key in memory and tells the user once.
  int notices = 0;
  Keychain::resetMemoryFallbackNoticeForTesting();
  Keychain::setMemoryFallbackNotice([&] { ++notices; });
  secrets->answers = true;
  secrets->failWrites = true;
  // The first store's write stays unanswered for good, so any notice counted from here on comes
  // from this store.
  auto failing = loadedStore();
  failing->setAuthToken(QStringLiteral("kept-key"));
  failing->setAuthToken(QStringLiteral("kept-key-2"));
  // One write from the first store plus two from this one make three. Both of the latter fail, yet
  // a single notice is expected.
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets->writes >= 3; }, 5000));
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(failing->authToken(), QStringLiteral("kept-key-2"));
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(defaults->contains(UserAccountStore::legacyAuthTokenKey));
  // The notice refers to a local counter, so it has to be removed before the test returns.
  Keychain::setMemoryFallbackNotice({});
}

TEST_F(UserAccountStoreTest, AKeySetWhileLoadingWinsOverTheStoredOne) {
  secrets->secrets[UserAccountStore::authTokenAccount] = QStringLiteral("stored-key");
  UserAccountStore store(*defaults, secrets);
  // The stored key's answer can arrive only once the event loop runs, so this key is set first and
  // must survive the load.
  store.setAuthToken(QStringLiteral("signed-in-key"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.isLoaded(); }, 5000));
  EXPECT_EQ(store.authToken(), QStringLiteral("signed-in-key"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets->writes >= 1; }, 5000));
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(secrets->secrets[UserAccountStore::authTokenAccount], QStringLiteral("signed-in-key"));
}

TEST_F(UserAccountStoreTest, AnUnauthorisedNoticeDropsTheKeyAndKeepsTheEmail) {
  auto store = loadedStore();
  store->setAuthToken(QStringLiteral("key"));
  defaults->setString(UserAccountStore::emailKey, QStringLiteral("someone@kelvo.test"));
  NotificationCenter::defaultCenter().post(UserAccountStore::apiReceiveUnauthStatusCode);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !store->authToken(); }, 5000));
  EXPECT_TRUE(store->user());
  // Clearing a key that has already been dropped, even twice, must do no harm and still leave the
  // keychain empty.
  store->setAuthToken(std::nullopt);
  store->setAuthToken(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets->secrets.empty(); }, 5000));
}

}  // namespace
}  // namespace kelvo::test
