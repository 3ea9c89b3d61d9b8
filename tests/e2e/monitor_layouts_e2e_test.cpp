// The whole program on the monitor layouts and scales Linux users have:
//   - a drag that ends past the edge of the monitor it began on keeps the
//     frame and its windows on that monitor, and the saved picture holds
//     exactly the framed pixels (on desktops of the test's own whose second
//     monitor lies offset in y, or to the left of the main one);
//   - with QT_SCREEN_SCALE_FACTORS="1;2" or QT_SCALE_FACTOR=2 an area
//     capture on each monitor holds the native pixels of that area, and no
//     window of the session reaches past its monitor;
//   - monitors moved with xrandr while the program runs (side by side,
//     stacked, and back): an area capture on each monitor still holds
//     exactly the pixels framed;
//   - on every layout and scale the session's windows lie inside the
//     selection's monitor and are drawn, none of them a black shape;
//   - the capture toolbar's tooltips show on hover, though it never had the
//     focus.
#include "e2e/private_desktop.h"
#include "e2e/signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/shape.h>

#include <memory>
#include <tuple>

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

// The window's parent, or none when the server cannot tell.
xcb_window_t parentOf(xcb_window_t window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return XCB_WINDOW_NONE;
  auto tree = xcbReply(xcb_query_tree_reply(x11->connection(), xcb_query_tree(x11->connection(), window), nullptr));
  return tree ? tree->parent : XCB_WINDOW_NONE;
}

// The mapped windows of the program's process as they stand on the screen
// (root pixels): among the root's mapped children, its own top-level
// windows, or the frames a window manager put right around them. Not the
// panel of another program that holds one of them (the tray icon).
QList<QRect> windowsOfProgram(qint64 pid) {
  QProcess search;
  search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
  search.waitForFinished(10000);
  const xcb_window_t root = X11Connection::shared() ? X11Connection::shared()->root() : XCB_WINDOW_NONE;
  QSet<quint32> ids;
  for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    const xcb_window_t window = line.trimmed().toUInt();
    const xcb_window_t parent = parentOf(window);
    if (parent == root) ids.insert(window);
    else if (parent != XCB_WINDOW_NONE && parentOf(parent) == root) ids.insert(parent);
  }
  QList<QRect> frames;
  for (const auto& [id, frame] : test::shownWindows()) {
    if (ids.contains(id)) frames.append(frame);
  }
  return frames;
}

bool monitorsAre(const QString& listing, const QStringList& wanted) {
  for (const QString& monitor : wanted) {
    if (!listing.contains(monitor)) return false;
  }
  return true;
}

QString listMonitors() {
  QProcess xrandr;
  xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
  xrandr.waitForFinished(10000);
  return QString::fromUtf8(xrandr.readAllStandardOutput());
}

