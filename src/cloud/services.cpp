#include "cloud/services.h"

#include "cloud/api_manager.h"
#include "cloud/integration_actions.h"
#include "cloud/profile_updater.h"
#include "cloud/public_link.h"
#include "cloud/share_manager.h"
#include "cloud/share_states_manager.h"
#include "cloud/user_account_store.h"
#include "core/service_configuration.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"

#include <QLoggingCategory>

namespace kelvo {
namespace {

// Qt's network debug output may show request headers, and with them the
// API key: it stays off whatever logging rules are set.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void networkDebugOff(QLoggingCategory* category) {
  if (previousFilter) previousFilter(category);
  if (qstrncmp(category->categoryName(), "qt.network", 10) == 0) category->setEnabled(QtDebugMsg, false);
}

}  // namespace

void registerCloudServices(Container& container, const ServiceConfiguration& configuration) {
  using namespace service_keys;
  static const bool filterInstalled = [] {
    previousFilter = QLoggingCategory::installFilter(&networkDebugOff);
    return true;
  }();
  (void)filterInstalled;

  // The account (its API key in the keychain, its e-mail in the defaults).
  container.registerFactory<UserAccountStoreService>(userAccountStoreService,
                                                     [] { return std::make_shared<UserAccountStore>(); });
  container.registerFactory<APIService>(apiService, [&container, baseURL = configuration.apiBaseUrl,
                                                    timeout = configuration.apiExchangeTimeoutMs] {
    return std::make_shared<APIManager>(container.resolve<UserAccountStoreService>(userAccountStoreService), baseURL,
                                        timeout);
  });
  container.registerFactory<APISettingsService>(
      apiSettingsService, [domain = configuration.linkDomain] { return std::make_shared<APISettings>(domain); });
  container.registerFactory<ProfileUpdateService>(profileUpdateService, [&container] {
    return std::make_shared<ProfileUpdater>(container.resolve<UserAccountStoreService>(userAccountStoreService),
                                            container);
  });
  // Public links, computed before any upload.
  container.registerFactory<ShareURLHelperService>(shareURLHelperService,
                                                   [&container] { return std::make_shared<ShareURLHelper>(container); });
  // The integration actions and their icon cache.
  container.registerFactory<PelligActionsService>(pelligActionService, [&container, host = configuration.apiBaseUrl] {
    return std::make_shared<PelligActionsManager>(container.resolve<UserAccountStoreService>(userAccountStoreService),
                                                  ImageCache(), PelligActionsManager::builtInActions(host));
  });

  // Sharing: the share states (loaded from their file at once) and the
  // share manager.
  container.registerFactory<ShareStatesService>(
      shareStatesService, [&container] { return std::make_shared<ShareStatesManager>(container); });
  container.registerFactory<ShareService>(shareService,
                                          [&container] { return std::make_shared<ShareManager>(container); });
}

}  // namespace kelvo
