#pragma once

#include <functional>

namespace kelvo {

// Refreshes the signed-in account's profile. Container key
// `profileUpdateService`.
class ProfileUpdateService {
 public:
  // Called on the main thread once the refresh has ended, whatever its
  // outcome.
  using Completion = std::function<void()>;

  virtual ~ProfileUpdateService() = default;

  // Fetches the profile and stores its e-mail. Without an API key it does
  // nothing and the completion is not called.
  virtual void updateProfile(Completion completion = {}) = 0;
};

}  // namespace kelvo
