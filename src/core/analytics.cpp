/*
 * Turns typed usage events into the names and value maps the analytics client takes, and hands
 * them over. An event passes through track, which adds the account property, converts keys and
 * values, logs the result and sends it. Super properties are gathered from settings, stored
 * shortcuts and system probes, then registered under the same key conversion. Both paths share one
 * client, created on first use.
 */
#include "core/analytics.h"

#include "core/environment_helper.h"
#include "core/hot_key_settings_service.h"
#include "core/humanized.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/user_account_store_service.h"
#include "platform/logging/log.h"
#include "platform/permissions/capture_access.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvo {
namespace {

// Checks for a factory before resolving, so an unregistered service yields null plus a log line.
// Users of the result have to test it, as isInternal and superProperties do.
template <class Service>
std::shared_ptr<Service> resolveIfBuilt(Container& container, const QString& key) {
  if (container.hasFactory(key)) return container.resolve<Service>(key);
  // Only a container made for a test lacks one; its properties are left out.
  Log::info(QStringLiteral("Analytics: no %1 registered, its properties are left out").arg(key));
  return nullptr;
}

QString textForm(const QVariantMap& map) {
  return QString::fromUtf8(QJsonDocument(AnalyticsClient::jsonValue(map).toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace

QVariant AnalyticsValue::clientValue() const {
  // Visits whichever alternative is stored; the constexpr branches pick the conversion per type at
  // compile time.
  return std::visit(
      [](const auto& value) -> QVariant {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Error>) {
          return value.localizedDescription;
        } else if constexpr (std::is_same_v<T, QList<qint64>>) {
          // Repacks the integers one by one into a generic variant list, so 3 and 5 become a
          // QVariantList of two numbers; an empty list stays an empty list.
          QVariantList numbers;
          for (const qint64 number : value) numbers.push_back(number);
          return numbers;
        } else {
          return QVariant::fromValue(value);
        }
      },
      storage_);
}

// The base version drops the event; services with a client override it.
void AnalyticsService::track(ActionType /*action*/, const AnalyticsProperties& /*properties*/) {}

AnalyticsClient& AnalyticsService::instance() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static AnalyticsClient* const disabled = new AnalyticsClient(AnalyticsClient::Options{});
  return *disabled;
}

QString eventName(ActionType action) { return humanized(rawValue(action)); }

QString propertyKey(ActionProperty property) { return humanized(rawValue(property)); }

QVariantMap clientProperties(const AnalyticsProperties& properties) {
  QVariantMap map;
  for (const auto& [property, value] : properties) map.insert(propertyKey(property), value.clientValue());
  return map;
}

Analytics::SystemProbes Analytics::SystemProbes::live() {
  // The order must match the fields of SystemProbes. QGuiApplication::screens() needs a GUI
  // application, so with a plain core application, or none, the count is 0.
  return {
      [] { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? int(QGuiApplication::screens().size()) : 0; },
      [] { return CaptureAccess::microphoneAllowed(); },
      [] { return CaptureAccess::cameraAllowed(); },
  };
}

Analytics::Configuration Analytics::Configuration::fromEnvironment() {
  Configuration configuration;
  configuration.client.token = EnvironmentHelper::analyticsToken();
  configuration.client.endpoint = QUrl(EnvironmentHelper::analyticsUrl());
  configuration.client.flushInterval = std::chrono::seconds(60);
  configuration.internalMailDomains = EnvironmentHelper::internalMailDomains();
  return configuration;
}

// Both resolveIfBuilt members may be null. settings_ and inputSettings_ are used without a check,
// so the container has to provide them.
Analytics::Analytics(Container& container, Configuration configuration, SystemProbes probes)
    : userAccountStore_(resolveIfBuilt<UserAccountStoreService>(container, service_keys::userAccountStoreService)),
      settings_(service_keys::settingsService, container),
      hotKeySettings_(resolveIfBuilt<HotKeySettingsService>(container, service_keys::hotkeySettingsService)),
      inputSettings_(service_keys::inputSettingsService, container),
      configuration_(std::move(configuration)),
      probes_(std::move(probes)) {}

Analytics::~Analytics() = default;

AnalyticsClient& Analytics::instance() {
  // call_once makes simultaneous first calls from several threads build one client and wait for
  // it.
  std::call_once(instanceOnce_, [this] { instance_ = std::make_unique<AnalyticsClient>(configuration_.client); });
  return *instance_;
}

// An empty result means unknown, not false: with no store or no user, callers leave the property
// out.
std::optional<bool> Analytics::isInternal() const {
  if (!userAccountStore_) return std::nullopt;
  const std::optional<User> user = userAccountStore_->user();
  if (!user) return std::nullopt;
  return isInternalEmail(user->email, configuration_.internalMailDomains);
}

AnalyticsProperties Analytics::addAccountProperties(AnalyticsProperties properties) const {
  if (const std::optional<bool> internal = isInternal()) {
    // Overwrites an isInternal the caller passed in; with nobody signed in, the caller's value
    // stays.
    properties.insert_or_assign(ActionProperty::isInternal, *internal);
  }
  return properties;
}

void Analytics::track(ActionType action, const AnalyticsProperties& properties) {
  const QVariantMap sent = clientProperties(addAccountProperties(properties));
  const QString name = eventName(action);
  Log::debug(QStringLiteral("track %1, %2").arg(name, textForm(sent)));
  instance().track(name, sent);
}

AnalyticsProperties Analytics::superProperties() const {
  AnalyticsProperties properties;
  // A probe may be an empty std::function: the count is then 0 and the permissions below are
  // false.
  properties.insert_or_assign(ActionProperty::monitorCount, probes_.monitorCount ? probes_.monitorCount() : 0);
  properties.insert_or_assign(ActionProperty::firstSeen, settings_->firstSeen());
  // True as soon as an audio input is stored, whatever its value; whether access is granted is the
  // separate microphonePermission.
  properties.insert_or_assign(ActionProperty::microphoneEnabled,
                              inputSettings_->userDefaults()
                                  .stringForKey(rawValue(CaptureSettingKey::audioInput))
                                  .has_value());
  properties.insert_or_assign(ActionProperty::microphonePermission,
                              probes_.microphonePermission && probes_.microphonePermission());
  properties.insert_or_assign(ActionProperty::videoPermission, probes_.videoPermission && probes_.videoPermission());
  if (hotKeySettings_) {
    // With no shortcut stored the key is left out, not sent empty.
    if (const std::optional<KeyCombo> shortcut = hotKeySettings_->shortcut(ShortcutKey::selectShortcut)) {
      properties.insert_or_assign(ActionProperty::selectShortcut, shortcut->description());
    }
  }
  if (const std::optional<bool> internal = isInternal()) {
    properties.insert_or_assign(ActionProperty::isInternal, *internal);
  }
  return properties;
}

void Analytics::sendSuperProperties() {
  // Built once and used for both calls, so the profile and the super properties carry the same
  // values.
  const QVariantMap map = clientProperties(superProperties());
  AnalyticsClient& client = instance();
  client.setProfileProperties(map);
  client.registerSuperProperties(map);
  Log::debug(QStringLiteral("Super properties: %1").arg(textForm(map)));
}

}  // namespace kelvo
