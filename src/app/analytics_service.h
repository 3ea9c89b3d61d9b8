#pragma once

namespace kelvo {

// Usage analytics. The input settings tell it when a capture choice changed,
// so that the super properties sent with every event stay current.
class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  virtual void sendSuperProperties() = 0;
};

}  // namespace kelvo