QStringList connectedOutputs() {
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

// Places the 1920 x 1080 primary output at `main` and the 1280 x 1024 one at
// `second` (root pixels); true once the server lists them there.
::testing::AssertionResult placeMonitors(QPoint main, QPoint second) {
  const QStringList outputs = connectedOutputs();
  if (outputs.size() < 2) return ::testing::AssertionFailure() << "fewer than two outputs";
  const auto pos = [](QPoint at) { return QStringLiteral("%1x%2").arg(at.x()).arg(at.y()); };
  if (QProcess::execute(QStringLiteral("xrandr"),
                        {QStringLiteral("--output"), outputs[0], QStringLiteral("--pos"), pos(main),
                         QStringLiteral("--primary"), QStringLiteral("--output"), outputs[1], QStringLiteral("--pos"),
                         pos(second)}) != 0) {
    return ::testing::AssertionFailure() << "xrandr refused the layout";
  }
  const QStringList wanted = {QStringLiteral("1920/"), QStringLiteral("x1080/"),
                              QStringLiteral("+%1+%2").arg(main.x()).arg(main.y()),
                              QStringLiteral("+%1+%2").arg(second.x()).arg(second.y())};
  if (!QTest::qWaitFor([&] { return monitorsAre(listMonitors(), wanted); }, 5000)) {
    return ::testing::AssertionFailure() << "the monitors are not where they were put:\n"
                                         << listMonitors().toStdString();
  }
  return ::testing::AssertionSuccess();
}

// The test desktop's own layout: the second monitor to the right of the
// main one.
::testing::AssertionResult restoreMonitors() { return placeMonitors({0, 0}, {1920, 0}); }

QString describe(const QRect& r) {
  return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Where ImageMagick's display shows the picture `file` of `size` (root
// pixels); invalid while no such window is mapped. The viewer names its
// window after the file.
QRect shownPicture(const QString& file, QSize size) {
  for (const QString& id : test::windowsNamed(QStringLiteral("ImageMagick: ") + QFileInfo(file).fileName())) {
    const QRect place = test::rootGeometry(id);
    if (place.size() == size) return place;
  }
  return {};
}

// The whole screen (kept in `shot`) once the viewer shows the picture
// `noise`, written to `file`, where its window stands, at least within
// `area` (root pixels); null when it does not within 10 s.
QImage rootPictureShowing(const QString& file, const QImage& noise, const QRect& area, const QString& shot) {
  QRect picture;
  if (!QTest::qWaitFor([&] { return (picture = shownPicture(file, noise.size())).isValid(); }, 10000)) return {};
  QImage screen;
  const bool shown = QTest::qWaitFor(
      [&] {
        screen = rootPicture(shot);
        const QRect visible = picture.intersected(area).intersected(screen.rect());
        return !visible.isEmpty() &&
               differingPixels(screen.copy(visible), noise.copy(visible.translated(-picture.topLeft()))) == 0;
      },
      10000);
  return shown ? screen : QImage();
}

// Whether the session's overlay at `area` (root pixels, give or take one)
// takes its keys with the keyboard's focus within 10 s: logged once more
// than `taken` times.
bool overlayTakesKeys(test::SignedInKelvo& kelvo, qsizetype taken, const QRect& area) {
  const auto near = [&](const QRect& window) {
    return std::abs(window.left() - area.left()) <= 1 && std::abs(window.top() - area.top()) <= 1 &&
           std::abs(window.right() - area.right()) <= 1 && std::abs(window.bottom() - area.bottom()) <= 1;
  };
  return QTest::qWaitFor([&] { return kelvo.log().count(test::SignedInKelvo::overlayTakesKeys) > taken; }, 10000) &&
         QTest::qWaitFor([&] { return near(test::rootGeometry(test::focusedWindow())); }, 10000);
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
    ASSERT_TRUE(placeMonitors(layout.main, layout.second));

    // The noisy picture across the boundary, under the whole drag.
    ASSERT_TRUE(folder.isValid());
    const QRect under = QRect(layout.from, layout.to).normalized().adjusted(-60, -60, 60, 60);
    noiseFile = folder.filePath(QStringLiteral("noise.png"));
    noise = noisyPattern(under.size());
    ASSERT_TRUE(noise.save(noiseFile));
    viewer.start(QStringLiteral("display"),
                 {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(under.x()).arg(under.y()),
                  QStringLiteral("-borderwidth"), QStringLiteral("0"), noiseFile});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eLayoutKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("screenshotQuality"), QStringLiteral("large"));
    }));
  }

  void TearDown() override {
    kelvo.stop();
    test::stopProgram(viewer);
  }

  test::PrivateDesktop desktop;
  QTemporaryDir folder;
  QString noiseFile;
  QImage noise;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_P(MonitorLayoutE2ETest, ADragPastTheMonitorsEdgeIsFramedAndCapturedOnTheMonitorItBeganOn) {
  const Layout& layout = GetParam();
  const QRect mainMonitor(layout.main, QSize(1920, 1080));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(layout.from.x()), QString::number(layout.from.y())}));
  // The session opens on the monitor that holds the pointer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::pointerPosition() == layout.from; }, 10000));
  const QImage before = rootPictureShowing(noiseFile, noise, QRect(layout.from, layout.to).normalized(), kelvo.path(QStringLiteral("before.png")));
  ASSERT_FALSE(before.isNull()) << "the picture shows";

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  ASSERT_TRUE(kelvo.waitForLog("Showing custom selection overlay", 10000)) << kelvo.log().toStdString();
  // The overlay takes the pointer once it is ready for the drag.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerHeldByAnother(); }, 10000));
  const qsizetype keysTaken = kelvo.log().count(test::SignedInKelvo::overlayTakesKeys);
  ASSERT_TRUE(test::drag(layout.from, layout.to));
  ASSERT_TRUE(kelvo.waitForLog("Custom selection completed", 10000)) << kelvo.log().toStdString();

  // The frame (the annotation window over the selection) lies where the
  // drag was held: on the main monitor.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(layout.framed, 1); }, 10000))
      << "no window frames " << layout.framed.x() << "," << layout.framed.y() << " " << layout.framed.width() << "x"
      << layout.framed.height() << "\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(mainMonitor.contains(layout.framed));
  // Ctrl+C goes to the overlay once it takes its keys.
  ASSERT_TRUE(overlayTakesKeys(kelvo, keysTaken, layout.framed)) << kelvo.logTail();
  rootPicture(kelvo.path(QStringLiteral("session.png")));

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  const QString captures = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screenShots(captures).isEmpty(); }, 15000)) << kelvo.log().toStdString();
  // Written whole under its final name.
  const QImage saved(QDir(captures).filePath(screenShots(captures).first()));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(differingPixels(saved, before.copy(layout.framed)), 0)
      << "the saved picture is the framed one; saved " << saved.width() << "x" << saved.height();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorLayoutE2ETest,
    // Low on the screen, out of the way of the popover the sign-in opens
    // under the tray icon at the top right.
    ::testing::Values(Layout{"SecondOffsetInY", {0, 0}, {1920, 56}, {1700, 600}, {2200, 1000}, {1700, 600, 220, 400}},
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
  // When the last picture was seen written: file names carry the second.
  qint64 lastWritten = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::stopProgram(viewer);
    const QRect under = c.area.adjusted(-60, -60, 60, 60);
    const QString file = folder.filePath(QStringLiteral("noise.png"));
    const QImage noise = noisyPattern(under.size());
    ASSERT_TRUE(noise.save(file));
    viewer.start(QStringLiteral("display"),
                 {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(under.x()).arg(under.y()),
                  QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(c.area.x()), QString::number(c.area.y())}));
    // The session opens on the monitor that holds the pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::pointerPosition() == c.area.topLeft(); }, 10000));
    const QImage before = rootPictureShowing(file, noise, c.area, kelvo.path(QStringLiteral("before.png")));
    ASSERT_FALSE(before.isNull()) << "the picture shows";

    const int shown = static_cast<int>(kelvo.log().count(QStringLiteral("Showing custom selection overlay")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kelvo.log().count(QStringLiteral("Showing custom selection overlay")) > shown; }, 10000))
        << kelvo.log().toStdString();
    // The overlay takes the pointer once it is ready for the drag.
    ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerHeldByAnother(); }, 10000));
    const qsizetype keysTaken = kelvo.log().count(test::SignedInKelvo::overlayTakesKeys);
    ASSERT_TRUE(test::drag(c.area.topLeft(), c.area.topLeft() + QPoint(c.area.width(), c.area.height())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(c.area, 1); }, 10000)) << kelvo.log().toStdString();
    // The session's tools are up: the toolbar under the selection, and the
    // overlay taking its keys (Ctrl+C below).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QList<QRect> windows = windowsOfProgram(kelvo.program().processId());
          return std::any_of(windows.begin(), windows.end(), [&](const QRect& window) {
            return window.top() > c.area.bottom() && window.height() < 400;
          });
        },
        10000))
        << "no toolbar under the selection; the program shows" << [&] {
             std::string shown;
             for (const QRect& window : windowsOfProgram(kelvo.program().processId())) shown += " " + describe(window).toStdString();
             return shown;
           }();
    ASSERT_TRUE(overlayTakesKeys(kelvo, keysTaken, c.area)) << kelvo.logTail();
    for (const QRect& window : windowsOfProgram(kelvo.program().processId())) {
      const bool inside = std::any_of(monitors.begin(), monitors.end(),
                                      [&window](const QRect& monitor) { return monitor.contains(window); });
      EXPECT_TRUE(inside) << "a window at " << window.x() << "," << window.y() << " " << window.width() << "x"
                          << window.height() << " reaches past its monitor";
    }

    // Each capture in a second of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > lastWritten; }, 2000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    ++taken;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShots(captures).size() == taken; }, 15000))
        << kelvo.log().toStdString();
    lastWritten = QDateTime::currentSecsSinceEpoch();
    // Written whole under its final name.
    const QImage saved(QDir(captures).filePath(screenShots(captures).last()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(differingPixels(saved, before.copy(c.area)), 0)
        << "saved " << saved.width() << "x" << saved.height() << ", framed " << c.area.width() << "x"
        << c.area.height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isShown(c.area, 1); }, 10000)) << "the copy ends the session";
  }
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("Screen grab of"))) << kelvo.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledMonitorE2ETest,
                         ::testing::Values(Scale{"SecondMonitorAt2", "QT_SCREEN_SCALE_FACTORS", "1;2"},
                                           Scale{"BothAt2", "QT_SCALE_FACTOR", "2"}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });


