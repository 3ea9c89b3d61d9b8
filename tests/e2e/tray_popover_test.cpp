// The whole program in a tray: kelvo docks its icon in trayer, opens its
// popover under it half a second after start (not as a login item), and a
// click on the icon toggles the popover.
//
// Each test runs on a desktop of its own (X server, trayer, session bus and
// keyring), so popovers of programs started by other tests cannot take the
// focus or the tray from it.
#include "app/app_delegate_service.h"
#include "platform/defaults/user_defaults.h"
#include "private_desktop.h"
#include "signed_in_kelvo.h"
#include "platform/statusitem/status_notifier_item.h"
#include "support/stand_in_status_notifier_watcher.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo {
namespace {

using test::PrivateDesktop;
using test::WindowInfo;

class TrayPopoverTest : public ::testing::Test {
 protected:
  // The tray and its popover on the bare X server, as kiosk sessions have
  // them, unless a test asks for a window manager.
  virtual PrivateDesktop::Kind desktopKind() const { return PrivateDesktop::bareServer; }

  void SetUp() override {
    QString error;
    ASSERT_TRUE(desktop.start(&error, desktopKind())) << error.toStdString();
  }

  void TearDown() override {
    EXPECT_TRUE(test::terminateCleanly(kelvo, QDir(desktop.homePath()).filePath(QStringLiteral("data/kelvo"))));
  }

  void startKelvo(const QStringList& arguments = {}, const QMap<QString, QString>& extraEnvironment = {}) {
    const QDir home(desktop.homePath());
    for (const char* sub : {"config", "data", "runtime", "cache"}) ASSERT_TRUE(home.mkpath(QString::fromUtf8(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    for (auto it = desktop.environment().begin(); it != desktop.environment().end(); ++it) {
      environment.insert(it.key(), it.value());
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it) environment.insert(it.key(), it.value());
    kelvo.setProcessEnvironment(environment);
    test::endWithThisProcess(kelvo);
    kelvo.start(QStringLiteral(KELVO_EXECUTABLE), arguments);
    ASSERT_TRUE(kelvo.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          log += QString::fromUtf8(kelvo.readAllStandardError());
          return log.contains(QLatin1String("The app has been launched"));
        },
        20000))
        << "Kelvo " << (kelvo.state() == QProcess::Running ? "runs" : "ended") << " on "
        << desktop.environment().value(QStringLiteral("DISPLAY")).toStdString() << ":\n"
        << log.toStdString();
  }

  // Kelvo's window docked in the tray now, if any.
  QString dockedIcon() const {
    const QStringList ours = desktop.windowsOf(kelvo.processId());
    for (const QString& window : desktop.trayIcons()) {
      if (ours.contains(window)) return window;
    }
    return {};
  }

  QString waitForTrayIcon() {
    QString icon;
    (void)QTest::qWaitFor(
        [&] {
          icon = dockedIcon();
          return !icon.isEmpty();
        },
        10000);
    return icon;
  }

  // Kelvo's viewable top-level window outside the tray: the popover.
  QString shownPopover() const {
    const QStringList docked = desktop.trayIcons();
    for (const QString& window : desktop.windowsOf(kelvo.processId())) {
      if (docked.contains(window)) continue;
      const WindowInfo info = desktop.info(window);
      if (info.viewable && info.geometry.width() > 100 && info.geometry.height() > 100) return window;
    }
    return {};
  }

  // trayer's panel, which holds the XEmbed tray.
  QRect trayerPanel() const {
    const QStringList windows =
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows) {
      const WindowInfo info = desktop.info(window);
      if (info.viewable) return info.geometry;
    }
    return {};
  }

  bool waitForPopover(bool shown, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return shownPopover().isEmpty() != shown; }, timeoutMs);
  }

  // Whether the program logs `text` within `timeoutMs`.
  bool waitForLog(const char* text, int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [&] {
          log += QString::fromUtf8(kelvo.readAllStandardError());
          return log.contains(QLatin1String(text));
        },
        timeoutMs);
  }

  // Logged when a start at login has made the hidden popover, a moment
  // after the start.
  static constexpr const char* popoverMade = "The popover is made for its first show";

  PrivateDesktop desktop;
  QProcess kelvo;
  QString log;
};

// The popover's place and looks under a window manager, which frames and
// places the windows it manages, and on the bare X server alike.
class TrayPopoverDesktopTest : public TrayPopoverTest, public ::testing::WithParamInterface<PrivateDesktop::Kind> {
 protected:
  PrivateDesktop::Kind desktopKind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Desktops, TrayPopoverDesktopTest,
                         ::testing::Values(PrivateDesktop::withWindowManager, PrivateDesktop::bareServer),
                         [](const auto& info) { return PrivateDesktop::nameOf(info.param); });

