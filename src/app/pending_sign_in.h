#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace kelvo {

class UserDefaults;

// Any local process or web page can open a kelvo: link, so an API key is
// taken only while a sign-in that the program itself opened in the browser
// is pending: from begin() for 15 minutes, until a key is accepted.
class PendingSignIn {
 public:
  static constexpr std::chrono::minutes validity{15};
  static QString defaultsKey() { return QStringLiteral("signInPendingSince"); }

  explicit PendingSignIn(UserDefaults& defaults);

  // Called when the sign-in page is opened in the browser.
  void begin(const QDateTime& now = QDateTime::currentDateTimeUtc());
  bool isPending(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
  void clear();

 private:
  UserDefaults& defaults_;
};

// Non-blank printable ASCII without spaces, at most 512 characters.
bool isAcceptableApiKey(const QString& key);

}  // namespace kelvo
