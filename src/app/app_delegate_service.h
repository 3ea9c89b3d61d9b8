#pragma once

namespace kelvo {

// The hub of the running program: created once by the delegate at launch,
// which runs its start-up sequence and, at quit, its termination.
class AppDelegateService {
 public:
  AppDelegateService();
  ~AppDelegateService();

  void start();
  void terminate();
};

}  // namespace kelvo
