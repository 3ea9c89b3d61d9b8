// The keychain against the Secret Service (gnome-keyring) of the test
// desktop's private session bus; never against a real user's keyring.
#include "platform/keychain/keychain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace kelvo {
namespace {

// Keeps the tests apart by service name: SetUp makes a new one for each test, the helpers and
// TearDown use the same one, and the account name stays fixed.
class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp and keeps the test body from running, but gtest still calls
    // TearDown, which then finds serviceName empty.
    if (qEnvironmentVariableIsEmpty("KELVO_TEST_DESKTOP_DIR")) {
      GTEST_SKIP() << "needs the test desktop's private session bus and keyring";
    }
    // Static, so the count runs on across the fixture objects gtest makes for each test; the
    // process id keeps concurrent runs apart. The second test of process 4711 gets a name ending
    // in 4711.2.
    static int counter = 0;
    serviceName = QStringLiteral("com.tessmarkworks.Kelvo.test.%1.%2").arg(QCoreApplication::applicationPid()).arg(++counter);
  }

  void TearDown() override {
    // Cleans up after a test that stopped at a failed ASSERT before its own removal.
    if (!serviceName.isEmpty() && Keychain::isSecretServiceAvailable()) Keychain(serviceName).removePassword(account);
  }

  // What the keyring itself holds, read with libsecret's own tool.
  QString keyringLookup() const {
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), serviceName, QStringLiteral("user"), account});
    // The marker is neither empty nor a secret the tests store, so a tool that hangs or cannot
    // start fails the comparisons and the isEmpty checks alike.
    if (!lookup.waitForFinished(10000)) return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
  }

  QString serviceName;
  const QString account = QStringLiteral("access_token");
};

TEST_F(KeychainTest, SecretServiceStoresReplacesAndRemovesTheItem) {
  ASSERT_TRUE(Keychain::isSecretServiceAvailable());
  Keychain keychain(serviceName);
  EXPECT_EQ(keychain.backend(), Keychain::Backend::secretService);

  // Starts non-empty, so the isEmpty check below shows that a lookup without a result clears it.
  QString error = QStringLiteral("unset");
  EXPECT_EQ(keychain.password(account, &error), std::nullopt);
  EXPECT_TRUE(error.isEmpty()) << "a missing item is no error: " << error.toStdString();

  ASSERT_TRUE(keychain.setPassword(account, QStringLiteral("first key"), &error)) << error.toStdString();
  ASSERT_TRUE(keychain.setPassword(account, QStringLiteral("second key"), &error)) << error.toStdString();
  EXPECT_EQ(keyringLookup(), QStringLiteral("second key")) << "one item, replaced, in the keyring";
  EXPECT_EQ(Keychain(serviceName).password(account), QStringLiteral("second key")) << "another instance reads it";

  EXPECT_TRUE(keychain.removePassword(account, &error)) << error.toStdString();
  EXPECT_EQ(keychain.password(account), std::nullopt);
  EXPECT_TRUE(keyringLookup().isEmpty());
  EXPECT_TRUE(keychain.removePassword(account, &error)) << "removing a missing item succeeds: " << error.toStdString();
}

TEST_F(KeychainTest, WithoutSecretServiceSecretsStayInMemoryAndTheUserIsToldOnce) {
  int notices = 0;
  // The notice is static and refers to the local counter, hence the reset to an empty function at
  // the end of the test.
  Keychain::setMemoryFallbackNotice([&notices] { ++notices; });
  // The probe answers false, which forces the memory backend although the desktop has a keyring.
  Keychain keychain(serviceName, [] { return false; });
  EXPECT_EQ(keychain.backend(), Keychain::Backend::memory);

  EXPECT_TRUE(keychain.setPassword(account, QStringLiteral("session key")));
  EXPECT_TRUE(keychain.setPassword(account, QStringLiteral("newer key")));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(keychain.password(account), QStringLiteral("newer key"));
  EXPECT_EQ(Keychain(serviceName, [] { return false; }).password(account), QStringLiteral("newer key"))
      << "held for the session, for every keychain of the program";
  EXPECT_TRUE(keyringLookup().isEmpty()) << "nothing reaches the keyring";

  EXPECT_TRUE(keychain.removePassword(account));
  EXPECT_EQ(keychain.password(account), std::nullopt);
  Keychain::setMemoryFallbackNotice({});
}

TEST_F(KeychainTest, InMemoryKeychainsKeepTheirOwnSecrets) {
  int notices = 0;
  Keychain::setMemoryFallbackNotice([&notices] { ++notices; });
  const auto first = Keychain::inMemory(serviceName);
  const auto second = Keychain::inMemory(serviceName);
  // Both have the same service and account, so a shared store would show "one" through second as
  // well.
  EXPECT_TRUE(first->setPassword(account, QStringLiteral("one")));
  EXPECT_EQ(first->password(account), QStringLiteral("one"));
  EXPECT_EQ(second->password(account), std::nullopt);
  EXPECT_EQ(notices, 0) << "a chosen in-memory keychain is no fallback";
  Keychain::setMemoryFallbackNotice({});
}

}  // namespace
}  // namespace kelvo
