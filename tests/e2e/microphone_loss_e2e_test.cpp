// The whole program recording with a microphone of a real sound server (a
// PulseAudio daemon of the test's own with a sine-tone source), and the
// sound server going away in the middle: the user is told which microphone
// stopped and why, and the movie recorded until then is kept, with its
// sound, and plays.
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kelvo {
namespace {

using test::click;

constexpr char kToneSource[] = "kelvo_tone";

class MicrophoneLossE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "ffprobe", "pulseaudio", "pactl"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(soundHome.isValid());
    // Socket paths are short: the daemon's folder is a short one of its own.
    server = QStringLiteral("unix:") + soundHome.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), soundHome.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), soundHome.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), soundHome.path());
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), soundHome.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    sound.setProcessEnvironment(environment);
    sound.setProcessChannelMode(QProcess::MergedChannels);
    sound.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                 QStringLiteral("--use-pid-file=false"), QStringLiteral("--disallow-module-loading=false"),
                 QStringLiteral("--log-target=stderr"),
                 QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1")
                     .arg(soundHome.filePath(QStringLiteral("native"))),
                 QStringLiteral("--load=module-null-sink sink_name=kelvo_speakers"),
                 QStringLiteral("--load=module-sine-source source_name=%1 rate=48000 frequency=440")
                     .arg(QLatin1String(kToneSource))});
    ASSERT_TRUE(sound.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return sources().contains(QLatin1String(kToneSource)); }, 15000))
        << "the sound server lists the tone: " << QString::fromUtf8(sound.readAll()).toStdString();

    kelvo.extraEnvironment = {{QStringLiteral("PULSE_SERVER"), server}};
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMicrophoneKey42"), [](UserDefaults& defaults) {
      defaults.setString(QStringLiteral("audioInput"), QString::fromLatin1(kToneSource));
      // No after-recording actions that would take the movie elsewhere.
      defaults.setData(QStringLiteral("afterScreencastActions"),
                       R"({"copyVideoToClipboard":false,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                       R"("openKelvoEditor":false,"openQuickTime":false})");
    }));
  }

  void TearDown() override {
    kelvo.stop();
    test::stopProgram(sound);
  }

  QString sources() const {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), server, QStringLiteral("list"),
                                          QStringLiteral("short"), QStringLiteral("sources")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  QStringList errorAlerts() const { return test::windowsNamed(QStringLiteral("Error")); }

  QTemporaryDir soundHome{QStringLiteral("/tmp/kelvo-pulse-XXXXXX")};
  QString server;
  QProcess sound;
  test::SignedInKelvo kelvo;
};

TEST_F(MicrophoneLossE2ETest, TheSoundServerGoingAwayEndsTheRecordingWithAnAlertAndKeepsThePlayableMovie) {
  // Select X11 (300, 200, 400 x 300), switch the toolbar to screencast mode
  // and press its shutter.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  QTest::qWait(1000);
  ASSERT_TRUE(click(607, 537));
  QTest::qWait(500);
  ASSERT_TRUE(click(500, 537));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("data/kelvo/videos")).isEmpty(); }, 8000))
      << kelvo.log().toStdString();
  QTest::qWait(2500);

  // The sound server stops as it does when it crashes or is restarted.
  sound.kill();
  ASSERT_TRUE(sound.waitForFinished(5000));

  ASSERT_TRUE(QTest::qWaitFor([this] { return !errorAlerts().isEmpty(); }, 10000))
      << "the user is told\n"
      << kelvo.log().toStdString();
  EXPECT_EQ(errorAlerts().size(), 1);
  const QString log = kelvo.log();
  EXPECT_TRUE(log.contains(QStringLiteral("Screen recording error: \"The microphone \""))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("stopped during the recording"))) << log.toStdString();

  // The movie recorded until then is in the capture folder, with its sound.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("Pictures/Kelvo")).isEmpty(); }, 10000))
      << kelvo.log().toStdString();
  const QStringList saved = files(QStringLiteral("Pictures/Kelvo"));
  ASSERT_EQ(saved.size(), 1);
  const testing::MovieProbe probe = testing::probeMovie(kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved.first());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  ASSERT_EQ(probe.count(QStringLiteral("audio")), 1);
  EXPECT_GT(probe.duration, 1.5);
  EXPECT_LT(probe.duration, 8.0);
  EXPECT_GT(probe.first(QStringLiteral("audio"))->duration, 1.5) << "the sound until the loss is kept";

  // The session has ended: no recording toolbar stays behind, and the
  // program still runs and quits by itself.
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !test::isShown(QRect(300, 200, 400, 300), 2); }, 5000));
  kelvo.program().terminate();
  ASSERT_TRUE(kelvo.program().waitForFinished(10000));
  EXPECT_EQ(kelvo.program().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(kelvo.program().exitCode(), 0);
}

}  // namespace
}  // namespace kelvo