// The mapped windows of the program's process with their ids.
std::vector<std::pair<xcb_window_t, QRect>> windowIdsOfProgram(qint64 pid) {
  QProcess search;
  search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
  search.waitForFinished(10000);
  QSet<quint32> ids;
  for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    ids.insert(line.trimmed().toUInt());
  }
  std::vector<std::pair<xcb_window_t, QRect>> windows;
  for (const auto& [id, frame] : test::shownWindows()) {
    if (ids.contains(id)) windows.emplace_back(id, frame);
  }
  return windows;
}

// What a window's shape leaves of it, in the window's own pixels; none for
// a window without a shape.
std::optional<QRect> shapeBounds(xcb_window_t window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  auto extents =
      xcbReply(xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, window), nullptr));
  if (!extents || !extents->bounding_shaped) return std::nullopt;
  return QRect(extents->bounding_shape_extents_x, extents->bounding_shape_extents_y,
               extents->bounding_shape_extents_width, extents->bounding_shape_extents_height);
}

// The share of a window's place on the screen that is pure black: what
// shows of a window mapped before it was drawn, or of a clear part of it
// where no compositor runs. The background and the patterns under the tests
// hold no pure black.
double blackShare(const QImage& picture, const QRect& frame) {
  const QImage screen = picture.convertToFormat(QImage::Format_RGB32);
  const QRect visible = frame.intersected(screen.rect());
  if (visible.isEmpty()) return 0;
  qint64 black = 0;
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = visible.left(); x <= visible.right(); ++x) black += (line[x] & 0xffffff) == 0;
  }
  return double(black) / (double(visible.width()) * visible.height());
}

