/*
 * Checks where configuration values come from and how small texts such as the version and a mail
 * domain are derived. An environment variable wins over the build's default unless it is empty,
 * and the base address is taken once and then kept for the life of the process. The tests change
 * the process environment and put it back, because other tests share it.
 */
#include "core/environment_helper.h"

#include "build_config.h"
#include "core/user_account_store_service.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(EnvironmentHelperTest, EnvironmentOverridesTheBuildDefaultWhenNotEmpty) {
  const char* variable = "KELVO_TEST_ONLY_ADDRESS";
  // Starts from a known state, even if the variable was inherited.
  qunsetenv(variable);
  EXPECT_EQ(EnvironmentHelper::configuredValue(variable, "https://build.example/"), QStringLiteral("https://build.example/"));
  // Set but empty counts the same as not set, so the build's address is used.
  qputenv(variable, "");
  EXPECT_EQ(EnvironmentHelper::configuredValue(variable, "https://build.example/"), QStringLiteral("https://build.example/"));
  qputenv(variable, "http://127.0.0.1:8080/");
  EXPECT_EQ(EnvironmentHelper::configuredValue(variable, "https://build.example/"), QStringLiteral("http://127.0.0.1:8080/"));
  qunsetenv(variable);
}

TEST(EnvironmentHelperTest, ValuesAreTakenOnceAndPrivacyPanesAreNone) {
  // Asked separately, since qgetenv() returns an empty array both for an unset variable and for an
  // empty one, and the two are restored differently.
  const bool wasSet = qEnvironmentVariableIsSet("KELVO_BASE_API_URL");
  const QByteArray before = qgetenv("KELVO_BASE_API_URL");
  // Reads the value before the variable is changed; the call after the change must still return
  // this one.
  const QString first = EnvironmentHelper::baseApiUrl();
  qputenv("KELVO_BASE_API_URL", "https://changed.example/");
  EXPECT_EQ(EnvironmentHelper::baseApiUrl(), first);
  if (wasSet) {
    qputenv("KELVO_BASE_API_URL", before);
  } else {
    qunsetenv("KELVO_BASE_API_URL");
  }
  EXPECT_FALSE(EnvironmentHelper::baseApiUrl().isEmpty());
  EXPECT_EQ(EnvironmentHelper::microphonePrivacyURL(), std::nullopt);
  EXPECT_EQ(EnvironmentHelper::cameraPrivacyURL(), std::nullopt);
  EXPECT_EQ(EnvironmentHelper::screenCapturePrivacyURL(), std::nullopt);
  EXPECT_EQ(EnvironmentHelper::internalMailDomains().size(), 1);
}

TEST(AppVersionHelperTest, VersionOfTheBuildOrUnknown) {
  EXPECT_EQ(AppVersionHelper::appVersion(), QStringLiteral(KELVO_VERSION));
  EXPECT_EQ(AppVersionHelper::versionText(QStringLiteral("1.2.3")), QStringLiteral("1.2.3"));
  // An empty version becomes a readable word instead of an empty text.
  EXPECT_EQ(AppVersionHelper::versionText(QString()), QStringLiteral("Unknown"));
  EXPECT_FALSE(EnvVariable{}.isDebug);
}

TEST(EmailDomainTest, TextAfterTheLastAtSign) {
  EXPECT_EQ(emailDomain(QStringLiteral("ann@kelvo.example")), QStringLiteral("kelvo.example"));
  EXPECT_EQ(emailDomain(QStringLiteral("a@b@c.example")), QStringLiteral("c.example"));
  EXPECT_EQ(emailDomain(QStringLiteral("ann")), QStringLiteral("ann"));
  EXPECT_EQ(emailDomain(QStringLiteral("ann@")), QString());
}

}  // namespace
}  // namespace kelvo
