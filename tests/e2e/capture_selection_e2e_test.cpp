// The whole program on the test desktop: the area hot key opens the
// selection tool on the screen under the pointer, a drag makes a selection
// that the capture session shows with its header and size control, and
// Escape ends the session.
#include "platform/defaults/user_defaults.h"
#include "platform/screen/x11_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <vector>

namespace kelvo {
namespace {

bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The mapped children of the root window with their geometry.
std::vector<QRect> shownWindows() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  std::vector<QRect> result;
  if (!x11 || !x11->isConnected()) return result;
  xcb_connection_t* connection = x11->connection();
  auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, x11->root()), nullptr));
  if (!tree) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {
    auto attributes = xcbReply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
    if (geometry) result.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
  }
  return result;
}

// A shown window whose geometry is `expected` give or take `slack` pixels
// on each edge.
bool isShown(const QRect& expected, int slack = 1) {
  for (const QRect& window : shownWindows()) {
    if (std::abs(window.left() - expected.left()) <= slack && std::abs(window.top() - expected.top()) <= slack &&
        std::abs(window.right() - expected.right()) <= slack &&
        std::abs(window.bottom() - expected.bottom()) <= slack) {
      return true;
    }
  }
  return false;
}

class CaptureSelectionE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"config", "data", "runtime", "cache", "Pictures"}) {
      ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(sub)));
    }
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_PICTURES_DIR"), home.filePath(QStringLiteral("Pictures")));
    // Signed in from the start: the area hot key works only then.
    {
      UserDefaults defaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")));
      defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
    }
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=e2eCaptureKey42")});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitForLog("The app has been launched")) << log.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !UserDefaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")))
                      .contains(QStringLiteral("signInPendingSince"));
        },
        15000))
        << "the program took the key";
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.terminate();
      if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
      }
    }
  }

  bool waitForLog(const char* text, int timeoutMs = 20000) {
    return QTest::qWaitFor(
        [&] {
          log += QString::fromUtf8(program.readAllStandardError());
          return log.contains(QString::fromUtf8(text));
        },
        timeoutMs);
  }

  QTemporaryDir home;
  QProcess program;
  QString log;
};

TEST_F(CaptureSelectionE2ETest, TheAreaHotKeyADragAndEscape) {
  // The second screen, 1280 x 1024 at X11 (1920, 0).
  const QRect secondScreen(1920, 0, 1280, 1024);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2560"), QStringLiteral("512")}));
  QTest::qWait(200);
  // The area shortcut: Command-Shift-1, Control-Shift-1 here.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(secondScreen, 0); }, 10000))
      << "the selection tool covers the screen under the pointer\n"
      << log.toStdString();
  QTest::qWait(300);

  // Drag out X11 (2120, 300) to (2620, 600): 500 x 300 on the second screen.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2120"), QStringLiteral("300"),
                       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                       QStringLiteral("2400"), QStringLiteral("450"), QStringLiteral("mousemove"),
                       QStringLiteral("2620"), QStringLiteral("600"), QStringLiteral("mouseup"), QStringLiteral("1")}));

  // The header 8 above the selection and 28 high; the size control 28 x 28
  // inside its top-right corner, 5 from both edges.
  const QRect header(2120, 300 - 8 - 28, 500, 28);
  const QRect sizeControl(2620 - 5 - 28, 300 + 5, 28, 28);
  ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(header) && isShown(sizeControl); }, 10000))
      << "the session shows its header and size control\n"
      << log.toStdString();
  EXPECT_TRUE(isShown(secondScreen, 0)) << "the selection window covers the second screen";
  QTest::qWait(500);  // the tool windows paint before the picture is taken
  QProcess::execute(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("/tmp/h7-e2e-shot.png")});

  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !isShown(header) && !isShown(sizeControl) && !isShown(secondScreen, 0); },
                              10000))
      << "Escape hides every window of the session\n"
      << log.toStdString();
  EXPECT_EQ(program.state(), QProcess::Running);
}

}  // namespace
}  // namespace kelvo
