// The tray icon for StatusNotifierItem hosts, against a stand-in watcher on
// the test desktop's session bus.
#include "platform/statusitem/status_notifier_item.h"
#include "platform/statusitem/system_tray_status_item.h"
#include "platform/statusitem/titled_icon.h"
#include "support/stalling_bus_relay.h"
#include "support/stand_in_status_notifier_watcher.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace kelvo {
namespace {

using test::StandInStatusNotifierWatcher;

// Until the watcher has the item's own StatusNotifierItem (Qt's tray icon
// registers one of its own where it sees a host).
bool waitForRegistration(const StandInStatusNotifierWatcher& watcher, const SystemTrayStatusItem& item) {
  return QTest::qWaitFor(
      [&] { return item.isStatusNotifierItem() && watcher.registeredItems().contains(item.statusNotifierService()); },
      5000);
}

TEST(StatusNotifierItemTest, RegistersWithTheHostAndServesTheIconAndTitle) {
  StandInStatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.isRunning());
  SystemTrayStatusItem item;
  item.setImage(statusBarButtonImage());
  item.setTitle(QStringLiteral("42%"));
  ASSERT_TRUE(waitForRegistration(watcher, item)) << "the item never registered";
  const QString service = item.statusNotifierService();

  // What a host reads: the pictures (one of them 16 pixels, the title on
  // its dark plate) and the tool tip with the title.
  const QVariant pixmapsValue = watcher.itemProperty(service, QStringLiteral("IconPixmap"));
  ASSERT_TRUE(pixmapsValue.canConvert<QDBusArgument>());
  StatusNotifierPixmaps pixmaps;
  pixmapsValue.value<QDBusArgument>() >> pixmaps;
  ASSERT_FALSE(pixmaps.isEmpty());
  bool sixteen = false;
  for (const StatusNotifierPixmap& pixmap : pixmaps) {
    ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    if (pixmap.width != 16) continue;
    sixteen = true;
    // ARGB in network byte order: mostly the dark plate under the title.
    QImage image(16, 16, QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const quint32*>(pixmap.bytes.constData());
    for (int i = 0; i < 16 * 16; ++i) image.setPixel(i % 16, i / 16, qFromBigEndian(pixels[i]));
    int dark = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb pixel = image.pixel(x, y);
        dark += qAlpha(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60 ? 1 : 0;
      }
    }
    EXPECT_GT(dark, 16 * 16 / 3);
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 255) << "rounded corners stay clear";
  }
  EXPECT_TRUE(sixteen);
  const QVariant toolTip = watcher.itemProperty(service, QStringLiteral("ToolTip"));
  ASSERT_TRUE(toolTip.canConvert<QDBusArgument>());
  StatusNotifierToolTip tip;
  toolTip.value<QDBusArgument>() >> tip;
  EXPECT_EQ(tip.title, QStringLiteral("42%"));
  EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("ItemIsMenu")).toBool(), false);

  // A host's click: the action runs, and the icon's place is the point.
  int clicks = 0;
  item.setAction([&] { ++clicks; });
  watcher.activate(service, 1700, 12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000));
  EXPECT_EQ(item.buttonGeometry(), QRect(1700, 12, 1, 1));
  // (0, 0) is what hosts send when they know no point: the last one told
  // stays the icon's place.
  watcher.activate(service, 0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == 2; }, 5000));
  EXPECT_EQ(item.buttonGeometry(), QRect(1700, 12, 1, 1));
}

// A watcher that no host has registered with shows no icon anywhere (a KDE
// daemon's watcher beside a plain XEmbed tray): the icon stays in the XEmbed
// tray until a host registers, and then moves to it.
TEST(StatusNotifierItemTest, AWatcherWithoutAHostLeavesTheIconInTheTrayUntilAHostRegisters) {
  StandInStatusNotifierWatcher watcher(QString(), QStringLiteral("kelvo-stand-in-watcher-no-host"),
                                       StandInStatusNotifierWatcher::Host::later);
  ASSERT_TRUE(watcher.isRunning());
  SystemTrayStatusItem item;
  item.setImage(statusBarButtonImage());
  ASSERT_TRUE(QTest::qWaitFor([&] { return item.isSystemTrayIcon(); }, 5000)) << "the icon is in no tray";
  EXPECT_FALSE(item.isStatusNotifierItem());
  EXPECT_TRUE(watcher.registeredItems().isEmpty()) << "registered with a watcher nobody shows";

  watcher.registerHost();
  ASSERT_TRUE(waitForRegistration(watcher, item)) << "the icon did not move to the host that registered";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !item.isSystemTrayIcon(); }, 5000)) << "and left the XEmbed tray";
}

// A bus that stops answering holds the program neither at the start nor at
// the end: the item is made at once and goes to the host when the bus
// answers again, and it goes without waiting for the bus (which would take
// the bus's 25 s default per call).
TEST(StatusNotifierItemTest, ABusThatStallsHoldsNeitherTheStartNorTheEnd) {
  StandInStatusNotifierWatcher watcher(QString(), QStringLiteral("kelvo-stand-in-watcher-stalled"));
  ASSERT_TRUE(watcher.isRunning());
  test::StallingBusRelay relay;
  ASSERT_TRUE(relay.isRunning());
  const QString connection = QStringLiteral("kelvo-stalling-bus");
  {
    QDBusConnection bus = QDBusConnection::connectToBus(relay.address(), connection);
    ASSERT_TRUE(bus.isConnected());
    relay.stall();
    auto item = std::make_unique<SystemTrayStatusItem>(bus);
    item->setImage(statusBarButtonImage());
    relay.resume();
    ASSERT_TRUE(waitForRegistration(watcher, *item)) << "the icon never reached the host once the bus answered";
    const QString service = item->statusNotifierService();

    relay.stall();
    QElapsedTimer ending;
    ending.start();
    item.reset();
    EXPECT_LT(ending.elapsed(), 10000) << "the end waited for the stalled bus";
    relay.resume();
    // Its name goes with it, so that hosts drop it.
    QDBusConnectionInterface* session = QDBusConnection::sessionBus().interface();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isServiceRegistered(service).value(); }, 5000));
  }
  QDBusConnection::disconnectFromBus(connection);
}

TEST(StatusNotifierItemTest, MovesToAHostThatAppearsLaterAndBackWhenItGoes) {
  SystemTrayStatusItem item;
  item.setImage(statusBarButtonImage());
  ASSERT_TRUE(QTest::qWaitFor([&] { return item.isSystemTrayIcon(); }, 5000)) << "no watcher: the system tray";
  EXPECT_FALSE(item.isStatusNotifierItem());

  auto watcher = std::make_unique<StandInStatusNotifierWatcher>();
  ASSERT_TRUE(watcher->isRunning());
  ASSERT_TRUE(waitForRegistration(*watcher, item)) << "the item did not move to the new host";

  watcher.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !item.isStatusNotifierItem(); }, 5000)) << "the host went away";

  // A restarted panel: a new watcher hears of the item again.
  StandInStatusNotifierWatcher again(QString(), QStringLiteral("kelvo-stand-in-watcher-again"));
  ASSERT_TRUE(again.isRunning());
  EXPECT_TRUE(waitForRegistration(again, item));
}

}  // namespace
}  // namespace kelvo
