#include "capture/capture_devices_manager.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/service_catalogue.h"
#include "core/service_keys.h"
#include "platform/container/container.h"

namespace kelvo {
namespace {

// The media system of the desktop the test runs on, through the registered
// service: whatever devices it has (the test desktop has no camera and no
// microphone), each once, with an id; the default request answers with one
// of them, or none when there are none.
TEST(CaptureDevicesSystemTest, TheRegisteredServiceAnswersWithTheMediaSystemsDevicesOnTheMainQueue) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  const auto service = container.resolve<CaptureDevicesService>(service_keys::captureDevicesService);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service, container.resolve<CaptureDevicesService>(service_keys::captureDevicesService));

  QTemporaryDir folder;
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
  InputSettings settings(defaults, systemConnectedCaptureDevices());

  for (const CaptureDeviceType type : {CaptureDeviceType::video, CaptureDeviceType::audio}) {
    const QString mediaType = CaptureDevicesService::mediaType(type);
    SCOPED_TRACE(mediaType.toStdString());
    std::optional<QList<CaptureDevice>> devices;
    service->fetchDevices(mediaType, [&](const QList<CaptureDevice>& listed) { devices = listed; });
    bool answered = false;
    std::optional<CaptureDevice> fallback;
    service->fetchDefaultDevice(mediaType, [&](const std::optional<CaptureDevice>& device) {
      answered = true;
      fallback = device;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.has_value() && answered; }, 10000));
    QSet<QString> ids;
    for (const CaptureDevice& device : *devices) {
      EXPECT_FALSE(device.uniqueID.isEmpty());
      EXPECT_EQ(device.type, type);
      ids.insert(device.uniqueID);
    }
    EXPECT_EQ(ids.size(), devices->size());
    if (fallback) {
      EXPECT_TRUE(ids.contains(fallback->uniqueID));
    } else {
      EXPECT_TRUE(devices->isEmpty());
    }

    // The input settings look a stored device up among the same devices.
    const CaptureSettingKey key =
        type == CaptureDeviceType::video ? CaptureSettingKey::videoInput : CaptureSettingKey::audioInput;
    settings.setDevice(QStringLiteral("no-such-device"), key);
    EXPECT_FALSE(settings.device(type).has_value());
    if (!devices->isEmpty()) {
      settings.setDevice(devices->first().uniqueID, key);
      ASSERT_TRUE(settings.device(type).has_value());
      EXPECT_EQ(settings.device(type)->uniqueID, devices->first().uniqueID);
    }
  }
}

}  // namespace
}  // namespace kelvo
