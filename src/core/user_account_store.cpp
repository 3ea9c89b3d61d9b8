/*
 * Keeps the API key in memory, loaded from the keychain at construction, and writes later changes
 * to both. Reads of the key are served from the copy under the mutex and do not touch the
 * keychain, whereas the user is built from the stored e-mail on each call.
 */
#include "core/user_account_store.h"

#include "platform/keychain/keychain.h"
#include "platform/logging/log.h"

namespace kelvo {

UserAccountStore::UserAccountStore(UserDefaults& storage, std::shared_ptr<Keychain> keychain)
    : storage_(&storage), keychain_(keychain ? std::move(keychain) : std::make_shared<Keychain>()) {
  QString error;
  authToken_ = keychain_->password(authTokenAccount, &error);
  if (!error.isEmpty()) Log::error(QStringLiteral("Can't read the API key from the keychain. %1").arg(errorSuffix(error)));
}

UserAccountStore::~UserAccountStore() = default;

std::optional<User> UserAccountStore::user() const {
  const std::optional<QString> email = storage_->stringForKey(emailKey);
  if (!email) return std::nullopt;
  return User{*email};
}

std::optional<QString> UserAccountStore::authToken() const {
  std::lock_guard lock(mutex_);
  return authToken_;
}

void UserAccountStore::setAuthToken(const std::optional<QString>& token) {
  {
    std::lock_guard lock(mutex_);
    // Memory changes first, and the keychain is called outside the lock so that readers need not
    // wait for it.
    authToken_ = token;
  }
  QString error;
  const bool written =
      token ? keychain_->setPassword(authTokenAccount, *token, &error) : keychain_->removePassword(authTokenAccount, &error);
  // A failure is only logged: authToken() goes on returning the new state.
  if (!written) {
    Log::error(QStringLiteral("Can't %1 the API key in the keychain. %2")
                   .arg(token ? QStringLiteral("store") : QStringLiteral("remove"), errorSuffix(error)));
  }
}

}  // namespace kelvo
