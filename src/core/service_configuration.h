#pragma once

#include <QString>

namespace kelvo {

// Values that services receive when they are registered.
struct ServiceConfiguration {
  QString apiBaseUrl;  // the web API base address
  QString linkDomain;  // the domain of public links

  // Build defaults, overridden by KELVO_API_URL and KELVO_LINK_DOMAIN.
  static ServiceConfiguration fromEnvironment();
};

// The value, when it is not blank (empty after trimming white space and
// line ends); otherwise a configuration fault of the build: the program
// stops with `message`.
QString requireConfiguredValue(const QString& value, const QString& message);

}  // namespace kelvo