bool isOrange(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 80 && qGreen(pixel) < 160 && qBlue(pixel) < 90; }

TEST_P(TrayPopoverDesktopTest, DocksInTheTrayAndOpensThePopoverUnderTheIcon) {
  startKelvo();
  const QString icon = waitForTrayIcon();
  ASSERT_FALSE(icon.isEmpty()) << "no Kelvo icon in trayer";
  const QRect iconFrame = desktop.info(icon).geometry;

  ASSERT_TRUE(waitForPopover(true)) << "the popover did not open after start";
  const QRect popover = desktop.info(shownPopover()).geometry;
  const QRect screen(0, 0, 1920, 1080);  // the primary screen, where trayer sits
  EXPECT_TRUE(screen.contains(popover)) << "popover at " << popover.x() << "," << popover.y() << " "
                                        << popover.width() << "x" << popover.height();
  EXPECT_GE(popover.top(), iconFrame.bottom()) << "under the icon";
  EXPECT_LE(popover.top() - iconFrame.bottom(), 10) << "next to the icon";
  EXPECT_LE(popover.left(), iconFrame.center().x());
  EXPECT_GE(popover.right(), iconFrame.left());

  // What the desktop shows: the orange icon in the tray, the light popover
  // under it on the black root window.
  const QPoint insidePoint(popover.left() + 10, popover.top() + popover.height() / 3);
  const QImage shot = desktop.screenshotOnce([&](const QImage& image) { return qGray(image.pixel(insidePoint)) > 180; });
  ASSERT_FALSE(shot.isNull());
  int orange = 0;
  for (int y = iconFrame.top(); y <= iconFrame.bottom(); ++y) {
    for (int x = iconFrame.left(); x <= iconFrame.right(); ++x) orange += isOrange(shot.pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(orange, iconFrame.width() * iconFrame.height() / 3);
  const QRgb inside = shot.pixel(insidePoint);
  EXPECT_GT(qGray(inside), 180) << "the popover's light background";
  const QRgb outside = shot.pixel(popover.left() - 20 > 0 ? popover.left() - 20 : popover.right() + 20,
                                  popover.bottom() + 20);
  EXPECT_LT(qGray(outside), 40) << "the bare root window around it";
}

TEST_P(TrayPopoverDesktopTest, AClickOnTheIconTogglesThePopover) {
  startKelvo();
  const QString icon = waitForTrayIcon();
  ASSERT_FALSE(icon.isEmpty());
  ASSERT_TRUE(waitForPopover(true));
  const QPoint iconCentre = desktop.info(icon).geometry.center();

  desktop.click(iconCentre);
  EXPECT_TRUE(waitForPopover(false, 5000)) << "a click closes it";
  // A click this soon after the one that took the focus from the popover
  // belongs to that one; the next click is a user's next.
  QElapsedTimer closed;
  closed.start();
  (void)QTest::qWaitFor([&] { return closed.elapsed() > AppDelegateService::reopenGuard.count(); }, 5000);
  desktop.click(iconCentre);
  EXPECT_TRUE(waitForPopover(true, 5000)) << "the next click opens it again";
}

TEST_F(TrayPopoverTest, AsALoginItemItStartsInTheTrayWithThePopoverClosed) {
  startKelvo({QStringLiteral("--login-item")});
  const QString icon = waitForTrayIcon();
  ASSERT_FALSE(icon.isEmpty());
  EXPECT_FALSE(waitForPopover(true, 1500)) << "no popover at start";
  desktop.click(desktop.info(icon).geometry.center());
  EXPECT_TRUE(waitForPopover(true, 5000)) << "the icon opens it";
}

// Signed in and started at login with a capture in its folder: the popover
// and its list are made and drawn hidden a moment after the start, and the
// first click on the icon shows the list with the capture's thumbnail.
TEST_F(TrayPopoverTest, AsALoginItemTheFirstClickShowsTheCapturesWithTheirThumbnails) {
  const QDir home(desktop.homePath());
  ASSERT_TRUE(home.mkpath(QStringLiteral("Pictures/Kelvo")));
  QImage green(400, 300, QImage::Format_RGB32);
  green.fill(QColor(30, 200, 40));
  ASSERT_TRUE(green.save(home.filePath(QStringLiteral("Pictures/Kelvo/Screen Shot 2026-01-02 at 10.11.12.png"))));
  const QString defaultsFile = home.filePath(QStringLiteral("config/Kelvo/defaults.json"));
  {
    UserDefaults defaults(defaultsFile);
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }
  startKelvo({QStringLiteral("kelvo://setup?key=0123456789abcdef")});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !UserDefaults(defaultsFile).contains(QStringLiteral("signInPendingSince")); }, 15000))
      << "the key was not taken";
  ASSERT_TRUE(waitForLog("The API key is stored in the keychain")) << log.toStdString();
  ASSERT_TRUE(test::terminateCleanly(kelvo, home.filePath(QStringLiteral("data/kelvo"))));
  log.clear();
  startKelvo({QStringLiteral("--login-item")});
  const QString icon = waitForTrayIcon();
  ASSERT_FALSE(icon.isEmpty());
  ASSERT_TRUE(waitForLog(popoverMade)) << log.toStdString();
  ASSERT_TRUE(shownPopover().isEmpty()) << "no popover at start";
  desktop.click(desktop.info(icon).geometry.center());
  ASSERT_TRUE(waitForPopover(true, 5000)) << "the icon opens it";
  const QRect popover = desktop.info(shownPopover()).geometry;
  // The first cell's thumbnail, inside the popover's border.
  const int border = (popover.width() - 350) / 2;
  const QPoint thumbnail = popover.topLeft() + QPoint(border + 4 + 80, border + 120 + 4 + 78);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return test::showsColorNear(desktop.screenshot(), thumbnail, QColor(30, 200, 40)); }, 5000))
      << "the capture's thumbnail in the list";
}

