#pragma once

#include "core/analytics_service.h"
#include "platform/analytics/analytics_client.h"

#include <gmock/gmock.h>

namespace kelvo::test {

// An analytics service for tests of its callers.
class MockAnalyticsService : public AnalyticsService {
 public:
  MOCK_METHOD(void, track, (ActionType action, const AnalyticsProperties& properties), (override));
  MOCK_METHOD(void, sendSuperProperties, (), (override));
  MOCK_METHOD(AnalyticsClient&, instance, (), (override));
};

}  // namespace kelvo::test
