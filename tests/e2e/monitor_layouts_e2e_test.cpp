// The whole program on the monitor layouts and scales Linux users have:
//   - a drag that ends past the edge of the monitor it began on keeps the
//     frame and its windows on that monitor, and the saved picture holds
//     exactly the framed pixels (on desktops of the test's own whose second
//     monitor lies offset in y, or to the left of the main one);
//   - with QT_SCREEN_SCALE_FACTORS="1;2" or QT_SCALE_FACTOR=2 an area
//     capture on each monitor holds the native pixels of that area, and no
//     window of the session reaches past its monitor.
#include "e2e/private_desktop.h"
#include "e2e/signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kelvo {
namespace {

using test::xdotool;

// A picture whose every pixel differs from its neighbours: a shifted or
// rescaled copy of any part of it shows.
QImage noisyPattern(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      line[x] = qRgb((seed >> 24) & 0xff, (seed >> 16) & 0xff, ((x / 16 + y / 16) % 2) * 200 + 20);
    }
  }
  return image;
}

// How many pixels of two pictures of the same size differ; -1 when the
// sizes differ.
qint64 differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  qint64 count = 0;
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) count += (l[x] & 0xffffff) != (r[x] & 0xffffff);
  }
  return count;
}

QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files, QDir::Name);
}

QImage rootPicture(const QString& file) {
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
  return QImage(file);
}

// The mapped windows of the root with their place (X11 root pixels).
QList<QRect> mappedWindows() {
  QList<QRect> frames;
  for (const auto& [id, frame] : test::shownWindows()) frames.append(frame);
  return frames;
}

bool monitorsAre(const QString& listing, const QStringList& wanted) {
  for (const QString& monitor : wanted) {
    if (!listing.contains(monitor)) return false;
  }
  return true;
}

struct Layout {
  const char* name;
  // xrandr --pos of the 1920 x 1080 (primary) and the 1280 x 1024 output.
  QPoint main;
  QPoint second;
  // The drag, in root pixels: it starts on the main monitor and ends on the
  // other one.
  QPoint from;
  QPoint to;
  // What stays selected: the drag held at the main monitor's edge.
  QRect framed;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class MonitorLayoutE2ETest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "display", "import", "xrandr"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    if (desktop.environment().value(QStringLiteral("KELVO_TEST_DESKTOP_SCREENS")) != QLatin1String("2")) {
      GTEST_SKIP() << "the private desktop has one screen";
    }
    // This process, its helpers and the program all go to that desktop.
    for (auto it = desktop.environment().begin(); it != desktop.environment().end(); ++it) {
      qputenv(it.key().toUtf8().constData(), it.value().toUtf8());
      kelvo.extraEnvironment.append({it.key(), it.value()});
    }
    const Layout& layout = GetParam();
    const QStringList outputs = connectedOutputs();
    ASSERT_GE(outputs.size(), 2);
    const auto pos = [](QPoint at) { return QStringLiteral("%1x%2").arg(at.x()).arg(at.y()); };
    ASSERT_EQ(QProcess::execute(QStringLiteral("xrandr"),
                                {QStringLiteral("--output"), outputs[0], QStringLiteral("--pos"), pos(layout.main),
                                 QStringLiteral("--primary"), QStringLiteral("--output"), outputs[1],
                                 QStringLiteral("--pos"), pos(layout.second)}),
              0);
    const QStringList wanted = {QStringLiteral("1920/"), QStringLiteral("x1080/"),
                                QStringLiteral("+%1+%2").arg(layout.main.x()).arg(layout.main.y()),
                                QStringLiteral("+%1+%2").arg(layout.second.x()).arg(layout.second.y())};
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorsAre(listMonitors(), wanted); }, 5000))
        << listMonitors().toStdString();

    // The noisy picture across the boundary, under the whole drag.
    ASSERT_TRUE(folder.isValid());
    const QRect under = QRect(layout.from, layout.to).normalized().adjusted(-60, -60, 60, 60);
    const QString file = folder.filePath(QStringLiteral("noise.png"));
    ASSERT_TRUE(noisyPattern(under.size()).save(file));
    viewer.start(QStringLiteral("display"),
                 {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(under.x()).arg(under.y()),
                  QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eLayoutKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("screenshotQuality"), QStringLiteral("large"));
    }));
  }

  void TearDown() override {
    kelvo.stop();
    test::stopProgram(viewer);
  }

  static QString listMonitors() {
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    xrandr.waitForFinished(10000);
    return QString::fromUtf8(xrandr.readAllStandardOutput());
  }

  static QStringList connectedOutputs() {
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--query")});
    xrandr.waitForFinished(10000);
    QStringList outputs;
    for (const QString& line : QString::fromUtf8(xrandr.readAllStandardOutput()).split(u'\n')) {
      const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
      if (words.size() >= 2 && (words[1] == QLatin1String("connected") || words[1] == QLatin1String("disconnected"))) {
        outputs << words[0];
      }
    }
    return outputs;
  }

  test::PrivateDesktop desktop;
  QTemporaryDir folder;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_P(MonitorLayoutE2ETest, ADragPastTheMonitorsEdgeIsFramedAndCapturedOnTheMonitorItBeganOn) {
  const Layout& layout = GetParam();
  const QRect mainMonitor(layout.main, QSize(1920, 1080));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(layout.from.x()), QString::number(layout.from.y())}));
  QTest::qWait(800);  // the picture maps
  const QImage before = rootPicture(kelvo.path(QStringLiteral("before.png")));
  ASSERT_FALSE(before.isNull());

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  ASSERT_TRUE(kelvo.waitForLog("Showing custom selection overlay", 10000)) << kelvo.log().toStdString();
  QTest::qWait(300);
  ASSERT_TRUE(test::drag(layout.from, layout.to));
  ASSERT_TRUE(kelvo.waitForLog("Custom selection completed", 10000)) << kelvo.log().toStdString();

  // The frame (the annotation window over the selection) lies where the
  // drag was held: on the main monitor.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(layout.framed, 1); }, 10000))
      << "no window frames " << layout.framed.x() << "," << layout.framed.y() << " " << layout.framed.width() << "x"
      << layout.framed.height() << "\n"
      << kelvo.log().toStdString();
  QTest::qWait(600);
  EXPECT_TRUE(mainMonitor.contains(layout.framed));
  rootPicture(kelvo.path(QStringLiteral("session.png")));

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  const QString captures = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screenShots(captures).isEmpty(); }, 15000)) << kelvo.log().toStdString();
  QTest::qWait(300);
  const QImage saved(QDir(captures).filePath(screenShots(captures).first()));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(differingPixels(saved, before.copy(layout.framed)), 0)
      << "the saved picture is the framed one; saved " << saved.width() << "x" << saved.height();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorLayoutE2ETest,
    ::testing::Values(Layout{"SecondOffsetInY", {0, 0}, {1920, 56}, {1700, 400}, {2200, 800}, {1700, 400, 220, 400}},
                      Layout{"SecondToTheLeft", {1280, 0}, {0, 0}, {1500, 300}, {1000, 700}, {1280, 300, 220, 400}}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

struct Scale {
  const char* name;
  const char* variable;
  const char* value;
};

void PrintTo(const Scale& scale, std::ostream* os) { *os << scale.name; }

// The shared test desktop (1920 x 1080 and 1280 x 1024 to its right) with
// the program's screens scaled: the second one only, or both.
class ScaledMonitorE2ETest : public ::testing::TestWithParam<Scale> {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "display", "import"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(folder.isValid());
    kelvo.extraEnvironment = {{QString::fromLatin1(GetParam().variable), QString::fromLatin1(GetParam().value)}};
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eScaledKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("screenshotQuality"), QStringLiteral("large"));
    }));
  }

  void TearDown() override {
    kelvo.stop();
    test::stopProgram(viewer);
  }

  test::SignedInKelvo kelvo;
  QTemporaryDir folder;
  QProcess viewer;
};

