/*
 * Registers the cloud services in a fresh container and checks that each expected key has a
 * factory, that the settings carry the given links domain, and that Qt's network debug output
 * stays off afterwards.
 */
#include "cloud/services.h"
#include "core/api_service.h"
#include "core/service_configuration.h"
#include "core/service_keys.h"
#include "platform/container/container.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(CloudServicesTest, KeysAreRegisteredAndNetworkDebugOutputStaysOff) {
  Container container;
  registerCloudServices(container, {QStringLiteral("https://api.test"), QStringLiteral("links.test")});
  for (const QString& key : {service_keys::apiService, service_keys::apiSettingsService,
                             service_keys::profileUpdateService, service_keys::userAccountStoreService,
                             service_keys::shareStatesService, service_keys::shareService}) {
    EXPECT_TRUE(container.hasFactory(key)) << key.toStdString();
  }
  const auto settings = container.resolve<APISettingsService>(service_keys::apiSettingsService);
  EXPECT_EQ(settings->domain(), QStringLiteral("links.test"));
  // Pointer equality: a second resolve of this key must hand back the same instance, not an equal
  // one.
  EXPECT_EQ(settings, container.resolve<APISettingsService>(service_keys::apiSettingsService));

  // Even when the rules ask for it, Qt's network debug output (which may
  // show request headers) stays off; other categories follow the rules.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.network.*.debug=true\nkelvo.test.debug=true"));
  QLoggingCategory network("qt.network.access");
  QLoggingCategory other("kelvo.test");
  // The second category is the control: it shows that the rules did take effect, so the first one
  // is off for another reason.
  EXPECT_FALSE(network.isDebugEnabled());
  EXPECT_TRUE(other.isDebugEnabled());
  // Filter rules apply to the whole process, so the ones set above must not outlive this test.
  QLoggingCategory::setFilterRules(QString());
}

}  // namespace
}  // namespace kelvo
