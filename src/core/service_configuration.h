#pragma once

#include <QString>

namespace kelvo {

// Values that services receive when they are registered.
struct ServiceConfiguration {
  QString apiBaseUrl;  // the web API base address
  QString linkDomain;  // the domain of public links
  // How long one exchange with the web API may take as a whole, from the
  // request to the last byte of its reply.
  int apiExchangeTimeoutMs = defaultApiExchangeTimeoutMs;

  static constexpr int defaultApiExchangeTimeoutMs = 120000;

  // Build defaults, overridden by KELVO_API_URL and KELVO_LINK_DOMAIN; the
  // bound of an exchange by KELVO_API_EXCHANGE_TIMEOUT (seconds).
  static ServiceConfiguration fromEnvironment();
};

// The value, when it is not blank (empty after trimming white space and
// line ends); otherwise a configuration fault of the build: the program
// stops with `message`.
QString requireConfiguredValue(const QString& value, const QString& message);

}  // namespace kelvo
