#pragma once

namespace kelvo {

// Held by the delegate and several window controllers; nothing calls it, so
// it has no state and does nothing.
class DockService {
 public:
  virtual ~DockService() = default;
  virtual void showDockIcon() = 0;
  virtual void hideDockIcon() = 0;
};

class DockManager : public DockService {
 public:
  void showDockIcon() override {}
  void hideDockIcon() override {}
};

}  // namespace kelvo
