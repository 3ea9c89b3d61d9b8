/*
 * Reads and switches the login item's registration; a failed switch is thrown as an AutoLoginError
 * carrying the login item's own error text.
 */
#include "app/auto_login.h"

namespace kelvo {

AutoLogin::AutoLogin(LoginItem item) : item_(std::move(item)) {}

bool AutoLogin::isEnabled() const { return item_.status() == LoginItem::Status::enabled; }

void AutoLogin::setEnabled(bool enabled) {
  QString error;
  const bool ok = enabled ? item_.registerItem(&error) : item_.unregisterItem(&error);
  if (!ok) throw AutoLoginError(error.toStdString());
}

}  // namespace kelvo
