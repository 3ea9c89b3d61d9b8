/*
 * Runs the recognition tasks for screenshots, GIFs and movies, first as plain sampling arithmetic
 * and then against real files. The fixture builds one recognizer on a container with its own
 * settings, renders known text into images and has the ffmpeg program join them into movies, so
 * the recognised text shows which frames were read. Each recognize() call returns either text or a
 * typed error, which the tests unpack. The later tests cancel a movie while a worker thread
 * recognises it, and compare texts recognised in parallel with those recognised alone.
 */
#include "library/ocr_recognition_task.h"

#include "core/service_keys.h"
#include "core/settings.h"
#include "library/ocr_test_images.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/ocr/ocr_engine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo {
namespace {

TEST(OCRFrameTimesTest, GifStepKeepsAtMost121Samples) {
  struct Case {
    int frames;
    int step;
  };
  // The step stays at 15 up to 1814 frames and grows from there. With 1814 frames it takes 0, 15
  // and so on to 1800, which is 121 samples; at 1815 a step of 16 ends at 1808 and takes 114. For
  // 10000 frames a step of 84 ends at 9996, giving 120 samples.
  for (const Case& c : {Case{1, 15}, Case{16, 15}, Case{300, 15}, Case{1814, 15}, Case{1815, 16}, Case{3000, 25},
                        Case{10000, 84}}) {
    EXPECT_EQ(OCRGIFTask::gifSamplingStep(c.frames), c.step) << c.frames;
  }
}

TEST(OCRFrameTimesTest, VideoTimesFollowTheLengthOfTheMovie) {
  struct Case {
    MediaTime duration;
    qsizetype count;
  };
  // A MediaTime is a tick count and the ticks per second, so {180000, 600} is 300 s. The split
  // falls on whole seconds above the maximum of 120: 121 s takes the long list, 120.9 s still the
  // short one.
  const Case cases[] = {
      {{180000, 600}, 120},  // 300 s: the long list, step 1538
      {{72600, 600}, 120},   // 121 s: the long list, step 620
      {{72540, 600}, 121},   // 120.9 s: the short list
      {{54300, 600}, 91},    // 90.5 s
      {{900, 600}, 2},       // 1.5 s: one tick and the duration
  };
  for (const Case& c : cases) {
    const QList<MediaTime> times = OCRVideoTask::videoFrameTimes(c.duration, 120);
    // Fatal, because first() and last() below need a list that isn't empty.
    ASSERT_EQ(times.size(), c.count) << c.duration.value;
    EXPECT_EQ(times.first(), (MediaTime{1, 600}));
    EXPECT_EQ(times.last(), c.duration);
  }
  // The expected step equals 180000 ticks divided by 117, three below the maximum, rounded down:
  // 1538.46 becomes 1538. The third entry is therefore 1 + 1538 = 1539.
  const QList<MediaTime> long300 = OCRVideoTask::videoFrameTimes({180000, 600}, 120);
  EXPECT_EQ(long300[1], (MediaTime{1, 600})) << "the one-tick time is listed twice";
  EXPECT_EQ(long300[2], (MediaTime{1539, 600}));
  // For 90.5 s the list is one tick, the whole seconds 1 to 89 and then the duration, 91 entries.
  // Second 90 has no entry of its own, as the duration stands in its place.
  const QList<MediaTime> short90 = OCRVideoTask::videoFrameTimes({54300, 600}, 120);
  EXPECT_EQ(short90[1], (MediaTime{1, 1}));
  EXPECT_EQ(short90[89], (MediaTime{89, 1}));

  // No length, no timescale and a maximum too small for a step each give an empty list, so a
  // caller has to expect one.
  EXPECT_TRUE(OCRVideoTask::videoFrameTimes({0, 600}, 120).isEmpty());
  EXPECT_TRUE(OCRVideoTask::videoFrameTimes({180000, 0}, 120).isEmpty());
  EXPECT_TRUE(OCRVideoTask::videoFrameTimes({180000, 600}, 3).isEmpty()) << "no step for a maximum of 3";
}

class OCRRecognitionTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings_; });
    recognizer_ = std::make_shared<TextRecognizer>(container_);
  }

  // Frames frame_000.png … with one line of text each, made into `name` by
  // the ffmpeg program at one frame per second.
  QString makeMovie(const QStringList& frameTexts, const QString& name, const QStringList& outputOptions) {
    // An empty result means that ffmpeg isn't installed, and callers skip on it. A failed run
    // still returns the path: the checks below are EXPECTs, since an ASSERT can't be used in a
    // function that returns a value.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return {};
    QDir frames(dir_.filePath(name + QStringLiteral(".frames")));
    frames.mkpath(QStringLiteral("."));
    for (int index = 0; index < frameTexts.size(); ++index) {
      // Width and height are both even, which the yuv420p pixel format of the movie tests needs.
      const auto rendered = test::renderTextImage({frameTexts[index]}, QSize(640, 160), 40);
      rendered.image.save(frames.filePath(QStringLiteral("frame_%1.png").arg(index, 3, 10, QLatin1Char('0'))));
    }
    const QString output = dir_.filePath(name);
    // Options apply to the file named after them: the frame rate of 1 stands before -i and belongs
    // to the images, while outputOptions are added after the input and just before the output.
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-framerate"), QStringLiteral("1"), QStringLiteral("-i"),
                          frames.filePath(QStringLiteral("frame_%03d.png"))};
    arguments += outputOptions;
    arguments.append(output);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();
    return output;
  }

  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  static QString textOf(const OCRTaskResult& result) {
    // An error becomes a test failure with its description, and the empty text returned lets the
    // test run on. The parallel test also calls this from worker threads.
    if (const auto* text = std::get_if<QString>(&result)) return *text;
    ADD_FAILURE() << std::get<OCRTaskError>(result).localizedDescription().toStdString();
    return {};
  }

  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<TextRecognizer> recognizer_;
  OCRCancellation notCancelled_;
};

