/*
 * Gathers the service addresses and the exchange timeout from the environment helper, and stops
 * the program on a blank required value.
 */
#include "core/service_configuration.h"

#include "core/environment_helper.h"
#include "platform/logging/log.h"

namespace kelvo {

ServiceConfiguration ServiceConfiguration::fromEnvironment() {
  ServiceConfiguration configuration{EnvironmentHelper::apiUrl(), EnvironmentHelper::linkDomain()};
  configuration.apiExchangeTimeoutMs = EnvironmentHelper::apiExchangeTimeoutMs(defaultApiExchangeTimeoutMs);
  return configuration;
}

QString requireConfiguredValue(const QString& value, const QString& message) {
  // Only the test trims; the value is returned with its outer spaces.
  if (value.trimmed().isEmpty()) fatalError(message);
  return value;
}

}  // namespace kelvo
