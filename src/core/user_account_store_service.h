#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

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

// The account the program is signed in with.
class UserAccountStoreService {
 public:
  virtual ~UserAccountStoreService() = default;

  // The signed-in user, or none when no e-mail is stored.
  virtual std::optional<User> user() const = 0;
};

}  // namespace kelvo