// Qt Multimedia and the sound libraries under it are loaded at their first
// use (a camera, a microphone, the capture sound, the trimming editor), not
// by the start: they would hold up the icon.
TEST_F(TrayPopoverTest, ItDocksWithoutLoadingTheMediaLibraries) {
  startKelvo({QStringLiteral("--login-item")});
  ASSERT_FALSE(waitForTrayIcon().isEmpty());
  // The start's work after the icon, the last of which makes the hidden
  // popover.
  ASSERT_TRUE(waitForLog(popoverMade)) << log.toStdString();
  QFile maps(QStringLiteral("/proc/%1/maps").arg(kelvo.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QString loaded = QString::fromUtf8(maps.readAll());
  ASSERT_TRUE(loaded.contains(QLatin1String("libQt6Widgets"))) << "the maps of the program itself";
  for (const char* library : {"libQt6Multimedia", "libpulse", "libsndfile", "libkelvo_multimedia"}) {
    EXPECT_FALSE(loaded.contains(QLatin1String(library))) << library << " is loaded at start";
  }
}

TEST_F(TrayPopoverTest, ANewContentKeepsThePopoverUnderTheIcon) {
  {
    // The user has asked to sign in: the program takes the key that comes back.
    UserDefaults defaults(QDir(desktop.homePath()).filePath(QStringLiteral("config/Kelvo/defaults.json")));
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }
  startKelvo();
  const QString icon = waitForTrayIcon();
  ASSERT_FALSE(icon.isEmpty());
  const QRect iconFrame = desktop.info(icon).geometry;
  ASSERT_TRUE(waitForPopover(true)) << "the sign-in view under the icon";
  const QRect before = desktop.info(shownPopover()).geometry;

  // Signing in while it is open (a second start hands the link over)
  // switches its content to the list.
  QProcess second;
  second.setProcessEnvironment(kelvo.processEnvironment());
  second.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=0123456789abcdef")});
  ASSERT_TRUE(second.waitForFinished(10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        log += QString::fromUtf8(kelvo.readAllStandardError());
        return log.contains(QLatin1String("Authorization key received"));
      },
      10000));
  QRect after;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString shown = shownPopover();
        after = shown.isEmpty() ? QRect() : desktop.info(shown).geometry;
        return after.isValid() && after != before;
      },
      5000))
      << "the list did not replace the sign-in view";
  EXPECT_GE(after.top(), iconFrame.bottom()) << "under the icon";
  EXPECT_LE(after.top() - iconFrame.bottom(), 10) << "next to the icon, where it was: " << before.y() << " then "
                                                  << after.y();
  EXPECT_LE(after.left(), iconFrame.center().x());
  EXPECT_GE(after.right(), iconFrame.left());
}

