// The whole program on the test desktop keeps what it recorded: a recording
// into a small file system that runs full stops with an alert and leaves
// the seconds written in the capture folder; a recording killed outright is a
// playable movie in the capture folder after the next launch; the hidden
// temporary of a copy cut off by a kill is gone after the next launch.
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>


namespace kelvo {
namespace {

using test::click;

class KeptRecordingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "ffprobe", "ffmpeg", "display"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
  }
  void TearDown() override {
    kelvo.stop();
    test::stopProgram(viewer);
    if (!mounted.isEmpty()) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mounted});
  }

  // A file system of `size` (mount's notation) at `folder`, for this test
  // only; false where the test may not mount one.
  bool mountSmallFileSystem(const QString& folder, const QString& size) {
    if (!QDir().mkpath(folder)) return false;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1,mode=0700").arg(size), QStringLiteral("tmpfs"), folder});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) return false;
    mounted = folder;
    return true;
  }

  void start() { ASSERT_TRUE(kelvo.start(QStringLiteral("e2eKeptKey17"))); }

  // Selects X11 (300, 200, 400 x 300) of the main screen, switches the
  // toolbar to screencast mode and presses its shutter.
  void startRecording() {
    ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
    ASSERT_TRUE(kelvo.selectMode({607, 537}, QStringLiteral("screencast"))) << kelvo.log().toStdString();
    ASSERT_TRUE(click(500, 537));
  }

  // Pixels that do not compress under the recorded area: every picture
  // the encoder starts afresh is large.
  void showNoise() {
    QImage noise(600, 500, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < noise.height(); ++y) {
      auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
      for (int x = 0; x < noise.width(); ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        line[x] = 0xff000000u | state;
      }
    }
    const QString file = kelvo.path(QStringLiteral("noise.png"));
    ASSERT_TRUE(noise.save(file));
    viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+200+100"),
                                             QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    // Under a window manager the picture stands inside its frame, below
    // the title bar.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          const QStringList shown = test::windowsNamed(QStringLiteral("ImageMagick: noise.png"));
          return !shown.isEmpty() && test::rootGeometry(shown.first()).size() == QSize(600, 500);
        },
        10000));
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }
  QStringList recording() const { return files(QStringLiteral("data/kelvo/videos")); }
  QStringList saved() const { return files(QStringLiteral("Pictures/Kelvo")); }

  test::SignedInKelvo kelvo;
  QProcess viewer;
  QString mounted;
};

TEST_F(KeptRecordingE2ETest, ARecordingIntoAFullDiskStopsWithAnAlertAndKeepsTheSecondsWritten) {
  // Recordings are written into a file system of 256 KiB, which the noise
  // under the recorded area fills within seconds.
  if (!mountSmallFileSystem(kelvo.path(QStringLiteral("data/kelvo/videos")), QStringLiteral("256k"))) {
    GTEST_SKIP() << "this test may not mount a file system";
  }
  showNoise();
  start();
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !recording().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.waitForLog("Screen recording error: \"Can't write to the movie file: No space left on device", 30000))
      << kelvo.log().toStdString();

  // The seconds written are in the capture folder, and the alert says so.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !saved().isEmpty(); }, 10000)) << kelvo.log().toStdString();
  ASSERT_EQ(saved().size(), 1);
  const QString movie = kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved().first();
  EXPECT_TRUE(kelvo.log().contains(QStringLiteral("What was recorded until then is kept in ") + movie))
      << kelvo.log().toStdString();
  EXPECT_TRUE(recording().isEmpty());
  QStringList alerts;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !(alerts = test::windowsNamed(QStringLiteral("Error"))).isEmpty(); }, 5000))
      << "the error alert shows";
  const testing::MovieProbe probe = testing::probeMovie(movie);
  ASSERT_TRUE(probe.readable) << movie.toStdString();
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_GT(probe.duration, 0.0);
  EXPECT_GE(testing::frameColours(movie).size(), 30u) << "a second or more decodes";
  if (!alerts.isEmpty()) {
    test::xdotool({QStringLiteral("windowfocus"), alerts.first()});
    test::key(QStringLiteral("Return"));
  }
}

TEST_F(KeptRecordingE2ETest, ARecordingIntoADiskTooFullForAPlayableSecondSaysNothingWasKept) {
  // 48 KiB: full before a single fragment of the movie is complete.
  if (!mountSmallFileSystem(kelvo.path(QStringLiteral("data/kelvo/videos")), QStringLiteral("48k"))) {
    GTEST_SKIP() << "this test may not mount a file system";
  }
  showNoise();
  start();
  startRecording();
  ASSERT_TRUE(kelvo.waitForLog("Screen recording error: \"Can't write to the movie file: No space left on device", 30000))
      << kelvo.log().toStdString();
  QStringList alerts;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !(alerts = test::windowsNamed(QStringLiteral("Error"))).isEmpty(); }, 5000))
      << "the error alert shows";
  // The error goes on to say that nothing was kept, and nothing is: not
  // in the capture folder, not where it was being written.
  EXPECT_TRUE(kelvo.log().contains(
      QStringLiteral("Nothing of the recording was kept: no playable part of it had reached the disk.")))
      << kelvo.log().toStdString();
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("is kept in"))) << kelvo.log().toStdString();
  EXPECT_TRUE(saved().isEmpty()) << saved().join(u' ').toStdString();
  EXPECT_TRUE(recording().isEmpty()) << recording().join(u' ').toStdString();
  if (!alerts.isEmpty()) {
    test::xdotool({QStringLiteral("windowfocus"), alerts.first()});
    test::key(QStringLiteral("Return"));
  }
}

TEST_F(KeptRecordingE2ETest, ARecordingKilledAfterFourSecondsPlaysFromTheCaptureFolderAfterTheNextLaunch) {
  start();
  startRecording();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !recording().isEmpty(); }, 5000)) << kelvo.log().toStdString();
  const QString name = recording().first();
  QTest::qWait(4000);
  kelvo.program().kill();
  ASSERT_TRUE(kelvo.program().waitForFinished(5000));
  ASSERT_EQ(kelvo.program().exitStatus(), QProcess::CrashExit);
  ASSERT_EQ(recording(), QStringList{name}) << "left where it was written";

  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved().contains(name); }, 15000))
      << saved().join(u',').toStdString() << "\n" << kelvo.log().toStdString();
  const QString movie = kelvo.path(QStringLiteral("Pictures/Kelvo/")) + name;
  const testing::MovieProbe probe = testing::probeMovie(movie);
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  // What a player shows: the decoded frames, a second and more of them.
  const std::vector<QColor> frames = testing::frameColours(movie);
  EXPECT_GE(frames.size(), 30u);
  const std::vector<double> times = testing::videoPacketTimes(movie);
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.back(), 1.0);
}

TEST_F(KeptRecordingE2ETest, TheTemporaryOfACopyCutOffByAKillIsGoneAfterTheNextLaunch) {
  const QString folder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage green(64, 48, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(QDir(folder).filePath(QStringLiteral("Screen Shot 2026-01-02 at 10.11.12.png"))));
  // What a copy into the folder leaves when the program is killed during it.
  const QString temporary = QDir(folder).filePath(QStringLiteral(".kelvo-q7Rz2K"));
  {
    QFile file(temporary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1 << 20, 'x'));
  }
  QFile stamped(temporary);
  ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
  ASSERT_TRUE(stamped.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
  stamped.close();

  start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(temporary); }, 10000)) << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.log().contains(temporary));
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Screen Shot 2026-01-02 at 10.11.12.png")});
}

}  // namespace
}  // namespace kelvo
