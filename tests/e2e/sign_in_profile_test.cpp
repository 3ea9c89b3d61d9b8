// The whole program signs in through its link and reads the account's
// profile from the account service (the stand-in on 127.0.0.1): the key goes
// with the request, and the e-mail lands in the user defaults.
#include "signed_in_kelvo.h"
#include "support/stand_in_account_service.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kelvo {
namespace {

TEST(SignInProfileE2ETest, SigningInRefreshesTheProfileWithTheKey) {
  if (qEnvironmentVariableIsEmpty("KELVO_TEST_DESKTOP_DIR")) GTEST_SKIP() << "needs the test desktop";
  test::StandInAccountService service;
  service.email = QStringLiteral("e2e@kelvo.test");
  test::SignedInKelvo kelvo;
  kelvo.apiBaseUrl = service.apiBaseUrl();
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eProfileKey42")));
  const QString defaultsFile = kelvo.path(QStringLiteral("config/Kelvo/defaults.json"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return UserDefaults(defaultsFile).stringForKey(QStringLiteral("email")) == service.email; }, 20000))
      << kelvo.log().toStdString();
  bool askedWithKey = false;
  for (const auto& request : service.requests()) {
    if (request.path() == QLatin1String("/api/v1/profile/me")) {
      askedWithKey = request.header("authorization") == "ApiKey e2eProfileKey42";
    }
  }
  EXPECT_TRUE(askedWithKey);
  EXPECT_FALSE(kelvo.log().contains(QLatin1String("e2eProfileKey42")));
}

}  // namespace
}  // namespace kelvo