// A panel whose tray is a StatusNotifierItem host: the icon registers with
// its watcher, and the host's click, which says where it was, opens the
// popover next to that point.
TEST_F(TrayPopoverTest, UnderAStatusNotifierHostAClickOpensThePopoverAtItsPoint) {
  test::StandInStatusNotifierWatcher watcher(desktop.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
  ASSERT_TRUE(watcher.isRunning());
  startKelvo({QStringLiteral("--login-item")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registeredItems().isEmpty(); }, 10000))
      << "the icon never registered with the host";
  ASSERT_TRUE(waitForLog("A StatusNotifierItem host is there; the icon goes to it")) << log.toStdString();
  ASSERT_TRUE(waitForLog(popoverMade)) << log.toStdString();
  EXPECT_TRUE(dockedIcon().isEmpty()) << "no second icon in the XEmbed tray";
  EXPECT_TRUE(shownPopover().isEmpty());

  const QPoint click(1700, 12);
  watcher.activate(watcher.registeredItems().first(), click.x(), click.y());
  ASSERT_TRUE(waitForPopover(true, 5000)) << "the host's click opened nothing";
  const QRect popover = desktop.info(shownPopover()).geometry;
  const QRect screen(0, 0, 1920, 1080);
  EXPECT_TRUE(screen.contains(popover)) << popover.x() << "," << popover.y();
  EXPECT_GT(popover.top(), click.y()) << "under the point, not over it";
  EXPECT_LE(popover.top() - click.y(), 30) << "next to the point";
  EXPECT_LE(std::abs(popover.center().x() - click.x()), 2) << "centred on the point";

  watcher.activate(watcher.registeredItems().first(), click.x(), click.y());
  EXPECT_TRUE(waitForPopover(false, 5000)) << "the next click closes it";
}

// Before the host has sent any click, the popover that the sign-in's
// hand-back opens stands by the tray that shows the icon, not where the
// pointer happens to be.
TEST_F(TrayPopoverTest, UnderAStatusNotifierHostThePopoverOpenedBeforeAnyClickStandsByTheTray) {
  {
    UserDefaults defaults(QDir(desktop.homePath()).filePath(QStringLiteral("config/Kelvo/defaults.json")));
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }
  test::StandInStatusNotifierWatcher watcher(desktop.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
  ASSERT_TRUE(watcher.isRunning());
  // The pointer far from the tray, where the user last left it.
  desktop.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("600")});
  startKelvo({QStringLiteral("--login-item")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registeredItems().isEmpty(); }, 10000))
      << "the icon never registered with the host";
  const QRect tray = trayerPanel();
  ASSERT_TRUE(tray.isValid()) << "no tray panel";

  QProcess second;
  second.setProcessEnvironment(kelvo.processEnvironment());
  second.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=0123456789abcdef")});
  ASSERT_TRUE(second.waitForFinished(10000));
  ASSERT_TRUE(waitForPopover(true)) << "the hand-back opened no popover";
  const QRect popover = desktop.info(shownPopover()).geometry;
  EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(popover)) << popover.x() << "," << popover.y();
  EXPECT_GE(popover.top(), tray.bottom()) << "under the tray, at " << popover.x() << "," << popover.y();
  EXPECT_LE(popover.top() - tray.bottom(), 10) << "next to the tray at " << tray.x() << "," << tray.y() << ", at "
                                               << popover.x() << "," << popover.y();
  EXPECT_LE(popover.left(), tray.center().x());
  EXPECT_GE(popover.right() + 1, tray.center().x());
}

// At a scale of 2 the host still gets the icon at the sizes it asks for, not
// twice as many pixels.
TEST_F(TrayPopoverTest, AtAScaleOfTwoTheHostGetsTheIconAtTheSizesItAsksFor) {
  test::StandInStatusNotifierWatcher watcher(desktop.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
  ASSERT_TRUE(watcher.isRunning());
  startKelvo({QStringLiteral("--login-item")}, {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registeredItems().isEmpty(); }, 10000))
      << "the icon never registered with the host";
  const QVariant value = watcher.itemProperty(watcher.registeredItems().first(), QStringLiteral("IconPixmap"));
  ASSERT_TRUE(value.canConvert<QDBusArgument>());
  StatusNotifierPixmaps pixmaps;
  value.value<QDBusArgument>() >> pixmaps;
  QStringList sizes;
  for (const StatusNotifierPixmap& pixmap : pixmaps) {
    EXPECT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    sizes.append(QStringLiteral("%1x%2").arg(pixmap.width).arg(pixmap.height));
  }
  EXPECT_EQ(sizes.join(u' ').toStdString(), "16x16 22x22 24x24 32x32 48x48");
}

TEST_F(TrayPopoverTest, AStatusNotifierHostStartedLaterGetsTheIcon) {
  startKelvo({QStringLiteral("--login-item")});
  ASSERT_FALSE(waitForTrayIcon().isEmpty()) << "first in the XEmbed tray";
  test::StandInStatusNotifierWatcher watcher(desktop.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
  ASSERT_TRUE(watcher.isRunning());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.registeredItems().isEmpty(); }, 10000))
      << "the icon did not move to the new host";
  EXPECT_TRUE(QTest::qWaitFor([&] { return dockedIcon().isEmpty(); }, 10000)) << "and left the XEmbed tray";
}

}  // namespace
}  // namespace kelvo
