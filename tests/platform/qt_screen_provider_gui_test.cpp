/*
 * Compares the provider's screens, coordinates and mouse position with what Qt and the X server
 * report. Global coordinates have their origin at the primary screen's lower-left corner with y
 * going up, while X11 pixels count down from the top, so the tests convert in both directions.
 * Windows and the cursor are really moved on the running desktop, and the tests wait for that to
 * take effect before they compare.
 */
#include "platform/screen/qt_screen_provider.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

// Where the X server itself has the window: xwininfo's absolute position and
// size. Empty when xwininfo is not there.
QRect serverGeometry(const QWidget& window) {
  if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) return {};
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
  if (!xwininfo.waitForFinished(10000) || xwininfo.exitCode() != 0) return {};
  const QString output = QString::fromUtf8(xwininfo.readAllStandardOutput());
  const auto value = [&output](const char* label) {
    // Takes the signed number after a label, as a position left of or above the origin is
    // negative; a label that is not found gives 0.
    const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QString::fromLatin1(label)));
    return pattern.match(output).captured(1).toInt();
  };
  return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
}

// Matches by name, since the provider's screen ids are Qt's screen names; null when no screen has
// it.
QScreen* qtScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

TEST(QtScreenProviderTest, ReportsTheScreensOfTheXServer) {
  const QtScreenProvider provider;
  const QList<Screen> screens = provider.screens();
  ASSERT_EQ(screens.size(), QGuiApplication::screens().size());
  ASSERT_FALSE(screens.isEmpty());

  EXPECT_EQ(screens[0].id, QGuiApplication::primaryScreen()->name()) << "the primary screen comes first";
  EXPECT_EQ(screens[0].frame.topLeft(), QPointF(0, 0));
  const ScreenCoordinates coordinates = provider.coordinates();
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.id.toStdString());
    const QScreen* qt = qtScreenNamed(screen.id);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(coordinates.globalToX11Pixels(screen.frame), qt->geometry());
    EXPECT_EQ(screen.backingScaleFactor, qt->devicePixelRatio());
    // A device pixel ratio of 2 gives 144 by 144.
    EXPECT_EQ(screen.resolution, QSizeF(72, 72) * qt->devicePixelRatio());
  }

  // The two-monitor test desktop: 1920x1080 primary, 1280x1024 on its right.
  if (qEnvironmentVariableIntValue("KELVO_TEST_DESKTOP_SCREENS") == 2) {
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
    // Both monitors start at X11 row 0, so the shorter one ends 1080 - 1024 = 56 above the
    // primary's bottom edge.
    EXPECT_EQ(screens[1].frame, QRectF(1920, 56, 1280, 1024));
    EXPECT_EQ(coordinates.originInX11(), QPointF(0, 1080));
  }
}

TEST(QtScreenProviderTest, WindowsLandWhereTheConversionPutsThem) {
  const QtScreenProvider provider;
  const ScreenCoordinates coordinates = provider.coordinates();
  for (const Screen& screen : provider.screens()) {
    SCOPED_TRACE(screen.id.toStdString());
    // 300x200 points, 100 points in from the screen's lower-left corner.
    const QRectF wanted(screen.frame.x() + 100, screen.frame.y() + 100, 300, 200);

    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // On the second monitor of the test desktop wanted is (2020, 156, 300, 200): its top edge at
    // 356 gives X11 row 1080 - 356 = 724, and 724 + 200 leaves 100 of the 1024 rows below it.
    window->setGeometry(coordinates.globalToX11Pixels(wanted));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(coordinates.x11ToGlobal(QRectF(window->geometry())), wanted);
    // An empty rectangle means that xwininfo gave no answer; this check is then left out, and Qt's
    // own geometry still counts.
    if (const QRect server = serverGeometry(*window); !server.isNull()) {
      EXPECT_EQ(coordinates.x11ToGlobal(QRectF(server)), wanted) << "where the X server put it";
    }
    EXPECT_EQ(window->screen()->name(), screen.id);
    // Its lower-left corner sits 100 rows above the screen's bottom row.
    const QRect onScreen = window->geometry();
    const QRect screenGeometry = qtScreenNamed(screen.id)->geometry();
    EXPECT_EQ(screenGeometry.y() + screenGeometry.height() - (onScreen.y() + onScreen.height()), 100);
    EXPECT_EQ(onScreen.x() - screenGeometry.x(), 100);
  }
}

TEST(QtScreenProviderTest, MouseLocationInGlobalCoordinates) {
  const QtScreenProvider provider;
  for (const Screen& screen : provider.screens()) {
    SCOPED_TRACE(screen.id.toStdString());
    const QScreen* qt = qtScreenNamed(screen.id);
    ASSERT_NE(qt, nullptr);
    // The top-left pixel of the screen, then one 10 pixels in from its
    // bottom-right corner.
    const QPoint topLeft = qt->geometry().topLeft();
    QCursor::setPos(topLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == topLeft; }, 5000));
    // The top row maps to the frame's upper edge, y + height, so mouseInRect has to count that
    // edge as inside.
    EXPECT_EQ(provider.mouseLocation(), QPointF(screen.frame.x(), screen.frame.y() + screen.frame.height()));
    EXPECT_TRUE(mouseInRect(provider.mouseLocation(), screen.frame));

    // QRect's bottomRight is the last pixel inside, x + width - 1, so 9 less gives x + width - 10.
    // On a 1920x1080 primary that is pixel (1910, 1070), global (1910, 10).
    const QPoint nearEnd = qt->geometry().bottomRight() - QPoint(9, 9);
    QCursor::setPos(nearEnd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == nearEnd; }, 5000));
    EXPECT_EQ(provider.mouseLocation(), QPointF(screen.frame.x() + screen.frame.width() - 10, screen.frame.y() + 10));
    EXPECT_TRUE(mouseInRect(provider.mouseLocation(), screen.frame));
  }
}

}  // namespace
}  // namespace kelvo
