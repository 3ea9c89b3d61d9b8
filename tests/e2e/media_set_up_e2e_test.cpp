// The whole program started with a cache folder of its own, so GStreamer
// rebuilds its plugin registry through its scanner child process, with the
// scanner held back until the test lets it go: the program answers, takes
// the capture hot key and shows its selection all the while, and once the
// scanner runs the registry is written and the program ends cleanly. A
// recording asked for meanwhile begins once the devices are listed, with the
// microphone the settings store. A quit meanwhile does not wait for the
// rebuild.
#include "e2e/signed_in_kelvo.h"
#include "recording/movie_probe.h"
#include "support/sound_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kelvo {
namespace {

const QString realScanner = QStringLiteral("/usr/lib/x86_64-linux-gnu/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner");

class MediaSetUpE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (!QFile::exists(realScanner)) GTEST_SKIP() << "no gst-plugin-scanner";
    ASSERT_TRUE(folder_.isValid());
    // A scanner that says it started and then waits for the test's word
    // before it becomes the real one.
    QFile script(scanner());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n"
                                ": >'%1'\n"
                                "while [ ! -e '%2' ]; do sleep 0.05; done\n"
                                "exec '%3' \"$@\"\n")
                     .arg(started(), released(), realScanner)
                     .toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    kelvo.extraEnvironment = {{QStringLiteral("GST_PLUGIN_SCANNER_1_0"), scanner()}};
  }

  void TearDown() override {
    // The scanner is let go whatever happened, so the program can end.
    release();
    EXPECT_TRUE(kelvo.stop());
    sound.stop();
  }

  bool scannerHeld() {
    return QTest::qWaitFor([&] { return QFile::exists(started()); }, 20000) && !QFile::exists(registry());
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  QString scanner() const { return folder_.filePath(QStringLiteral("gst-plugin-scanner")); }
  QString started() const { return folder_.filePath(QStringLiteral("started")); }
  QString released() const { return folder_.filePath(QStringLiteral("released")); }
  void release() {
    QFile word(released());
    word.open(QIODevice::WriteOnly);
  }
  QString registry() const { return kelvo.path(QStringLiteral("cache/gstreamer-1.0/registry.x86_64.bin")); }

  QTemporaryDir folder_;
  test::SoundServer sound;
  test::SignedInKelvo kelvo;
};

TEST_F(MediaSetUpE2ETest, TheProgramAnswersAndTakesTheHotKeyWhileTheMediaRegistryIsRebuilt) {
  // Answering on its socket once started needs its main loop.
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMediaSetUpKey42"))) << kelvo.log().toStdString();
  ASSERT_TRUE(scannerHeld()) << "the registry is not being rebuilt: " << kelvo.log().toStdString();

  // The capture hot key shows the selection overlay, which takes the drag.
  EXPECT_TRUE(kelvo.answers(10000));
  EXPECT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(kelvo.answers(10000));
  // Nothing of this let the scanner go on.
  EXPECT_FALSE(QFile::exists(registry()));

  release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(registry()); }, 60000))
      << "no registry was written: " << kelvo.log().toStdString();
}

TEST_F(MediaSetUpE2ETest, AQuitWhileTheMediaRegistryIsRebuiltEndsAtOnceAndTheNextStartRebuildsIt) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMediaSetUpKey42"))) << kelvo.log().toStdString();
  ASSERT_TRUE(scannerHeld()) << "the registry is not being rebuilt: " << kelvo.log().toStdString();

  // The scanner is still held: the end does not wait for the rebuild.
  ASSERT_TRUE(kelvo.stop());
  EXPECT_FALSE(QFile::exists(registry()));
  ASSERT_TRUE(QFile::remove(started()));

  // Nothing was left running that goes on with it: the next start rebuilds
  // it, and writes it once the scanner goes on.
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMediaSetUpKey42"))) << kelvo.log().toStdString();
  ASSERT_TRUE(scannerHeld()) << "the registry is not being rebuilt again: " << kelvo.log().toStdString();
  release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(registry()); }, 60000))
      << "no registry was written: " << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.answers(10000));
}

TEST_F(MediaSetUpE2ETest, ARecordingAskedForBeforeTheDevicesAreListedBeginsWithTheStoredMicrophone) {
  if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) GTEST_SKIP() << "ffprobe is missing";
  if (!test::SoundServer::available()) GTEST_SKIP() << "no PulseAudio";
  if (!test::keycodeOf(QStringLiteral("period"))) GTEST_SKIP() << "no keymap";
  QString why;
  ASSERT_TRUE(sound.start(&why)) << why.toStdString();
  kelvo.extraEnvironment.append({QStringLiteral("PULSE_SERVER"), sound.address()});
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eMediaSetUpKey42"), [](UserDefaults& defaults) {
    defaults.setString(QStringLiteral("audioInput"), QString::fromLatin1(test::SoundServer::kToneSource));
    defaults.setData(QStringLiteral("afterScreencastActions"),
                     R"({"copyVideoToClipboard":false,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                     R"("openKelvoEditor":false,"openQuickTime":false})");
  })) << kelvo.log().toStdString();
  ASSERT_TRUE(scannerHeld()) << "the registry is not being rebuilt: " << kelvo.log().toStdString();

  // The toolbar under the selection: the screencast mode button right of
  // the shutter, which is under the selection's centre. The mode chosen is
  // stored at once.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(test::click(607, 537));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return UserDefaults(kelvo.path(QStringLiteral("config/Kelvo/defaults.json")))
                   .stringForKey(QStringLiteral("captureModeType")) == QStringLiteral("screencast");
      },
      10000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(test::click(500, 537));
  EXPECT_TRUE(kelvo.answers(10000));
  EXPECT_FALSE(QFile::exists(registry()));

  release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !files(QStringLiteral("data/kelvo/videos")).isEmpty(); }, 60000))
      << "the recording did not begin: " << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return test::controlKeyHeldByAnother(QStringLiteral("period")); }, 10000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+period")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !files(QStringLiteral("Pictures/Kelvo")).isEmpty(); }, 20000))
      << kelvo.log().toStdString();
  const testing::MovieProbe probe =
      testing::probeMovie(kelvo.path(QStringLiteral("Pictures/Kelvo/")) + files(QStringLiteral("Pictures/Kelvo")).first());
  ASSERT_TRUE(probe.readable);
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_EQ(probe.count(QStringLiteral("audio")), 1) << "the stored microphone records: " << kelvo.log().toStdString();
}

}  // namespace
}  // namespace kelvo