// The root window shows a plain colour while it lives (no pure black: see
// blackShare()), and black again after.
class RootColour {
 public:
  RootColour() { QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#336699")}); }
  ~RootColour() { QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("black")}); }
};

bool haveTools(std::initializer_list<const char*> tools, std::string* missing) {
  for (const char* tool : tools) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      *missing = tool;
      return false;
    }
  }
  return true;
}

// One area capture as a user makes it: the area hot key, a drag, Ctrl+C;
// the picture saved is compared with the screen before the hot key.
class AreaCaptures {
 public:
  explicit AreaCaptures(test::SignedInKelvo& kelvo, QTemporaryDir& folder) : kelvo_(kelvo), folder_(folder) {}
  ~AreaCaptures() { test::stopProgram(viewer_); }

  // Shows the noisy picture around `area`, frames `area` and copies it;
  // how many of the saved picture's pixels differ from the screen (-1: of
  // another size).
  qint64 capture(const QRect& area) {
    test::stopProgram(viewer_);
    const QRect under = area.adjusted(-60, -60, 60, 60);
    const QImage noise = noisyPattern(under.size());
    const QString file = folder_.filePath(QStringLiteral("noise.png"));
    if (!noise.save(file)) return -2;
    viewer_.start(QStringLiteral("display"),
                  {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(under.x()).arg(under.y()),
                   QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
    if (!viewer_.waitForStarted(10000)) return -3;
    xdotool({QStringLiteral("mousemove"), QString::number(area.x()), QString::number(area.y())});
    // A window manager frames the viewer: its picture stands inside the
    // frame, below a title bar, not at the place asked for.
    QRect picture;
    if (!QTest::qWaitFor([&] { return (picture = shownPicture(file, under.size())).isValid(); }, 10000) ||
        !picture.contains(area)) {
      ADD_FAILURE() << "the pattern is not around " << describe(area).toStdString() << " but at "
                    << describe(picture).toStdString();
      return -10;
    }
    // The picture is on the screen once its pixels are.
    QImage before;
    const QRect inside = area.translated(-picture.topLeft());
    if (!QTest::qWaitFor(
            [&] {
              before = rootPicture(kelvo_.path(QStringLiteral("before.png")));
              return differingPixels(before.copy(area), noise.copy(inside)) == 0;
            },
            10000)) {
      ADD_FAILURE() << "the pattern did not show at " << describe(area).toStdString();
      return -4;
    }
    const int shown = int(kelvo_.log().count(QStringLiteral("Showing custom selection overlay")));
    const int completed = int(kelvo_.log().count(QStringLiteral("Custom selection completed")));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")});
    if (!QTest::qWaitFor(
            [&] { return kelvo_.log().count(QStringLiteral("Showing custom selection overlay")) > shown; }, 10000)) {
      ADD_FAILURE() << "no overlay" << kelvo_.logTail();
      return -5;
    }
    // The overlay takes the pointer once it is ready for the drag.
    if (!QTest::qWaitFor([] { return test::pointerHeldByAnother(); }, 10000)) {
      ADD_FAILURE() << "the overlay never took the pointer";
      return -9;
    }
    const qsizetype keysTaken = kelvo_.log().count(test::SignedInKelvo::overlayTakesKeys);
    test::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));
    if (!QTest::qWaitFor([&] { return kelvo_.log().count(QStringLiteral("Custom selection completed")) > completed; },
                         10000) ||
        !QTest::qWaitFor([&] { return test::isShown(area, 1); }, 10000)) {
      ADD_FAILURE() << "no frame at " << describe(area).toStdString() << kelvo_.logTail();
      return -6;
    }
    // A user acts once the session's tools are there: the toolbar under
    // the selection.
    const QPoint toolbar(area.center().x(), area.y() + area.height() + 4 + 34);
    if (!QTest::qWaitFor([&] { return test::sessionToolbarShown(toolbar); }, 10000)) {
      ADD_FAILURE() << "no toolbar under " << describe(area).toStdString() << kelvo_.logTail();
      return -8;
    }
    // Ctrl+C goes to the overlay once it takes its keys.
    if (!overlayTakesKeys(kelvo_, keysTaken, area)) {
      ADD_FAILURE() << "the overlay never took its keys" << kelvo_.logTail();
      return -11;
    }
    // File names carry the second: each capture in a second of its own.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > second; }, 2000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    ++taken_;
    const QString captures = kelvo_.path(QStringLiteral("Pictures/Kelvo"));
    QImage saved;
    if (!QTest::qWaitFor(
            [&] {
              if (screenShots(captures).size() != taken_) return false;
              saved = QImage(QDir(captures).filePath(screenShots(captures).last()));
              return !saved.isNull();
            },
            15000)) {
      ADD_FAILURE() << "no picture saved" << kelvo_.logTail();
      return -7;
    }
    if (!QTest::qWaitFor([&] { return !test::isShown(area, 1); }, 10000)) ADD_FAILURE() << "the copy ends the session";
    return differingPixels(saved, before.copy(area));
  }

