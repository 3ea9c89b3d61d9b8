/*
 * Takes an auth token through the desktop's real Secret Service: one UserAccountStore writes it,
 * then a second one, built on the same defaults and service name, loads it, checks it and clears
 * it again.
 */
#include "cloud/user_account_store.h"
#include "platform/keychain/keychain.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace kelvo::test {
namespace {

// Through the test desktop's keyring (gnome-keyring on the private bus).
TEST(UserAccountStoreKeyringTest, TheKeyRoundTripsThroughTheSecretService) {
  if (qEnvironmentVariableIsEmpty("KELVO_TEST_DESKTOP_DIR")) {
    GTEST_SKIP() << "needs the test desktop's private session bus and keyring";
  }
  ASSERT_TRUE(Keychain::isSecretServiceAvailable());
  QTemporaryDir home;
  UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
  // A random name for each run keeps entries left by an earlier run out of reach, which the
  // nullopt check below relies on.
  const QString serviceName = QStringLiteral("com.kelvo.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    UserAccountStore store(defaults, std::make_shared<Keychain>(serviceName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isLoaded(); }, 30000));
    EXPECT_EQ(store.authToken(), std::nullopt);
    ASSERT_TRUE(store.setAuthToken(QStringLiteral("round-trip-key")));
    // A separate Keychain asks the keyring itself, because the store can return the key from
    // memory before the write has landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Keychain(serviceName).password(UserAccountStore::authTokenAccount).has_value(); }, 30000));
  }
  {
    UserAccountStore store(defaults, std::make_shared<Keychain>(serviceName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isLoaded(); }, 30000));
    EXPECT_EQ(store.authToken(), QStringLiteral("round-trip-key"));
    store.setAuthToken(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Keychain(serviceName).password(UserAccountStore::authTokenAccount); }, 30000));
  }
  EXPECT_FALSE(defaults.contains(UserAccountStore::legacyAuthTokenKey));
}

}  // namespace
}  // namespace kelvo::test
