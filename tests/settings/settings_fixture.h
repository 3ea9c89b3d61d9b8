/*
 * Puts the services the settings panes resolve into one container whose factories hand back the
 * objects held here, so a pane and the test body work on the same instances. GoogleTest makes a
 * new object of this class for each test, and with it a new temporary folder and defaults file, so
 * stored values do not leak from one test into the next. Derived classes add their own services to
 * the same container from their constructors, which run after this one.
 */
#pragma once

// A container with what the settings panes resolve: the real shortcut store
// over a defaults file of the test's own, a mock analytics service and a
// global hot-key service that counts its registrations.
#include "core/global_hot_keys_service.h"
#include "core/service_keys.h"
#include "hotkeys/hot_key_settings.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace kelvo::test {

// The tap handlers are dropped, so no hot key can fire an action through this class. Neither
// counter looks at the current state: registering twice in a row counts two.
class CountingGlobalHotKeys final : public GlobalHotKeysService {
 public:
  void setScreenCaptureHotKeyTapEvent(HotKeyAction) override {}
  void setWindowCaptureHotKeyTapEvent(HotKeyAction) override {}
  void setWindowRecordHotKeyTapEvent(HotKeyAction) override {}
  void setToggleMenuBarHotKeyTapEvent(HotKeyAction) override {}
  void setCapturePreviousAreaHotKeyTapEvent(HotKeyAction) override {}
  void setSelectScreenAreaTapEvent(HotKeyAction) override {}
  bool hotKeysEnabled() const override { return enabled; }
  void registerHotKeys() override {
    ++registrations;
    enabled = true;
  }
  void unregisterHotKeys() override {
    ++unregistrations;
    enabled = false;
  }

  bool enabled = true;
  int registrations = 0;
  int unregistrations = 0;
};

class SettingsFixture : public ::testing::Test {
 protected:
  SettingsFixture() {
    // The temporary folder is already there, since members are constructed before this body runs.
    defaults = std::make_unique<UserDefaults>(home.filePath(QStringLiteral("defaults.json")));
    store = std::make_shared<HotKeySettings>(*defaults);
    analytics = std::make_shared<::testing::NiceMock<MockAnalyticsService>>();
    hotKeys = std::make_shared<CountingGlobalHotKeys>();
    // The lambda reads the member when the container calls it, not at registration.
    container.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService, [this] { return store; });
    container.registerFactory<AnalyticsService>(service_keys::analyticsService, [this] { return analytics; });
    container.registerFactory<GlobalHotKeysService>(service_keys::globalHotKeysService, [this] { return hotKeys; });
  }

  EnglishTexts texts;
  // Declared before the defaults, so the folder outlives the object that works on a file in it.
  QTemporaryDir home;
  std::unique_ptr<UserDefaults> defaults;
  std::shared_ptr<HotKeySettings> store;
  std::shared_ptr<::testing::NiceMock<MockAnalyticsService>> analytics;
  std::shared_ptr<CountingGlobalHotKeys> hotKeys;
  Container container;
};

}  // namespace kelvo::test