TEST_F(OCRRecognitionTaskTest, ScreenshotGivesTheRecognizersTextOrItsError) {
  const QString path = dir_.filePath(QStringLiteral("shot.png"));
  ASSERT_TRUE(test::renderTextImage({QStringLiteral("Hello screenshot world")}).image.save(path));
  OCRScreenshotTask task(recognizer_);
  EXPECT_TRUE(textOf(task.recognize(QUrl::fromLocalFile(path), notCancelled_)).contains(QStringLiteral("Hello screenshot world")));

  // The name says JPEG and the contents don't, so the refusal has to come from reading the file.
  // The recognizer's own error kind is kept inside the task's error.
  const QString notImage = writeFile(QStringLiteral("fake.jpg"), "plain text");
  const OCRTaskResult failed = task.recognize(QUrl::fromLocalFile(notImage), notCancelled_);
  ASSERT_TRUE(std::holds_alternative<OCRTaskError>(failed));
  EXPECT_EQ(std::get<OCRTaskError>(failed).recognizerError(), TextRecognizerError::Kind::fileIsntImage);
}

TEST_F(OCRRecognitionTaskTest, GifSamplesEveryFifteenthFrame) {
  QStringList texts;
  // Texts count from 1 and frames from 0: frame 0 reads "Slide number 1" and frame 15 "Slide
  // number 16", the two that a step of 15 picks out of 16.
  for (int index = 1; index <= 16; ++index) texts.append(QStringLiteral("Slide number %1").arg(index));
  const QString gif = makeMovie(texts, QStringLiteral("slides.gif"), {});
  if (gif.isEmpty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  OCRGIFTask task(recognizer_);
  const QString text = textOf(task.recognize(QUrl::fromLocalFile(gif), notCancelled_));
  EXPECT_TRUE(text.startsWith(QLatin1Char('\n'))) << text.toStdString();
  // The line feed in the pattern matters: without it, "Slide number 1" would also be found in
  // "Slide number 16".
  EXPECT_TRUE(text.contains(QStringLiteral("Slide number 1\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Slide number 16\n"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Slide number 2\n"))) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("Slide")), 2) << "frames 0 and 15 only";

  OCRCancellation cancelled;
  cancelled.cancel();
  const OCRTaskResult stopped = task.recognize(QUrl::fromLocalFile(gif), cancelled);
  ASSERT_TRUE(std::holds_alternative<OCRTaskError>(stopped));
  EXPECT_EQ(std::get<OCRTaskError>(stopped).kind(), OCRTaskError::Kind::cancelled);

  const OCRTaskResult broken = task.recognize(QUrl::fromLocalFile(writeFile(QStringLiteral("broken.gif"), "GIF8")), notCancelled_);
  ASSERT_TRUE(std::holds_alternative<OCRTaskError>(broken));
  EXPECT_EQ(std::get<OCRTaskError>(broken).kind(), OCRTaskError::Kind::cantOpenGifFile);
}

TEST_F(OCRRecognitionTaskTest, VideoSamplesEverySecondUpToTheLastFrame) {
  const QString mp4 = makeMovie({QStringLiteral("Opening title card"), QStringLiteral("Middle agenda slide"),
                                 QStringLiteral("Closing thanks slide")},
                                QStringLiteral("talk.mp4"),
                                {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p")});
  if (mp4.isEmpty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  for (const OCRVideoTaskPriority priority : {OCRVideoTaskPriority::background, OCRVideoTaskPriority::normal}) {
    OCRVideoTask task(recognizer_, priority, 120);
    const QString text = textOf(task.recognize(QUrl::fromLocalFile(mp4), notCancelled_));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening title card"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Middle agenda slide"))) << text.toStdString();
    // The closing slide is read twice, at 2 s and at the duration of 3 s, so the count below is
    // made up of three times "slide" and once "card".
    EXPECT_TRUE(text.contains(QStringLiteral("Closing thanks slide"))) << "the duration gives the last frame: " << text.toStdString();
    // One tick, 1 s, 2 s and the end: four frames, each after a line feed.
    EXPECT_EQ(text.count(QStringLiteral("slide")) + text.count(QStringLiteral("card")), 4) << text.toStdString();
  }

  OCRCancellation cancelled;
  cancelled.cancel();
  OCRVideoTask task(recognizer_, OCRVideoTaskPriority::normal, 120);
  const OCRTaskResult stopped = task.recognize(QUrl::fromLocalFile(mp4), cancelled);
  ASSERT_TRUE(std::holds_alternative<OCRTaskError>(stopped));
  EXPECT_EQ(std::get<OCRTaskError>(stopped).kind(), OCRTaskError::Kind::cancelled) << "cancellation reaches the frame work";

  const OCRTaskResult broken = task.recognize(QUrl::fromLocalFile(writeFile(QStringLiteral("broken.mp4"), "not a movie")), notCancelled_);
  ASSERT_TRUE(std::holds_alternative<OCRTaskError>(broken));
  EXPECT_EQ(std::get<OCRTaskError>(broken).kind(), OCRTaskError::Kind::movie);
}

// An engine that reads a frame until it is told to stop, as the real one
// does between words; it notes that it began.
class EngineUntilStopped final : public TextRecognizerService {
 public:
  void recognizeText(const QImage&, const std::function<void(TextResult)>& completion) override { completion(QString()); }
  void recognizeEmails(const QImage&, const std::function<void(EmailsResult)>& completion) override {
    completion(QList<RecognizedEmail>());
  }
  TextResult recognizeTextAsync(const QImage&) override {
    began = true;
    // Bounded, so a cancellation that never reaches the engine fails the
    // test instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // isCancelled() takes no token, so the loop ends early only if the task has made its
    // cancellation known to the code running here. The pause of a millisecond keeps the wait from
    // taking a whole core.
    while (!OcrCancellationScope::isCancelled() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Returned after a stop as well, as ordinary text, so the cancelled error the test expects has
    // to come from the task.
    return QStringLiteral("never stopped\n");
  }
  TextResult recognizeTextInFile(const QUrl&) override { return QString(); }

  // Atomic, as the thread reading the frame sets it while the test's thread polls it.
  std::atomic<bool> began = false;
};

// A quit cancels the movie being recognised: the cancellation reaches the
// engine inside a frame, on whichever thread the frames are read.
TEST_F(OCRRecognitionTaskTest, ACancelledMovieStopsTheEngineInsideAFrame) {
  const QString mp4 = makeMovie({QStringLiteral("Only slide")}, QStringLiteral("one.mp4"),
                                {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p")});
  if (mp4.isEmpty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  DispatchQueue frames(QStringLiteral("com.kelvo.test.frames"));
  for (const OCRVideoTaskPriority priority : {OCRVideoTaskPriority::background, OCRVideoTaskPriority::normal}) {
    SCOPED_TRACE(priority == OCRVideoTaskPriority::normal ? "normal" : "background");
    const auto engine = std::make_shared<EngineUntilStopped>();
    OCRVideoTask task(engine, priority, 120, &frames);
    OCRCancellation cancellation;
    std::optional<OCRTaskResult> result;
    std::thread worker([&] { result = task.recognize(QUrl::fromLocalFile(mp4), cancellation); });
    // Cancelling waits for this, so that the stop arrives in the middle of a frame and not before
    // the first one.
    const bool began = QTest::qWaitFor([&] { return engine->began.load(); }, 30000);
    cancellation.cancel();
    // The join comes before the ASSERTs, since leaving with a joinable thread would end the
    // program; result is read only after it, when the worker has finished writing.
    worker.join();
    ASSERT_TRUE(began);
    ASSERT_TRUE(result && std::holds_alternative<OCRTaskError>(*result));
    EXPECT_EQ(std::get<OCRTaskError>(*result).kind(), OCRTaskError::Kind::cancelled);
  }
}

TEST_F(OCRRecognitionTaskTest, ScreenshotsRecognisedAtOnceGiveTheTextsOfOneAtATime) {
  struct Fixture {
    QStringList lines;
    QSize size;
    int pixelSize;
  };
  const Fixture fixtures[] = {
      {{QStringLiteral("Quarterly revenue report"), QStringLiteral("mail jane.doe@example.com today")}, {1400, 400}, 40},
      {{QStringLiteral("Small print under a photo"), QStringLiteral("second line 42")}, {900, 300}, 22},
      {{QStringLiteral("Settings")}, {600, 200}, 30},
      {{QStringLiteral("Ship it on Friday"), QStringLiteral("version 3.14.15"), QStringLiteral("all tests green")}, {1000, 500}, 34},
  };
  QList<QUrl> files;
  QStringList alone;
  OCRScreenshotTask task(recognizer_);
  // Each file is recognised alone first, and that text is what the parallel runs are compared
  // with. The fixtures hold different lines, so texts swapped between files would show.
  for (const Fixture& fixture : fixtures) {
    const QString path = dir_.filePath(QStringLiteral("shot%1.png").arg(files.size()));
    ASSERT_TRUE(test::renderTextImage(fixture.lines, fixture.size, fixture.pixelSize).image.save(path));
    files.append(QUrl::fromLocalFile(path));
    alone.append(textOf(task.recognize(files.last(), notCancelled_)));
    EXPECT_TRUE(alone.last().contains(fixture.lines.first())) << alone.last().toStdString();
  }

  // Every file three times over, on as many workers as files, each with
  // its own engine reused for the next files it is given.
  OCRAsyncQueue queue([count = files.size()] { return OCRWorkerPolicy{count, false}; }, QStringLiteral("test.parallel"));
  constexpr int rounds = 3;
  // The queued work holds references to this call's mutex and results, so the loop over the
  // messages must see 3 × 4 = 12 completions before the lambda returns.
  const auto burst = [&] {
    std::mutex mutex;
    std::map<QString, QStringList> results;
    for (int round = 0; round < rounds; ++round) {
      for (const QUrl& file : files) {
        const QString id = file.fileName() + QString::number(round);
        queue.enqueue(id, [&, file](const OCRCancellation& cancellation) {
          // Recognition runs outside the lock, which covers only the map; holding it here would
          // make the workers take turns.
          const QString text = textOf(task.recognize(file, cancellation));
          std::lock_guard lock(mutex);
          results[file.fileName()].append(text);
        });
      }
    }
    EXPECT_EQ(queue.workerCount(), files.size());
    for (int completed = 0; completed < rounds * files.size();) {
      const auto message = queue.stream().next(std::chrono::seconds(60));
      ASSERT_TRUE(message.has_value()) << "recognition ended";
      if (message->kind == OCRAsyncQueueMessage::Kind::taskCompleted) ++completed;
    }
    std::lock_guard lock(mutex);
    for (qsizetype index = 0; index < files.size(); ++index) {
      EXPECT_EQ(results[files[index].fileName()], QStringList(rounds, alone[index])) << files[index].fileName().toStdString();
    }
  };
  burst();
  // The next burst finds one worker with the engine it used, and the others
  // make theirs while it recognises.
  ASSERT_EQ(queue.workerCount(), 1);
  burst();
}

}  // namespace
}  // namespace kelvo