 private:
  test::SignedInKelvo& kelvo_;
  QTemporaryDir& folder_;
  QProcess viewer_;
  int taken_ = 0;
};

// The shared test desktop's monitors moved while the program runs, as a
// laptop docked and undocked moves them.
class MonitorChangeE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!haveTools({"xdotool", "display", "import", "xrandr"}, &missing)) GTEST_SKIP() << missing << " is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMovedKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("screenshotQuality"), QStringLiteral("large"));
    }));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    EXPECT_TRUE(restoreMonitors());
  }

  test::SignedInKelvo kelvo;
  QTemporaryDir folder;
};

TEST_F(MonitorChangeE2ETest, AnAreaOnEitherMonitorIsCapturedExactlyAfterTheMonitorsMoved) {
  const struct {
    const char* name;
    QPoint second;
    // An area on each monitor, root pixels.
    QRect onMain;
    QRect onSecond;
  } layouts[] = {
      {"stacked", {0, 1080}, {760, 390, 400, 300}, {440, 1080 + 362, 400, 300}},
      {"side by side again", {1920, 0}, {760, 390, 400, 300}, {1920 + 440, 362, 400, 300}},
  };
  AreaCaptures captures(kelvo, folder);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ASSERT_TRUE(placeMonitors({0, 0}, layout.second));
    EXPECT_EQ(captures.capture(layout.onMain), 0) << "on the main monitor";
    EXPECT_EQ(captures.capture(layout.onSecond), 0) << "on the second monitor";
  }
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("Screen grab of"))) << kelvo.logTail();
}

