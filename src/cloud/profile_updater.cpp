/*
 * Asks the web API for the profile of the account that holds the token. The answer is carried to
 * the main thread, where a success stores the e-mail in the account store's storage and a failure
 * is logged and recorded. Both steps hold the updater weakly, so an answer that comes after it has
 * gone is dropped, `completion` included.
 */
#include "cloud/profile_updater.h"

#include "core/api_service.h"
#include "core/service_keys.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

namespace kelvo {

ProfileUpdater::ProfileUpdater(std::shared_ptr<UserAccountStoreService> userAccountStore, Container& container)
    : userAccountStore_(std::move(userAccountStore)), apiService_(service_keys::apiService, container) {}

void ProfileUpdater::updateProfile(Completion completion) {
  // Without a token the call ends here: no request is made and `completion` is not called.
  if (!userAccountStore_->authToken()) return;
  std::weak_ptr<ProfileUpdater> weak = weak_from_this();
  apiService_->request<ProfileResponse>(
      std::nullopt, Endpoint::me(), HTTPMethod::get,
      [weak, completion = std::move(completion)](Result<ProfileResponse> result) {
        if (!weak.lock()) return;
        // The updater is looked up again on the main thread, as it may have gone while the block
        // waited.
        MainQueue::async([weak, completion, result = std::move(result)] {
          if (auto self = weak.lock()) self->handleProfileResult(result, completion);
        });
      });
}

void ProfileUpdater::handleProfileResult(const Result<ProfileResponse>& result, const Completion& completion) {
  if (!result.isSuccess()) {
    const QString description = result.error()->localizedDescription();
    Log::error(QStringLiteral("Error update profile: \"%1\"").arg(description));
    CrashReporter::recordError(QStringLiteral("ProfileUpdater"), 0, description);
  } else {
    // The account store forms the signed-in user from this entry.
    userAccountStore_->storage().setString(QStringLiteral("email"), result.value().email);
    Log::info(QStringLiteral("The signed-in user's profile is updated"));
  }
  if (completion) completion(result);
}

}  // namespace kelvo
