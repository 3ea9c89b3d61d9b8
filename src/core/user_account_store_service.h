#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvo {

class UserDefaults;

// The signed-in account.
struct User {
  QString email;
};

// The text after the last at sign of an e-mail address: the whole text when
// it holds none, the empty text when it ends in one.
inline QString emailDomain(const QString& email) { return email.section(QLatin1Char('@'), -1); }

// Whether the address belongs to one of the internal mail domains: its
// emailDomain() equal to one of them without regard to case. The one test of
// internal accounts, for the drop intake and analytics alike.
inline bool isInternalEmail(const QString& email, const QStringList& internalDomains) {
  return internalDomains.contains(emailDomain(email), Qt::CaseInsensitive);
}

// The account the program is signed in with: the API key and the stored
// e-mail. Container key `userAccountStoreService`.
class UserAccountStoreService {
 public:
  virtual ~UserAccountStoreService() = default;

  // The signed-in user, or none when no e-mail is stored.
  virtual std::optional<User> user() const = 0;

  // The API key held in memory, or none; any thread.
  virtual std::optional<QString> authToken() const = 0;
  // Holds the key (none clears it) and writes it through to the keychain
  // without waiting for it. A key that is not printable ASCII without
  // blanks, or is longer than 512 characters, is refused: nothing changes
  // and false is returned. Main thread.
  virtual bool setAuthToken(const std::optional<QString>& token) = 0;

  // The user defaults that hold "email" and the account's flags.
  virtual UserDefaults& storage() const = 0;

  // Runs `handler` on the main thread once the stored key has been read
  // from the keychain (at once when it has been already).
  virtual void whenLoaded(std::function<void()> handler) = 0;
};

}  // namespace kelvo