struct Desk {
  const char* name;
  QPoint main;
  QPoint second;
  // A drag (root pixels) that begins on the main monitor near its edge
  // toward the second one and ends on that one.
  QPoint edgeFrom;
  QPoint edgeTo;
};

struct DeskScale {
  const char* name;
  // The variable and its value; none for scale 1.
  const char* variable;
  const char* value;
  // The main and the second monitor's scale with it.
  double main;
  double second;
};

void PrintTo(const Desk& desk, std::ostream* os) { *os << desk.name; }
void PrintTo(const DeskScale& scale, std::ostream* os) { *os << scale.name; }

using DeskAndScale = std::tuple<Desk, DeskScale>;

// The session's windows on the layouts and scales Linux users have: each
// one that is mapped lies inside the monitor of the selection and shows
// what it draws, no black shape.
class SessionWindowsE2ETest : public ::testing::TestWithParam<DeskAndScale> {
 protected:
  void SetUp() override {
    std::string missing;
    if (!haveTools({"xdotool", "import", "xrandr", "xsetroot"}, &missing)) GTEST_SKIP() << missing << " is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    const auto& [desk, scale] = GetParam();
    ASSERT_TRUE(placeMonitors(desk.main, desk.second));
    root = std::make_unique<RootColour>();
    if (scale.variable) kelvo.extraEnvironment = {{QString::fromLatin1(scale.variable), QString::fromLatin1(scale.value)}};
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eDeskKey42")));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    root.reset();
    EXPECT_TRUE(restoreMonitors());
  }

  test::SignedInKelvo kelvo;
  std::unique_ptr<RootColour> root;
};

