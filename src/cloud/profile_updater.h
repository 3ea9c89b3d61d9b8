#pragma once

#include "core/profile_update_service.h"
#include "core/user_account_store_service.h"
#include "platform/container/container.h"

#include <memory>

namespace kelvo {

class APIService;

// Reads the signed-in account's profile and stores its e-mail, from which
// the account store forms the signed-in user.
class ProfileUpdater final : public ProfileUpdateService, public std::enable_shared_from_this<ProfileUpdater> {
 public:
  // The web API client is resolved from `container` on first use.
  ProfileUpdater(std::shared_ptr<UserAccountStoreService> userAccountStore, Container& container);

  // Main thread. Every failure (a missing key reported by the client and a
  // cancellation included) is logged and recorded; the stored e-mail stays.
  void updateProfile(Completion completion = {}) override;

 private:
  void handleProfileResult(const Result<ProfileResponse>& result, const Completion& completion);

  std::shared_ptr<UserAccountStoreService> userAccountStore_;
  LazyInjected<APIService> apiService_;
};

}  // namespace kelvo
