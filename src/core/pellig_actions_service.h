#pragma once

namespace kelvo {

// The integration actions. Container key `pelligActionService`.
class PelligActionsService {
 public:
  virtual ~PelligActionsService() = default;
  // When signed in, sets the built-in list of actions and downloads their
  // missing icons.
  virtual void reloadActions() = 0;
};

}  // namespace kelvo
