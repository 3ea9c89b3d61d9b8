#pragma once

#include "core/user_account_store_service.h"
#include "platform/defaults/user_defaults.h"
#include "platform/reactive/cancellable.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

class AsyncSecretStore;

// The account the program is signed in with: the API key, held in memory
// and kept in the keychain under the account "access_token", and the
// account's e-mail in the user defaults (`storage`) under "email".
//
// The keychain is never waited for. At creation the stored key is read in
// the background; a key set meanwhile wins over it. Writes go out one after
// another, the last one winning. While the keychain can't store the key it
// lives in memory for this run, and the user is told once; it is never
// written in plain text.
class UserAccountStore final : public UserAccountStoreService {
 public:
  static inline const QString authTokenAccount = QStringLiteral("access_token");
  static inline const QString emailKey = QStringLiteral("email");
  // The user-defaults entry older versions kept the key in.
  static inline const QString legacyAuthTokenKey = QStringLiteral("access_token");
  // Posted when the account service refused the key: the key is dropped,
  // the e-mail stays.
  static inline const QString apiReceiveUnauthStatusCode = QStringLiteral("APIReceiveUnauthStatusCode");
  // How long the first read may take before the store counts as loaded
  // without a key (a later answer is still taken).
  static constexpr int loadTimeoutMs = 10000;

  // On the main thread. `keychain` defaults to the desktop's Secret Service.
  explicit UserAccountStore(UserDefaults& storage = UserDefaults::standard(),
                            std::shared_ptr<AsyncSecretStore> keychain = nullptr);
  ~UserAccountStore() override;

  // Printable ASCII without blanks, 1 to 512 characters.
  static bool isAcceptableKey(const QString& key);

  std::optional<User> user() const override;
  std::optional<QString> authToken() const override;
  bool setAuthToken(const std::optional<QString>& token) override;
  UserDefaults& storage() const override { return *storage_; }
  void whenLoaded(std::function<void()> handler) override;
  bool isLoaded() const { return loaded_; }

 private:
  void didRead(const std::optional<QString>& secret, const QString& error);
  void markLoaded();
  void write(std::optional<QString> token, std::function<void(bool)> done = {});
  void startNextWrite();

  UserDefaults* storage_;
  std::shared_ptr<AsyncSecretStore> keychain_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  mutable std::mutex mutex_;
  std::optional<QString> authToken_;
  // Main thread only.
  bool loaded_ = false;
  bool keySetSinceCreation_ = false;
  std::vector<std::function<void()>> loadedHandlers_;
  bool writing_ = false;
  struct PendingWrite {
    std::optional<QString> token;
    std::function<void(bool)> done;
  };
  std::optional<PendingWrite> pendingWrite_;
  Cancellable unauthObserver_;
};

}  // namespace kelvo
