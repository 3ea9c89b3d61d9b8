/*
 * Checks how the stored email follows the profile that the account service returns: on success, on
 * failure and without a key. Each test prepares the store first, then starts updateProfile and
 * runs the main loop, which the completion needs in order to arrive.
 */
#include "cloud/profile_updater.h"
#include "cloud_fixture.h"

namespace kelvo::test {
namespace {

class ProfileUpdaterTest : public CloudTest {
 protected:
  std::shared_ptr<ProfileUpdater> updater() { return std::make_shared<ProfileUpdater>(store, container); }
};

TEST_F(ProfileUpdaterTest, StoresTheEmailAndCompletesOnTheMainThread) {
  // Written straight to the defaults under the store's own key, so the account already has an
  // email to replace or keep.
  defaults->setString(UserAccountStore::emailKey, QStringLiteral("old@kelvo.test"));
  service.email = QStringLiteral("new@kelvo.test");
  auto profile = updater();
  bool completed = false;
  bool onMainThread = false;
  profile->updateProfile([&](const Result<ProfileResponse>& result) {
    completed = result.isSuccess();
    onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 10000));
  EXPECT_TRUE(onMainThread);
  ASSERT_TRUE(store->user());
  EXPECT_EQ(store->user()->email, QStringLiteral("new@kelvo.test"));
}

TEST_F(ProfileUpdaterTest, AFailureKeepsTheEmailAndReachesTheCompletion) {
  defaults->setString(UserAccountStore::emailKey, QStringLiteral("old@kelvo.test"));
  // The status is 200, so the failure expected below comes from the body. It does carry a new
  // email, which must not be stored.
  service.answer(QStringLiteral("/api/v1/profile/me"),
                 {200, R"({"email":"new@kelvo.test","is_email_confirmed":true,"is_pellan":false})"});
  auto profile = updater();
  std::optional<Result<ProfileResponse>> outcome;
  profile->updateProfile([&](const Result<ProfileResponse>& result) { outcome = result; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
  ASSERT_FALSE(outcome->isSuccess());
  EXPECT_NE(errorAs<APIError>(outcome->error()), nullptr);
  EXPECT_EQ(store->user()->email, QStringLiteral("old@kelvo.test"));
  // A failed update doesn't sign the account out.
  EXPECT_EQ(store->authToken(), QString::fromLatin1(apiKey));
}

TEST_F(ProfileUpdaterTest, WithoutAKeyNothingIsAskedAndTheCompletionIsNotCalled) {
  store->setAuthToken(std::nullopt);
  auto profile = updater();
  bool called = false;
  profile->updateProfile([&](const Result<ProfileResponse>&) { called = true; });
  // Silence can't be awaited, so a late call or request gets a fixed 200 ms to show up.
  QTest::qWait(200);
  EXPECT_FALSE(called);
  EXPECT_EQ(service.requests().size(), 0);
}

}  // namespace
}  // namespace kelvo::test