TEST_P(ScaledMonitorE2ETest, AnAreaOnEitherMonitorHoldsItsNativePixelsAndNoWindowLeavesItsMonitor) {
  const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const struct {
    const char* name;
    QRect area;
  } cases[] = {
      {"the main monitor", QRect(300, 200, 400, 300)},
      {"the second monitor", QRect(2100, 200, 400, 300)},
  };
  const QString captures = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  int taken = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::stopProgram(viewer);
    const QRect under = c.area.adjusted(-60, -60, 60, 60);
    const QString file = folder.filePath(QStringLiteral("noise.png"));
    ASSERT_TRUE(noisyPattern(under.size()).save(file));
    viewer.start(QStringLiteral("display"),
                 {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(under.x()).arg(under.y()),
                  QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(c.area.x()), QString::number(c.area.y())}));
    QTest::qWait(800);
    const QImage before = rootPicture(kelvo.path(QStringLiteral("before.png")));

    const int shown = static_cast<int>(kelvo.log().count(QStringLiteral("Showing custom selection overlay")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kelvo.log().count(QStringLiteral("Showing custom selection overlay")) > shown; }, 10000))
        << kelvo.log().toStdString();
    QTest::qWait(300);
    ASSERT_TRUE(test::drag(c.area.topLeft(), c.area.topLeft() + QPoint(c.area.width(), c.area.height())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(c.area, 1); }, 10000)) << kelvo.log().toStdString();
    QTest::qWait(600);
    for (const QRect& window : mappedWindows()) {
      const bool inside = std::any_of(monitors.begin(), monitors.end(),
                                      [&window](const QRect& monitor) { return monitor.contains(window); });
      // The tray panel and the pattern's viewer are not the program's, but
      // they too lie inside a monitor.
      EXPECT_TRUE(inside) << "a window at " << window.x() << "," << window.y() << " " << window.width() << "x"
                          << window.height() << " reaches past its monitor";
    }

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    ++taken;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShots(captures).size() == taken; }, 15000))
        << kelvo.log().toStdString();
    QTest::qWait(300);
    const QImage saved(QDir(captures).filePath(screenShots(captures).last()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(differingPixels(saved, before.copy(c.area)), 0)
        << "saved " << saved.width() << "x" << saved.height() << ", framed " << c.area.width() << "x"
        << c.area.height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isShown(c.area, 1); }, 10000)) << "the copy ends the session";
    QTest::qWait(1100);  // file names carry the second
  }
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("Screen grab of"))) << kelvo.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledMonitorE2ETest,
                         ::testing::Values(Scale{"SecondMonitorAt2", "QT_SCREEN_SCALE_FACTORS", "1;2"},
                                           Scale{"BothAt2", "QT_SCALE_FACTOR", "2"}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo
