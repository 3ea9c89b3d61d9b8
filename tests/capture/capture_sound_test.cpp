// The shutter sound: an effect told to play before its file has loaded stays
// silent, so the first capture after a start must wait for the loading (or
// find it done). The stand-in output records what state the effect was in
// when it was handed over to play.
#include "capture/capture_sound.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace kelvo {
namespace {

class CaptureSoundTest : public ::testing::Test {
 protected:
  CaptureSound::Output output() {
    return [this](MultimediaSoundEffect& effect) { played.push_back(effect.status()); };
  }
  std::vector<MultimediaSoundEffect::Status> played;
};

TEST_F(CaptureSoundTest, TheFirstPlayAfterStartWaitsForTheLoadedSoundAndPlaysItOnce) {
  ASSERT_TRUE(QFile::exists(QStringLiteral(":/sounds/camera_shutter.wav")));
  CaptureSound sound(CaptureSound::resource(), output());
  // Two captures in quick succession before the file is read.
  sound.play();
  sound.play();
  ASSERT_NE(sound.effect(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !played.empty(); }, 5000)) << "the first capture is heard";
  QTest::qWait(100);
  EXPECT_EQ(played, std::vector<MultimediaSoundEffect::Status>{MultimediaSoundEffect::Status::ready}) << "played loaded, once";

  sound.play();
  EXPECT_EQ(played.size(), 2u) << "once loaded, at once";
  EXPECT_EQ(played.back(), MultimediaSoundEffect::Status::ready);
}

TEST_F(CaptureSoundTest, LoadedAheadItPlaysAtOnce) {
  CaptureSound sound(CaptureSound::resource(), output());
  sound.load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sound.effect()->status() == MultimediaSoundEffect::Status::ready; }, 5000));
  sound.play();
  EXPECT_EQ(played, std::vector<MultimediaSoundEffect::Status>{MultimediaSoundEffect::Status::ready});
}

TEST_F(CaptureSoundTest, AMissingOrUnreadableSoundPlaysNothing) {
  QTemporaryDir folder;
  const QString broken = folder.filePath(QStringLiteral("broken.wav"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("RIFF this is no wave");
  file.close();
  for (const QString& path : {folder.filePath(QStringLiteral("missing.wav")), broken}) {
    SCOPED_TRACE(path.toStdString());
    CaptureSound sound(QUrl::fromLocalFile(path), output());
    sound.play();
    QTest::qWait(500);
    sound.play();
    EXPECT_TRUE(played.empty());
  }
}

}  // namespace
}  // namespace kelvo
