// The whole program on the test desktop: the area hot key and a drag open
// the capture toolbar; in screencast mode its shutter records the area into
// the internal "videos" folder until it is pressed again, and quitting while
// recording still leaves a complete movie.
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvo {
namespace {

using test::xdotool;

bool click(int x, int y) {
  return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                  QStringLiteral("1")});
}

class ScreenRecordingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) GTEST_SKIP() << "ffprobe is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eRecordKey42")));
  }

  // Selects X11 (300, 200, 400 x 300) of the main screen, switches the
  // toolbar to screencast mode and presses its shutter.
  void startRecording() {
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("700")}));
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
    ASSERT_TRUE(kelvo.waitForLog("Showing custom selection overlay"));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200"),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QStringLiteral("500"), QStringLiteral("350"), QStringLiteral("mousemove"),
                         QStringLiteral("700"), QStringLiteral("500"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(kelvo.waitForLog("Custom selection completed"));
    QTest::qWait(1000);
    // The toolbar sits under the selection: the screencast mode button right
    // of the shutter, the shutter under the selection's centre.
    ASSERT_TRUE(click(607, 537));
    QTest::qWait(500);
    ASSERT_TRUE(click(500, 537));
  }

  QStringList movies() const {
    return QDir(kelvo.path(QStringLiteral("data/kelvo/videos"))).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  test::SignedInKelvo kelvo;
};

TEST_F(ScreenRecordingE2ETest, TheShutterRecordsTheAreaUntilItIsPressedAgain) {
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  const QString name = movies().first();
  EXPECT_TRUE(name.startsWith(QStringLiteral("Screen Cast "))) << name.toStdString();
  EXPECT_EQ(QFileInfo(kelvo.path(QStringLiteral("data/kelvo/videos"))).permissions() & 0x0077, 0);
  QTest::qWait(2000);
  ASSERT_TRUE(click(500, 537));
  const QString movie = kelvo.path(QStringLiteral("data/kelvo/videos/")) + name;
  testing::MovieProbe probe;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (probe = testing::probeMovie(movie)).readable; }, 5000));
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  const testing::MovieStream* video = probe.first(QStringLiteral("video"));
  EXPECT_EQ(video->codec, QStringLiteral("h264"));
  EXPECT_EQ(QSize(video->width, video->height), QSize(400, 300));
  EXPECT_GT(probe.duration, 1.5);
}

TEST_F(ScreenRecordingE2ETest, QuittingWhileRecordingLeavesAPlayableMovie) {
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !movies().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  const QString movie = kelvo.path(QStringLiteral("data/kelvo/videos/")) + movies().first();
  QTest::qWait(1500);
  kelvo.stop();
  const testing::MovieProbe probe = testing::probeMovie(movie);
  ASSERT_TRUE(probe.readable) << kelvo.log().toStdString();
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_GT(probe.duration, 1.0);
}

}  // namespace
}  // namespace kelvo
