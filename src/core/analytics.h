#pragma once

#include "core/analytics_service.h"
#include "platform/analytics/analytics_client.h"
#include "platform/container/container.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

class HotKeySettingsService;
class InputSettingsService;
class SettingsService;
class UserAccountStoreService;

// The analytics service: events and super properties under readable names,
// through the product-analytics client.
class Analytics final : public AnalyticsService {
 public:
  // What the super properties read from the computer.
  struct SystemProbes {
    std::function<int()> monitorCount;
    std::function<bool()> microphonePermission;
    std::function<bool()> videoPermission;

    // The screens of the running application, and the capture devices this
    // user may open.
    static SystemProbes live();
  };

  struct Configuration {
    // The client's token and endpoint; it flushes every 60 seconds.
    AnalyticsClient::Options client;
    // The mail domains of the firm's own staff, compared without regard to
    // letter case.
    QStringList internalMailDomains;

    static Configuration fromEnvironment();
  };

  // Takes the user account store, the settings, the hot-key settings and
  // the input settings from `container` now. The account store and the
  // hot-key settings are optional while their subsystems are not part of the
  // build: without them no account is signed in and no shortcut is stored.
  explicit Analytics(Container& container = Container::shared(),
                     Configuration configuration = Configuration::fromEnvironment(),
                     SystemProbes probes = SystemProbes::live());
  ~Analytics() override;

  void track(ActionType action, const AnalyticsProperties& properties = {}) override;
  void sendSuperProperties() override;
  AnalyticsClient& instance() override;

  // The properties with isInternal added when an account is signed in.
  AnalyticsProperties addAccountProperties(AnalyticsProperties properties) const;
  // The super-property map as it would be registered now.
  AnalyticsProperties superProperties() const;
  // Whether the signed-in account's mail domain is the firm's; none when
  // nobody is signed in.
  std::optional<bool> isInternal() const;

 private:
  std::shared_ptr<UserAccountStoreService> userAccountStore_;
  Injected<SettingsService> settings_;
  std::shared_ptr<HotKeySettingsService> hotKeySettings_;
  Injected<InputSettingsService> inputSettings_;
  Configuration configuration_;
  SystemProbes probes_;
  std::once_flag instanceOnce_;
  std::unique_ptr<AnalyticsClient> instance_;
};

}  // namespace kelvo
