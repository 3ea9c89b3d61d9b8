#include "core/service_configuration.h"

#include "core/environment_helper.h"
#include "platform/logging/log.h"

namespace kelvo {

ServiceConfiguration ServiceConfiguration::fromEnvironment() {
  return {EnvironmentHelper::apiUrl(), EnvironmentHelper::linkDomain()};
}

QString requireConfiguredValue(const QString& value, const QString& message) {
  if (value.trimmed().isEmpty()) fatalError(message);
  return value;
}

}  // namespace kelvo
