#pragma once

#include "core/api_models.h"
#include "core/http_error.h"

#include <functional>

namespace kelvo {

// Refreshes the signed-in account's profile. Container key
// `profileUpdateService`.
class ProfileUpdateService {
 public:
  // Called on the main thread with the profile or the error once the
  // refresh has ended.
  using Completion = std::function<void(const Result<ProfileResponse>&)>;

  virtual ~ProfileUpdateService() = default;

  // Fetches the profile and stores its e-mail. Without an API key it does
  // nothing and the completion is not called.
  virtual void updateProfile(Completion completion = {}) = 0;
};

}  // namespace kelvo
