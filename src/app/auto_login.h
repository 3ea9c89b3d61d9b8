#pragma once

#include "core/auto_login_service.h"
#include "platform/loginitem/login_item.h"

namespace kelvo {

// Launch at login over the desktop's autostart entry.
class AutoLogin : public AutoLoginService {
 public:
  explicit AutoLogin(LoginItem item = LoginItem());
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;

 private:
  LoginItem item_;
};

}  // namespace kelvo
