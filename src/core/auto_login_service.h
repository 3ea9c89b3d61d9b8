#pragma once

#include <stdexcept>

namespace kelvo {

// A failure of the system's login-item registration, passed on unchanged.
class AutoLoginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Launch at login. Container key `autoLoginService`.
class AutoLoginService {
 public:
  virtual ~AutoLoginService() = default;
  // Whether the system lists the program as a login item.
  virtual bool isEnabled() const = 0;
  // Registers (true) or unregisters (false) the program; throws AutoLoginError.
  virtual void setEnabled(bool enabled) = 0;
};

}  // namespace kelvo
