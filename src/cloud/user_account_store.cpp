/*
 * Keeps one API key in memory and mirrors it to an asynchronous keychain. Construction starts both
 * a keychain read and a timeout; whichever ends first reaches markLoaded and releases the handlers
 * queued by whenLoaded. A new key is put in memory first and then goes through write and
 * startNextWrite, which keep one write running and one waiting. The mutex covers only the
 * in-memory key, while the remaining state relies on the main thread.
 */
#include "cloud/user_account_store.h"

#include "platform/dispatch/main_queue.h"
#include "platform/keychain/keychain.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"

namespace kelvo {

UserAccountStore::UserAccountStore(UserDefaults& storage, std::shared_ptr<AsyncSecretStore> keychain)
    : storage_(&storage), keychain_(keychain ? std::move(keychain) : std::make_shared<Keychain>()) {
  // The callbacks below capture a raw `this` and may run after the store is gone. They lock this
  // weak pointer before touching a member, since it expires together with alive_.
  std::weak_ptr<int> alive = alive_;
  keychain_->readPasswordAsync(authTokenAccount, [this, alive](std::optional<QString> secret, QString error) {
    if (alive.lock()) didRead(secret, error);
  });
  // The timeout only releases the waiting handlers. A later answer still goes through didRead and
  // fills in the key, but the handlers do not run again.
  MainQueue::asyncAfter(std::chrono::milliseconds(loadTimeoutMs), [this, alive] {
    if (!alive.lock() || loaded_) return;
    Log::error(QStringLiteral("The keychain has not answered yet: Kelvo starts without the stored API key"));
    markLoaded();
  });
  unauthObserver_ = NotificationCenter::defaultCenter().addObserver(apiReceiveUnauthStatusCode, [this, alive](const Notification&) {
    // setAuthToken touches main-thread fields, hence the hop. The store may go away while the
    // block is queued, so the check is made inside it.
    MainQueue::async([this, alive] {
      if (alive.lock()) setAuthToken(std::nullopt);
    });
  });
}

UserAccountStore::~UserAccountStore() { unauthObserver_.cancel(); }

bool UserAccountStore::isAcceptableKey(const QString& key) {
  if (key.isEmpty() || key.size() > 512) return false;
  for (const QChar character : key) {
    if (character.unicode() < 0x21 || character.unicode() > 0x7e) return false;
  }
  return true;
}

// Depends on the e-mail alone, so dropping the key leaves the user in place.
std::optional<User> UserAccountStore::user() const {
  const std::optional<QString> email = storage_->stringForKey(emailKey);
  if (!email) return std::nullopt;
  return User{*email};
}

std::optional<QString> UserAccountStore::authToken() const {
  std::lock_guard lock(mutex_);
  return authToken_;
}

bool UserAccountStore::setAuthToken(const std::optional<QString>& token) {
  // An empty optional skips the check and clears the key. A rejected key leaves both memory and
  // keychain as they were.
  if (token && !isAcceptableKey(*token)) {
    Log::error(QStringLiteral("The API key is malformed and was not stored"));
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    authToken_ = token;
  }
  // Makes didRead ignore a stored key that arrives later; clearing the key counts too.
  keySetSinceCreation_ = true;
  write(token);
  return true;
}

void UserAccountStore::whenLoaded(std::function<void()> handler) {
  if (!handler) return;
  if (loaded_) {
    handler();
    return;
  }
  loadedHandlers_.push_back(std::move(handler));
}

void UserAccountStore::didRead(const std::optional<QString>& secret, const QString& error) {
  // A key set (or cleared) since creation is newer than what was stored.
  if (!keySetSinceCreation_) {
    // The old defaults entry is consulted only when the read gave neither a key nor an error, so a
    // failed read leaves that entry alone.
    if (secret) {
      std::lock_guard lock(mutex_);
      authToken_ = secret;
    } else if (!error.isEmpty()) {
      Log::error(QStringLiteral("Can't read the API key from the keychain. %1").arg(errorSuffix(error)));
    } else if (const std::optional<QString> legacy = storage_->stringForKey(legacyAuthTokenKey)) {
      // Once: the key older versions kept in the user defaults moves into the
      // keychain; the entry goes once the keychain holds it.
      if (isAcceptableKey(*legacy)) {
        {
          std::lock_guard lock(mutex_);
          authToken_ = legacy;
        }
        std::weak_ptr<int> alive = alive_;
        // If this write fails the old entry stays, and a later start can try again.
        write(legacy, [this, alive](bool written) {
          if (written && alive.lock()) storage_->remove(legacyAuthTokenKey);
        });
      } else {
        Log::error(QStringLiteral("The API key kept by an older version is malformed and was dropped"));
        storage_->remove(legacyAuthTokenKey);
      }
    }
  }
  markLoaded();
}

void UserAccountStore::markLoaded() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<std::function<void()>> handlers;
  // loaded_ is already true and the list is swapped out, so a handler that calls whenLoaded runs
  // its own handler at once instead of growing the list being walked.
  handlers.swap(loadedHandlers_);
  for (const auto& handler : handlers) handler();
}

void UserAccountStore::write(std::optional<QString> token, std::function<void(bool)> done) {
  // A write still waiting is replaced; whoever waited on it learns the
  // outcome of the one that replaces it.
  if (pendingWrite_ && pendingWrite_->done) {
    // With A being written and B waiting, a new C drops B's token but calls B's callback and then
    // its own with C's outcome.
    done = [earlier = std::move(pendingWrite_->done), later = std::move(done)](bool written) {
      earlier(written);
      if (later) later(written);
    };
  }
  pendingWrite_ = PendingWrite{std::move(token), std::move(done)};
  if (!writing_) startNextWrite();
}

void UserAccountStore::startNextWrite() {
  if (!pendingWrite_) return;
  PendingWrite next = std::move(*pendingWrite_);
  pendingWrite_.reset();
  // Set before the keychain is called, so that a completion arriving straight away still leaves it
  // false.
  writing_ = true;
  const bool storing = next.token.has_value();
  std::weak_ptr<int> alive = alive_;
  auto finished = [this, alive, storing, done = std::move(next.done)](bool written, QString error) {
    if (!alive.lock()) return;
    writing_ = false;
    if (written) {
      Log::info(storing ? QStringLiteral("The API key is stored in the keychain")
                        : QStringLiteral("The API key is removed from the keychain"));
    } else {
      Log::error(QStringLiteral("Can't %1 the API key in the keychain. %2")
                     .arg(storing ? QStringLiteral("store") : QStringLiteral("remove"), errorSuffix(error)));
      // The key stays in memory for this run; the user learns that once.
      if (storing) Keychain::reportMemoryFallback();
    }
    if (done) done(written);
    startNextWrite();
  };
  if (storing) {
    keychain_->setPasswordAsync(authTokenAccount, *next.token, std::move(finished));
  } else {
    keychain_->removePasswordAsync(authTokenAccount, std::move(finished));
  }
}

}  // namespace kelvo
