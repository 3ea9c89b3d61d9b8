// The system's microphone input against a real sound server of the test's
// own: its sound arrives, and the server going away is reported once, with
// why, instead of the input falling silent.
#include "platform/media/audio_source.h"
#include "support/sound_server.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <mutex>

namespace kelvo {
namespace {

TEST(SystemAudioSourceTest, TheServersToneArrivesAndTheServerGoingAwayIsReportedOnce) {
  if (!test::SoundServer::available()) GTEST_SKIP() << "no PulseAudio";
  test::SoundServer server;
  QString why;
  ASSERT_TRUE(server.start(&why)) << why.toStdString();
  // Before the media layer first asks for its devices.
  qputenv("PULSE_SERVER", server.address().toUtf8());

  QString error;
  std::unique_ptr<AudioSource> source = AudioSourceFactory::system()->makeSource(
      MediaInputDevice{QString::fromLatin1(test::SoundServer::kToneSource), QStringLiteral("Tone")}, 16000, &error);
  ASSERT_NE(source, nullptr) << error.toStdString();

  std::atomic<qint64> samples{0};
  std::atomic<int> chunks{0};
  std::atomic<int> failures{0};
  std::mutex mutex;
  QString reason;
  ASSERT_EQ(source->start([&](const AudioChunk& chunk) {
                            samples += static_cast<qint64>(chunk.samples.size());
                            ++chunks;
                          },
                          [&](const QString& said) {
                            std::lock_guard lock(mutex);
                            reason = said;
                            ++failures;
                          }),
            QString());
  EXPECT_TRUE(source->isRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return samples.load() >= 8000; }, 5000))
      << "half a second of sound at 16 kHz; got " << samples.load() << " samples";
  EXPECT_GE(chunks.load(), 3) << "the sound comes in runs as it is captured";

  server.kill();
  ASSERT_TRUE(QTest::qWaitFor([&] { return failures.load() > 0; }, 10000)) << "the loss is reported";
  QTest::qWait(500);
  EXPECT_EQ(failures.load(), 1);
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(reason.isEmpty());
  }
  // Our own stop afterwards is no second report.
  source->stop();
  EXPECT_FALSE(source->isRunning());
  EXPECT_EQ(failures.load(), 1);
}

}  // namespace
}  // namespace kelvo
