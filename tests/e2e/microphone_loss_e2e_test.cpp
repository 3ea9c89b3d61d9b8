// The whole program recording with a microphone of a real sound server (a
// PulseAudio daemon of the test's own with a sine-tone source), and the
// sound server going away in the middle: the user is told which microphone
// stopped and why, and the movie recorded until then is kept, with its
// sound, and plays.
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"
#include "support/sound_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kelvo {
namespace {

using test::click;

class MicrophoneLossE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "ffprobe"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (!test::SoundServer::available()) GTEST_SKIP() << "no PulseAudio";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    QString why;
    ASSERT_TRUE(sound.start(&why)) << why.toStdString();
    kelvo.extraEnvironment = {{QStringLiteral("PULSE_SERVER"), sound.address()}};
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMicrophoneKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("audioInput"), QString::fromLatin1(test::SoundServer::kToneSource));
      // No after-recording actions that would take the movie elsewhere.
      defaults.setData(QStringLiteral("afterScreencastActions"),
                       R"({"copyVideoToClipboard":false,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                       R"("openKelvoEditor":false,"openQuickTime":false})");
    }));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    sound.stop();
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  QStringList errorAlerts() const { return test::windowsNamed(QStringLiteral("Error")); }

  test::SoundServer sound;
  test::SignedInKelvo kelvo;
};

TEST_F(MicrophoneLossE2ETest, TheSoundServerGoingAwayEndsTheRecordingWithAnAlertAndKeepsThePlayableMovie) {
  // Select X11 (300, 200, 400 x 300), switch the toolbar to screencast mode
  // and press its shutter.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  // The capture toolbar, 630 x 68 under the selection's centre, is up.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::isShown(QRect(185, 504, 630, 68), 2); }, 10000));
  ASSERT_TRUE(kelvo.selectMode({607, 537}, QStringLiteral("screencast"))) << kelvo.log().toStdString();
  ASSERT_TRUE(click(500, 537));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("data/kelvo/videos")).isEmpty(); }, 8000))
      << kelvo.log().toStdString();
  QTest::qWait(2500);

  // The sound server stops as it does when it crashes or is restarted.
  sound.kill();

  ASSERT_TRUE(QTest::qWaitFor([this] { return !errorAlerts().isEmpty(); }, 10000))
      << "the user is told\n"
      << kelvo.log().toStdString();
  EXPECT_EQ(errorAlerts().size(), 1);
  // Logged before the alert is shown; the line may still be on its way
  // through the pipe when the window is seen.
  EXPECT_TRUE(kelvo.waitForLog("Screen recording error: \"The microphone \"", 5000)) << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.log().contains(QStringLiteral("stopped during the recording"))) << kelvo.log().toStdString();

  // The movie recorded until then is in the capture folder, with its sound.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("Pictures/Kelvo")).isEmpty(); }, 10000))
      << kelvo.log().toStdString();
  const QStringList saved = files(QStringLiteral("Pictures/Kelvo"));
  ASSERT_EQ(saved.size(), 1);
  const testing::MovieProbe probe = testing::probeMovie(kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved.first());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  ASSERT_EQ(probe.count(QStringLiteral("audio")), 1) << kelvo.log().toStdString();
  EXPECT_GT(probe.duration, 1.5);
  EXPECT_LT(probe.duration, 8.0);
  EXPECT_GT(probe.first(QStringLiteral("audio"))->duration, 1.5) << "the sound until the loss is kept";

  // The session has ended: no recording toolbar stays behind, and the
  // program still runs and quits by itself.
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !test::isShown(QRect(300, 200, 400, 300), 2); }, 5000));
  EXPECT_TRUE(kelvo.stop());
}

}  // namespace
}  // namespace kelvo
