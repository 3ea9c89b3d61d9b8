/*
 * Checks how the program's services are registered and what happens when they or the configuration
 * are missing. The tests fill a fresh container through registerServices with test addresses and
 * resolve from it by the keys in service_keys, so no state passes from one test to the next.
 * Misuse is expected to end the process with a message, and is therefore checked with death tests.
 * The last test is separate and covers the texts of AVError codes.
 */
#include "app/auto_login.h"
#include "app/dock_manager.h"
#include "app/service_catalogue.h"
#include "core/alerts_presenter.h"
#include "core/screencast_scene.h"
#include "core/service_keys.h"
#include "platform/container/container.h"

#include <gtest/gtest.h>

#include <QSet>

namespace kelvo {
namespace {

TEST(ServiceCatalogueTest, EveryKeyIsKnownOnce) {
  const QStringList keys = service_keys::all();
  // The size is fixed here, so adding or removing a key must change this number too. The set drops
  // duplicates, so it is as large as the list only if no key occurs twice.
  EXPECT_EQ(keys.size(), 56);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
  EXPECT_TRUE(keys.contains(QStringLiteral("menuItemWithShortcutHelper")));
  EXPECT_TRUE(keys.contains(QStringLiteral("hotkeySettingsService")));
}

TEST(ServiceCatalogueTest, BuiltServicesResolveAsSingletons) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  auto dock = container.resolve<DockService>(service_keys::dockService);
  EXPECT_EQ(dock, container.resolve<DockService>(service_keys::dockService));
  EXPECT_NE(container.resolve<AutoLoginService>(service_keys::autoLoginService), nullptr);
  EXPECT_NE(container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService), nullptr);
  auto screencastScene = container.resolve<ScreencastScene>(service_keys::screencastScene);
  EXPECT_NE(screencastScene, nullptr);
  EXPECT_EQ(screencastScene->recorderState(), std::nullopt);
  // This asks only whether a factory is registered and does not make the service.
  EXPECT_TRUE(container.hasFactory(service_keys::ocrCacheService));
}

using ServiceCatalogueDeathTest = ::testing::Test;

TEST_F(ServiceCatalogueDeathTest, UnbuiltKeysAndBlankConfigurationStopTheProgram) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  // The test takes the first key that has no factory instead of naming one, and the break limits
  // it to a single death check. The key itself must appear in the message on the error output.
  for (const QString& key : service_keys::all()) {
    if (!container.hasFactory(key)) {
      EXPECT_DEATH(container.resolve<DockService>(key), key.toStdString());
      break;
    }
  }
  // Spaces, a line break and a tab count as blank just as the null string below does; a value with
  // text comes back unchanged.
  EXPECT_DEATH(requireConfiguredValue(QStringLiteral(" \n\t"), QStringLiteral("Use real baseURL in the app")),
               "Use real baseURL in the app");
  EXPECT_DEATH(requireConfiguredValue(QString(), QStringLiteral("Use real domain in the app")),
               "Use real domain in the app");
  EXPECT_EQ(requireConfiguredValue(QStringLiteral("links.test"), QStringLiteral("x")), QStringLiteral("links.test"));
}

// The codes -11859 and -11799 lie one step outside the known -11858 and -11800, and -11802 lies
// between known codes. All three must keep their own description, so a match by range would fail
// here.
TEST(AVErrorTest, KnownCodesHaveTextsOthersKeepTheirDescription) {
  struct Case {
    int code;
    const char* expected;
  } cases[] = {
      {-11858, "Video compositor failed"}, {-11800, "Unknown"},
      {-11807, "Disk full"},                {-11805, "Nothing has been recorded. Please try again"},
      {-11847, "own description"},         {-11802, "own description"},
      {-11859, "own description"},         {-11799, "own description"},
      {0, "own description"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ((AVError{testCase.code, QStringLiteral("own description")}.readableMessage()),
              QString::fromUtf8(testCase.expected))
        << testCase.code;
  }
}

}  // namespace
}  // namespace kelvo
