/*
 * Keeps the start time of a sign-in in the user defaults, so it counts as pending for a limited
 * time, and checks the form of an API key.
 */
#include "app/pending_sign_in.h"

#include "platform/defaults/user_defaults.h"

namespace kelvo {

PendingSignIn::PendingSignIn(UserDefaults& defaults) : defaults_(defaults) {}

void PendingSignIn::begin(const QDateTime& now) { defaults_.setDate(defaultsKey(), now.toUTC()); }

// An expired start stays stored until clear() or the next begin().
bool PendingSignIn::isPending(const QDateTime& now) const {
  const auto since = defaults_.dateForKey(defaultsKey());
  if (!since || !since->isValid()) return false;
  const qint64 elapsed = since->msecsTo(now);
  // A start in the future (clock turned back) counts as nothing pending.
  return elapsed >= 0 && elapsed <= std::chrono::duration_cast<std::chrono::milliseconds>(validity).count();
}

void PendingSignIn::clear() { defaults_.remove(defaultsKey()); }

bool isAcceptableApiKey(const QString& key) {
  if (key.isEmpty() || key.size() > 512) return false;
  for (const QChar c : key) {
    // Leaves 0x21 to 0x7e, so spaces, line breaks and non-ASCII characters are refused.
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
  }
  return true;
}

}  // namespace kelvo
