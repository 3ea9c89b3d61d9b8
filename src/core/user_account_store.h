#pragma once

#include "core/user_account_store_service.h"
#include "platform/defaults/user_defaults.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

class Keychain;

// The account the program is signed in with: the API key, kept in the
// keychain under the account "access_token" and in memory, and the account's
// e-mail in the user defaults (`storage`) under "email".
class UserAccountStore final : public UserAccountStoreService {
 public:
  static inline const QString authTokenAccount = QStringLiteral("access_token");
  static inline const QString emailKey = QStringLiteral("email");

  // Reads the key from the keychain now (main thread).
  explicit UserAccountStore(UserDefaults& storage = UserDefaults::standard(),
                            std::shared_ptr<Keychain> keychain = nullptr);
  ~UserAccountStore() override;

  // From the "email" entry, read afresh every time; none without one.
  std::optional<User> user() const override;

  // The key held in memory; any thread. Its presence is the program's
  // signed-in test.
  std::optional<QString> authToken() const;
  // Holds the key in memory and writes it through to the keychain at once;
  // none removes the keychain item. The key is never logged. Main thread.
  void setAuthToken(const std::optional<QString>& token);

  UserDefaults& storage() const { return *storage_; }
  Keychain& keychain() const { return *keychain_; }

 private:
  UserDefaults* storage_;
  std::shared_ptr<Keychain> keychain_;
  mutable std::mutex mutex_;
  std::optional<QString> authToken_;
};

}  // namespace kelvo
