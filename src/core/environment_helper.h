#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kelvo {

// The addresses and switches this build was configured with. Each is a build
// option that an environment variable of the same name overrides when it is
// set and not empty:
//   KELVO_BASE_API_URL     the browser sign-in pages
//   KELVO_API_URL          the web API base
//   KELVO_LINK_DOMAIN      the domain of public links
//   KELVO_UPDATE_FEED_URL  the update feed
//   KELVO_ANALYTICS_TOKEN  the product-analytics project token (none: analytics off)
//   KELVO_ANALYTICS_URL    the product-analytics endpoint
// and, without a build option, KELVO_API_EXCHANGE_TIMEOUT: the seconds one
// exchange with the web API may take as a whole.
// This is the one place that reads them. Every value is taken on first use
// and kept for the life of the process; safe from any thread.
class EnvironmentHelper {
 public:
  EnvironmentHelper() = delete;

  static QString baseApiUrl();
  static QString apiUrl();
  static QString linkDomain();
  static QString updateFeedUrl();
  static QString analyticsToken();
  static QString analyticsUrl();
  // KELVO_API_EXCHANGE_TIMEOUT in milliseconds when it is a positive number
  // of seconds, else `fallbackMs`.
  static int apiExchangeTimeoutMs(int fallbackMs);

  // The mail domains of the firm's own staff (one).
  static QStringList internalMailDomains();

  // The desktop has no privacy panes to open: always none, and whoever would
  // open one hides its control instead.
  static std::optional<QUrl> microphonePrivacyURL() { return std::nullopt; }
  static std::optional<QUrl> cameraPrivacyURL() { return std::nullopt; }
  static std::optional<QUrl> screenCapturePrivacyURL() { return std::nullopt; }

  // The rule behind every value above, without keeping anything: the
  // variable's value when it is set and not empty, else the build default.
  static QString configuredValue(const char* variable, const char* buildDefault);
};

// The program's version text.
class AppVersionHelper {
 public:
  AppVersionHelper() = delete;

  // The version of this build ("Unknown" when the build has none).
  static QString appVersion();
  // The rule behind it, for a given version text.
  static QString versionText(const QString& buildVersion);
};

// Every instance in the program is made with the switch off.
struct EnvVariable {
  bool isDebug = false;
};

}  // namespace kelvo
