// The whole program on the test desktop: a recording made in GIF mode is
// converted by ffmpeg once it stops, and only the GIF lands in the capture
// folder (the movie goes once the GIF is stored).
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

namespace kelvo {
namespace {

using test::click;
using test::xdotool;

class GIFRecordingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
  }

  QStringList files(const QString& folder, const QString& pattern) const {
    return QDir(kelvo.path(folder)).entryList({pattern}, QDir::Files);
  }

  test::SignedInKelvo kelvo;
};

TEST_F(GIFRecordingE2ETest, ARecordingInGIFModeEndsAsAGIFInTheCaptureLibrary) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eGifKey35"), [](UserDefaults& defaults) {
    defaults.setInteger(QStringLiteral("gifFPS"), 8);
  }));
  // X11 (300, 200, 400 x 300) of the main screen; the toolbar under it: the
  // GIF mode button two right of the shutter, the shutter under the
  // selection's centre.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.selectMode({650, 537}, QStringLiteral("gif"))) << kelvo.log().toStdString();
  ASSERT_TRUE(click(500, 537));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("data/kelvo/videos"), QStringLiteral("*.mp4")).isEmpty(); }, 5000))
      << kelvo.log().toStdString();
  const QString movieName = files(QStringLiteral("data/kelvo/videos"), QStringLiteral("*.mp4")).first();
  QTest::qWait(2000);  // two seconds recorded, checked from the GIF below
  ASSERT_TRUE(click(500, 537));

  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("Pictures/Kelvo"), QStringLiteral("*.gif")).isEmpty(); }, 60000))
      << kelvo.log().toStdString();
  const QStringList gifs = files(QStringLiteral("Pictures/Kelvo"), QStringLiteral("*.gif"));
  ASSERT_EQ(gifs.size(), 1);
  EXPECT_EQ(gifs.first(), QString(movieName).replace(QStringLiteral(".mp4"), QStringLiteral(".gif")));
  const testing::MovieProbe probe = testing::probeMovie(kelvo.path(QStringLiteral("Pictures/Kelvo/")) + gifs.first());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_EQ(probe.first(QStringLiteral("video"))->codec, QStringLiteral("gif"));
  EXPECT_GT(probe.duration, 1.5);
  EXPECT_EQ(QSize(probe.first(QStringLiteral("video"))->width, probe.first(QStringLiteral("video"))->height), QSize(400, 300));
  // The movie went once the GIF was stored; nothing is left behind.
  ASSERT_TRUE(QTest::qWaitFor([this] { return files(QStringLiteral("data/kelvo/videos"), QStringLiteral("*.mp4")).isEmpty(); }, 5000));
  EXPECT_TRUE(files(QStringLiteral("Pictures/Kelvo"), QStringLiteral("*.mp4")).isEmpty());
  EXPECT_TRUE(files(QStringLiteral("data/kelvo"), QStringLiteral("*.gif")).isEmpty());
}

}  // namespace
}  // namespace kelvo
