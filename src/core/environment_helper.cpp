/*
 * Resolves the program's settings from environment variables, with values compiled into the build
 * as the fallback. The address and token getters go through configuredValue() and keep the answer
 * in a static, so changing a variable after the first call has no effect. apiExchangeTimeoutMs()
 * keeps nothing and parses its variable on each call.
 */
#include "core/environment_helper.h"

#include "build_config.h"

#include <algorithm>

namespace kelvo {

QString EnvironmentHelper::configuredValue(const char* variable, const char* buildDefault) {
  const QString fromEnvironment = qEnvironmentVariable(variable);
  return fromEnvironment.isEmpty() ? QString::fromUtf8(buildDefault) : fromEnvironment;
}

// Function-local statics: made once, on first use, by whichever thread gets
// there first.
QString EnvironmentHelper::baseApiUrl() {
  static const QString value = configuredValue("KELVO_BASE_API_URL", KELVO_DEFAULT_BASE_API_URL);
  return value;
}

QString EnvironmentHelper::apiUrl() {
  static const QString value = configuredValue("KELVO_API_URL", KELVO_DEFAULT_API_URL);
  return value;
}

QString EnvironmentHelper::linkDomain() {
  static const QString value = configuredValue("KELVO_LINK_DOMAIN", KELVO_DEFAULT_LINK_DOMAIN);
  return value;
}

QString EnvironmentHelper::updateFeedUrl() {
  static const QString value = configuredValue("KELVO_UPDATE_FEED_URL", KELVO_DEFAULT_UPDATE_FEED_URL);
  return value;
}

QString EnvironmentHelper::analyticsToken() {
  static const QString value = configuredValue("KELVO_ANALYTICS_TOKEN", KELVO_DEFAULT_ANALYTICS_TOKEN);
  return value;
}

QString EnvironmentHelper::analyticsUrl() {
  static const QString value = configuredValue("KELVO_ANALYTICS_URL", KELVO_DEFAULT_ANALYTICS_URL);
  return value;
}

int EnvironmentHelper::apiExchangeTimeoutMs(int fallbackMs) {
  bool isNumber = false;
  const double seconds = qEnvironmentVariable("KELVO_API_EXCHANGE_TIMEOUT").toDouble(&isNumber);
  if (!isNumber || !(seconds > 0) || seconds > 24 * 3600) return fallbackMs;
  // The cast truncates: 2.5 s gives 2500, while 0.0004 s would give 0 and is raised to 1.
  return std::max(1, static_cast<int>(seconds * 1000));
}

QStringList EnvironmentHelper::internalMailDomains() { return {QStringLiteral("kelvo.example")}; }

QString AppVersionHelper::appVersion() {
  static const QString value = versionText(QStringLiteral(KELVO_VERSION));
  return value;
}

QString AppVersionHelper::versionText(const QString& buildVersion) {
  return buildVersion.trimmed().isEmpty() ? QStringLiteral("Unknown") : buildVersion;
}

}  // namespace kelvo