TEST_P(SessionWindowsE2ETest, EveryMappedWindowLiesInsideTheSelectionsMonitorAndIsDrawn) {
  const auto& [desk, scale] = GetParam();
  const QRect mainMonitor(desk.main, QSize(1920, 1080));
  const QRect secondMonitor(desk.second, QSize(1280, 1024));
  const struct {
    const char* name;
    QPoint from;
    QPoint to;
    QRect monitor;
    // Then the full-screen preset from the size control's menu.
    bool fullScreen = false;
  } cases[] = {
      {"the main monitor", mainMonitor.topLeft() + QPoint(760, 390), mainMonitor.topLeft() + QPoint(1160, 690),
       mainMonitor},
      {"the second monitor", secondMonitor.topLeft() + QPoint(440, 362), secondMonitor.topLeft() + QPoint(840, 662),
       secondMonitor},
      {"the main monitor's edge", desk.edgeFrom, desk.edgeTo, mainMonitor},
      // No room above or below it: the vertical toolbar at the monitor's
      // side, on the lowest monitor.
      {"the second monitor without room around the selection", secondMonitor.topLeft() + QPoint(60, 10),
       secondMonitor.topLeft() + QPoint(1000, 1014), secondMonitor},
      // At its left, clear of the vertical toolbar that a small monitor
      // may show over the selection.
      {"the full-screen preset on the second monitor", secondMonitor.topLeft() + QPoint(40, 362),
       secondMonitor.topLeft() + QPoint(340, 662), secondMonitor, true},
  };
  const qint64 pid = kelvo.program().processId();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(c.from.x()), QString::number(c.from.y())}));
    // The program's windows outside the session: its tray icon, and the
    // popover that the sign-in may open at any time.
    const QList<QRect> outside = windowsOfProgram(pid);
    const auto sessionWindows = [&] {
      QList<QRect> windows = windowsOfProgram(pid);
      windows.removeIf([&](const QRect& window) {
        // The popover is 350 x 520 points and a frame, on the main monitor.
        const QSize extra = window.size() / scale.main - QSize(350, 520);
        const bool popover = extra.width() >= 0 && extra.width() <= 4 && extra.height() == extra.width();
        return popover || outside.contains(window);
      });
      return windows;
    };
    const int shown = int(kelvo.log().count(QStringLiteral("Showing custom selection overlay")));
    const int completed = int(kelvo.log().count(QStringLiteral("Custom selection completed")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kelvo.log().count(QStringLiteral("Showing custom selection overlay")) > shown; }, 10000))
        << kelvo.logTail();
    // The overlay takes the pointer once it is ready for the drag.
    ASSERT_TRUE(QTest::qWaitFor([] { return test::pointerHeldByAnother(); }, 10000));
    ASSERT_TRUE(test::drag(c.from, c.to));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kelvo.log().count(QStringLiteral("Custom selection completed")) > completed; }, 10000))
        << kelvo.logTail();
    if (c.fullScreen) {
      // The size control in the selection's top right corner (28 x 28, 5
      // points in), its menu, and in it the second preset.
      const QPoint control(c.to.x() - int(19 * scale.second), c.from.y() + int(19 * scale.second));
      ASSERT_TRUE(QTest::qWaitFor([&] { return test::sessionToolbarShown(control); }, 10000));
      const QList<QRect> beforeMenu = windowsOfProgram(pid);
      ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(control.x()), QString::number(control.y()),
                           QStringLiteral("click"), QStringLiteral("1")}));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (const QRect& window : windowsOfProgram(pid)) {
              if (!beforeMenu.contains(window) && window.contains(control + QPoint(2, 2))) return true;
            }
            return false;
          },
          10000))
          << "no menu opens at the size control";
      ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                           QStringLiteral("Return")}));
      // The selection takes the whole monitor once its animation ends.
      ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(c.monitor, 1); }, 10000))
          << "the selection does not cover " << describe(c.monitor).toStdString() << kelvo.logTail();
    }

    // The session has settled once a toolbar (under the selection or at
    // the monitor's side) is among its windows and every window stands
    // inside the monitor, drawn, in two looks at the screen in a row that
    // find the same windows. A window that stays outside, or black, fails.
    QStringList faults;
    QStringList everPast;
    QList<QRect> previous;
    bool previousClean = false;
    const bool settled = QTest::qWaitFor(
        [&] {
          faults.clear();
          const QList<QRect> windows = sessionWindows();
          const bool same = windows == previous;
          previous = windows;
          const QImage screen = rootPicture(kelvo.path(QStringLiteral("session.png")));
          bool toolbar = false;
          for (const QRect& window : windows) {
            if (window.size() != c.monitor.size()) toolbar = toolbar || window.width() < window.height() * 3 / 2 ||
                                                           window.width() > window.height() * 4;
            if (!c.monitor.contains(window)) faults << QStringLiteral("%1 reaches past the monitor").arg(describe(window));
            // Not even for a moment (while it fades out, say) does a window
            // stand past every monitor.
            if (!mainMonitor.contains(window) && !secondMonitor.contains(window)) everPast << describe(window);
            const double black = blackShare(screen, window);
            if (black > 0.25) faults << QStringLiteral("%1 is %2% black").arg(describe(window)).arg(int(black * 100));
          }
          // A toolbar (taller and wider than the header's 28 points) is cut
          // to its controls with room around them: where its controls touch
          // an edge of the window, the window cuts them.
          const double pixels = c.monitor == secondMonitor ? scale.second : scale.main;
          for (const auto& [id, frame] : windowIdsOfProgram(pid)) {
            if (!windows.contains(frame) || frame.size() == c.monitor.size()) continue;
            if (frame.height() <= 30 * pixels || frame.width() <= 30 * pixels) continue;
            // A window cut away wholly (its mask outside it) shows nothing.
            const std::optional<QRect> shape = shapeBounds(id);
            if (!shape || !QRect(QPoint(0, 0), frame.size()).intersects(*shape)) continue;
            if (shape->left() <= 0 || shape->top() <= 0 || shape->right() >= frame.width() - 1 ||
                shape->bottom() >= frame.height() - 1) {
              faults << QStringLiteral("%1 cuts its controls (%2 of it show)").arg(describe(frame), describe(*shape));
            }
          }
          if (!toolbar) faults << QStringLiteral("no toolbar is shown");
          const bool clean = faults.isEmpty();
          const bool twice = clean && previousClean && same;
          previousClean = clean;
          return twice;
        },
        6000);
    EXPECT_TRUE(settled) << "on " << describe(c.monitor).toStdString() << ": " << faults.join(u'\n').toStdString();
    everPast.removeDuplicates();
    EXPECT_TRUE(everPast.isEmpty()) << "shown past every monitor: "
                                    << everPast.join(u' ').toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().isEmpty(); }, 10000))
        << "the session's windows stay after Escape: " << [&] {
             QStringList left;
             for (const QRect& window : sessionWindows()) left << describe(window);
             return left.join(u' ').toStdString();
           }();
  }
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndScales, SessionWindowsE2ETest,
    ::testing::Combine(
        ::testing::Values(Desk{"SideBySide", {0, 0}, {1920, 0}, {1700, 400}, {2200, 800}},
                          Desk{"SecondToTheLeft", {1280, 0}, {0, 0}, {1500, 300}, {1000, 700}},
                          Desk{"Stacked", {0, 0}, {0, 1080}, {500, 900}, {900, 1400}},
                          Desk{"SecondOffsetInY", {0, 0}, {1920, 56}, {1700, 400}, {2200, 800}}),
        ::testing::Values(DeskScale{"Scale1", nullptr, nullptr, 1, 1},
                          DeskScale{"SecondAt2", "QT_SCREEN_SCALE_FACTORS", "1;2", 1, 2},
                          DeskScale{"BothAt2", "QT_SCALE_FACTOR", "2", 2, 2},
                          // QT_SCALE_FACTOR=2 on a desktop of 192 dpi.
                          DeskScale{"BothAt4", "QT_SCALE_FACTOR", "4", 4, 4})),
    [](const ::testing::TestParamInfo<DeskAndScale>& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The capture toolbar is shown without the focus and, after a drag, does
// not get it: its tooltips show on hover all the same.
TEST(ToolbarTooltipE2ETest, AButtonsTooltipShowsOnHoverAfterADrag) {
  std::string missing;
  if (!haveTools({"xdotool", "xprop"}, &missing)) GTEST_SKIP() << missing << " is missing";
  test::SignedInKelvo kelvo;
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eTooltipKey42")));
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.logTail();
  const qint64 pid = kelvo.program().processId();
  // The toolbar: 630 x 68, 4 below the selection (300, 200)-(700, 500).
  const QRect toolbar(500 - 315, 504, 630, 68);
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(toolbar, 1); }, 10000));
  const QList<QRect> before = windowsOfProgram(pid);
  // Over the first mode button, right of the centred shutter (56 wide) and
  // the gap of 15, moved a little as a hand does.
  const QPoint button(toolbar.x() + (630 - 56) / 2 + 56 + 15 + 29, toolbar.center().y());
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(button.x() - 3), QString::number(button.y()),
                       QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y())}));
  QRect tip;
  const bool tipShown = QTest::qWaitFor(
      [&] {
        for (const QRect& window : windowsOfProgram(pid)) {
          if (!before.contains(window) && window.width() < 400 && window.height() < 80) {
            tip = window;
            return true;
          }
        }
        return false;
      },
      5000);
  ASSERT_TRUE(tipShown) << "no tooltip by the pointer at " << button.x() << "," << button.y();
  EXPECT_LT((tip.center() - button).manhattanLength(), 200) << describe(tip).toStdString();
}

}  // namespace
}  // namespace kelvo
