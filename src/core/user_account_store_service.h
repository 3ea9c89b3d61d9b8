#pragma once

#include <QString>

#include <optional>

namespace kelvo {

// The signed-in account.
struct User {
  QString email;
};

// The text after the last at sign of an e-mail address: the whole text when
// it holds none, the empty text when it ends in one.
inline QString emailDomain(const QString& email) { return email.section(QLatin1Char('@'), -1); }

// The account the program is signed in with.
class UserAccountStoreService {
 public:
  virtual ~UserAccountStoreService() = default;

  // The signed-in user, or none when no e-mail is stored.
  virtual std::optional<User> user() const = 0;
};

}  // namespace kelvo
