/*
 * Tests the recorder from the choice of the output size down to the movie file itself. The
 * recorder tests set up a FakeDisplay, make a ModernScreenRecorder on it, run and end a recording,
 * and compare what the delegate was told with what ffprobe finds on the disk. The StreamOutput and
 * MovieWriter tests leave the recorder out and pass in frames with chosen times, so that pauses,
 * uneven frames and cut-off files can be checked to the frame. Where a length matters, the
 * recorder tests wait for frames written and not for a fixed time, and accept a range, so a slow
 * machine doesn't fail them.
 */
#include "platform/dispatch/main_queue.h"
#include "platform/media/movie_writer.h"
#include "recording/engine/av_asset_writer_factory.h"
#include "recording/engine/modern_screen_recorder.h"
#include "recording/engine/stream_output.h"
#include "recording/movie_probe.h"
#include "recording/recording_fakes.h"
#include "support/posted_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace kelvo {
namespace {

using namespace kelvo::testing;

TEST(AVAssetWriterFactoryTest, OutputSizeFollowsScaleQualityAndTheLimit) {
  // With a scale of 2, 1440 x 900 doubles at high quality, stays at medium and halves at low. A
  // width above 4096 is brought down to it and the height follows: 2560 x 1440 doubles to 5120 x
  // 2880 and ends as 4096 x 2304, and 3000 x 1000 ends as 4096 x 1365. With a scale of 1, low
  // quality takes a quarter: 3 x 100 gives 0.75 x 25, and the width is cut to 0.
  struct Case {
    int scale;
    VideoQuality quality;
    double width, height;
    QSize expected;
  } cases[] = {
      {2, VideoQuality::high, 1440, 900, {2880, 1800}},  {2, VideoQuality::low, 1440, 900, {720, 450}},
      {2, VideoQuality::medium, 1440, 900, {1440, 900}}, {2, VideoQuality::high, 2560, 1440, {4096, 2304}},
      {2, VideoQuality::high, 3000, 1000, {4096, 1365}}, {1, VideoQuality::low, 3, 100, {0, 25}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AVAssetWriterFactory::outputVideoSize(c.scale, c.quality, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }
  QString error;
  // The last case again: the size is refused after scaling, so the message names 0 x 25 and not
  // the 3 x 100 passed in.
  EXPECT_FALSE(AVAssetWriterFactory::makeVideoInput(QSizeF(3, 100), 1, VideoQuality::low, &error));
  EXPECT_EQ(error, QStringLiteral("Invalid videoSize: width and height must be > 0. Got: (width: 0, height: 25)"));
}

// The delegate's notifications, in order.
class RecordingDelegate final : public ScreenRecorderDelegate {
 public:
  void screenRecorderDidStart() override { events.push_back(QStringLiteral("didStart")); }
  void screenRecorderDidFail(const QString& error) override { events.push_back(QStringLiteral("didFail:") + error); }
  void screenRecorderDidFinish(const ScreencastResult& result) override {
    result_ = result;
    events.push_back(QStringLiteral("didFinish"));
  }
  void screenRecorderDidPause() override { events.push_back(QStringLiteral("didPause")); }
  void screenRecorderDidResume() override { events.push_back(QStringLiteral("didResume")); }
  void screenRecorderWasInterrupted(const std::optional<QString>& error) override {
    // An interruption that carries no error is noted as "none", which tells sleep or lock from a
    // failure with a text.
    events.push_back(QStringLiteral("wasInterrupted:") + error.value_or(QStringLiteral("none")));
  }
  QStringList events;
  // The movie's URL after a success or the text of the error; unset until didFinish has come.
  std::optional<ScreencastResult> result_;
};

class ScreenRecorderTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("Screen Cast.mp4")); }

  // Makes a recorder for the display as it is set up at this moment; null on failure, with the
  // reason in `error`. The default selection has odd sides, 201 x 151, so that the movie has to be
  // rounded to 200 x 150.
  std::shared_ptr<ModernScreenRecorder> make(QString* error = nullptr, std::optional<MediaInputDevice> mic = {},
                                             QRectF rect = QRectF(10, 20, 201, 151)) {
    ModernScreenRecorder::Input input;
    input.destination = QUrl::fromLocalFile(path());
    input.screen = display.screen();
    input.selectionRectangle = rect;
    input.audioDevice = std::move(mic);
    input.quality = VideoQuality::high;
    QString why;
    auto recorder = ModernScreenRecorder::make(input, false, nullptr, display.environment(), &why);
    if (error) *error = why;
    // Attached only once the recorder exists, so a failed construction reaches the test through
    // `error` and not through an event.
    if (recorder) recorder->setDelegate(delegate);
    return recorder;
  }

  // Runs the main loop until the completion has been called. A failed ASSERT in here leaves this
  // helper only, and the test goes on after it.
  void stopAndWait(ModernScreenRecorder& recorder) {
    bool done = false;
    recorder.stop([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
  }

  // Starts the recording, and returns once its movie holds `seconds` of
  // frames at 30 a second.
  bool startAndRecord(ModernScreenRecorder& recorder, double seconds) {
    // Started before the recorder, so the clock covers the whole recording and can serve as the
    // upper bound of its length.
    running.start();
    if (recorder.start() != std::nullopt) return false;
    // Adding a half rounds to the nearest frame: 2.5 seconds give 75.5, cut to 75.
    const int frames = static_cast<int>(seconds * 30 + 0.5);
    return waitUntil([&] { return recorder.framesWritten() >= frames; });
  }

  // How long the recording has run since startAndRecord started it, in
  // seconds: no movie of it can be longer.
  double secondsRunning() const { return static_cast<double>(running.nsecsElapsed()) / 1e9; }

  // The movie's length: at least the seconds waited for, at most as long as
  // the recording ran (and the container's rounding).
  void expectLength(double duration, double waitedFor, double ranFor) const {
    // A wait of 1.0 second in a run of 1.4 seconds allows lengths from 0.99 to 1.45.
    EXPECT_GE(duration, waitedFor - 0.01);
    EXPECT_LE(duration, ranFor + 0.05);
  }

  QTemporaryDir dir;
  QElapsedTimer running;
  // The environment's functions point to this member. The recorders are locals of the tests, so
  // they are gone before it is destroyed.
  FakeDisplay display;
  // make gives this one to each recorder, so replacing it gives the next recorder an empty list of
  // events.
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ScreenRecorderTest, RecordsOneEvenH264StreamAndNoSoundWithoutAMicrophone) {
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->state(), ScreenRecorderState::notRecording);
  ASSERT_TRUE(startAndRecord(*recorder, 1.0));
  EXPECT_EQ(recorder->state(), ScreenRecorderState::recording);
  stopAndWait(*recorder);
  // Read after the stop has completed, because frames can still be added while the recording is
  // being stopped.
  const double ranFor = secondsRunning();

  EXPECT_EQ(delegate->events, (QStringList{QStringLiteral("didStart"), QStringLiteral("didFinish")}));
  ASSERT_TRUE(delegate->result_);
  EXPECT_EQ(std::get<QUrl>(*delegate->result_), QUrl::fromLocalFile(path()));
  EXPECT_EQ(recorder->state(), ScreenRecorderState::notRecording);
  // The fake source sets this after joining its thread, so the capture has really ended and no
  // frame can follow.
  EXPECT_TRUE(display.frames->stopped);
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_EQ(probe.count(QStringLiteral("audio")), 0);
  const MovieStream* video = probe.first(QStringLiteral("video"));
  EXPECT_EQ(video->codec, QStringLiteral("h264"));
  EXPECT_EQ(QSize(video->width, video->height), QSize(200, 150));
  expectLength(probe.duration, 1.0, ranFor);
  // 30 frames a second, every second.
  EXPECT_EQ(video->averageFrameRate, QStringLiteral("30/1"));
  // Equal rates show an even movie; the average alone could hide long and short frames that
  // balance out.
  EXPECT_EQ(video->baseFrameRate, QStringLiteral("30/1"));
  // A movie of exactly one second has 30 packets; the tolerance lets the count be one frame off.
  EXPECT_NEAR(video->packets, video->duration * 30, 1.5);

  // A second stop tells nothing.
  stopAndWait(*recorder);
  EXPECT_EQ(delegate->events.size(), 2);
}

TEST_F(ScreenRecorderTest, ARecordingWithoutFramesFailsAndLeavesNoFile) {
  display.silent = true;
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  // The start succeeds, because nothing is known yet about the frames to come.
  ASSERT_EQ(recorder->start(), std::nullopt);
  // Six frame times pass without a frame.
  ASSERT_TRUE(waitUntil([&] { return display.frames->ticks >= 6; }));
  EXPECT_EQ(display.frames->delivered, 0);
  stopAndWait(*recorder);
  ASSERT_TRUE(delegate->result_);
  // The failure arrives as the result of the stop: a text in the place where a good recording has
  // its URL.
  ASSERT_TRUE(std::holds_alternative<QString>(*delegate->result_));
  EXPECT_EQ(std::get<QString>(*delegate->result_), QStringLiteral("No frame was recorded"));
  EXPECT_EQ(recorder->state(), ScreenRecorderState::error);
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ScreenRecorderTest, AToneThroughTheMicrophoneBecomesAnAacTrackOfTheRecordingsLength) {
  auto recorder = make(nullptr, MediaInputDevice{QStringLiteral("tone"), QStringLiteral("Tone")});
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(startAndRecord(*recorder, 1.5));
  stopAndWait(*recorder);
  const double ranFor = secondsRunning();
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("audio")), 1);
  const MovieStream* audio = probe.first(QStringLiteral("audio"));
  const MovieStream* video = probe.first(QStringLiteral("video"));
  EXPECT_EQ(audio->codec, QStringLiteral("aac"));
  EXPECT_EQ(audio->channels, 1);
  EXPECT_EQ(audio->sampleRate, 16000);
  // An AAC packet holds 1024 samples, which is 64 ms at 16000 a second, so the sound can't end
  // exactly with the last frame. The tolerance is about three packets.
  EXPECT_NEAR(audio->duration, video->duration, 0.2);
  expectLength(video->duration, 1.5, ranFor);
}

TEST_F(ScreenRecorderTest, AMicrophoneLostMidRecordingInterruptsItOnceNamingItAndKeepsThePlayableMovie) {
  display.microphoneFailsAfterMs = 700;
  auto recorder = make(nullptr, MediaInputDevice{QStringLiteral("tone"), QStringLiteral("Desk Mic")});
  ASSERT_NE(recorder, nullptr);
  ASSERT_EQ(recorder->start(), std::nullopt);
  // The first event is didStart and the second is the loss, due about 700 ms after the
  // microphone's start. The list is added to the message to show what came instead.
  ASSERT_TRUE(waitUntil([&] { return delegate->events.size() >= 2; }, 5000)) << delegate->events.join(u'|').toStdString();
  ASSERT_EQ(delegate->events.size(), 2);
  const QString told = delegate->events.last();
  EXPECT_TRUE(told.startsWith(QStringLiteral("wasInterrupted:"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("\"Desk Mic\""))) << told.toStdString();
  EXPECT_TRUE(told.contains(ToneAudioSource::failureReason())) << told.toStdString();
  // The owner's answer to an interruption closes the movie; nothing more is told.
  bool done = false;
  recorder->stopAfterInterruption([&done] { done = true; });
  ASSERT_TRUE(waitUntil([&done] { return done; }));
  EXPECT_EQ(delegate->events.size(), 2);
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  ASSERT_EQ(probe.count(QStringLiteral("audio")), 1);
  // The sound ends with the microphone, so its track is about 0.7 seconds long; 0.45 to 0.95 is
  // accepted.
  EXPECT_NEAR(probe.first(QStringLiteral("audio"))->duration, 0.7, 0.25);
}

TEST_F(ScreenRecorderTest, AMicrophoneLostBeforeTheStartIsToldOnceTheRecordingRuns) {
  display.microphoneFailsAfterMs = 0;
  auto recorder = make(nullptr, MediaInputDevice{QStringLiteral("tone"), QStringLiteral("Desk Mic")});
  ASSERT_NE(recorder, nullptr);
  // The loss reaches the main thread before the recording starts.
  ASSERT_TRUE(waitUntil([&] { return display.microphones->failuresTold()->load() == 1; }));
  ASSERT_TRUE(test::waitForPostedEvents());
  // The loss has been handled on the main thread by now, yet it is held back: nothing may be told
  // before didStart.
  EXPECT_TRUE(delegate->events.isEmpty());
  ASSERT_EQ(recorder->start(), std::nullopt);
  // The main loop doesn't run between the start and this check, so start itself must have told
  // both events, in this order.
  ASSERT_EQ(delegate->events.size(), 2) << delegate->events.join(u'|').toStdString();
  EXPECT_EQ(delegate->events.first(), QStringLiteral("didStart"));
  EXPECT_TRUE(delegate->events.last().startsWith(QStringLiteral("wasInterrupted:The microphone \"Desk Mic\"")))
      << delegate->events.last().toStdString();
  bool done = false;
  recorder->stopAfterInterruption([&done] { done = true; });
  ASSERT_TRUE(waitUntil([&done] { return done; }));
  EXPECT_EQ(delegate->events.size(), 2);
}

TEST_F(ScreenRecorderTest, FailedConstructionsReportWhyAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::function<void(FakeDisplay&)> arrange;
    std::optional<MediaInputDevice> mic;
    QRectF rect;
    QString error;
  } cases[] = {
      {"missing display", [](FakeDisplay& d) { d.displayMissing = true; }, std::nullopt, QRectF(0, 0, 100, 100),
       QStringLiteral("Can't find display with ID 7 in sharable content")},
      {"microphone that cannot be added", [](FakeDisplay& d) { d.missingMicrophone = QStringLiteral("gone"); },
       MediaInputDevice{QStringLiteral("gone"), QStringLiteral("Gone")}, QRectF(0, 0, 100, 100),
       QStringLiteral("The microphone \"Gone\" can't be opened: no such device")},
      {"empty selection", [](FakeDisplay&) {}, std::nullopt, QRectF(0, 0, 0, 100),
       QStringLiteral("Invalid videoSize: width and height must be > 0. Got: (width: 0, height: 100)")},
  };
  for (const Case& c : cases) {
    // A fresh display clears the switches of the case before. It has to be arranged before make,
    // which copies the microphone settings into the environment.
    display = FakeDisplay();
    c.arrange(display);
    QString error;
    EXPECT_EQ(make(&error, c.mic, c.rect), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(QFile::exists(path())) << c.name;
  }
}

TEST_F(ScreenRecorderTest, AFailedStartIsReportedOnceAndRemovesTheFile) {
  display.startError = QStringLiteral("Can't connect to the X server to record the screen");
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  // The file exists from the construction on, which is why a start that fails has to remove it.
  EXPECT_TRUE(QFile::exists(path()));
  EXPECT_EQ(recorder->start(), display.startError);
  EXPECT_EQ(recorder->state(), ScreenRecorderState::error);
  // The whole list is compared, so a didStart before the failure would be noticed too.
  EXPECT_EQ(delegate->events, QStringList{QStringLiteral("didFail:") + display.startError});
  EXPECT_FALSE(QFile::exists(path()));
  // A failed start must not leave the recorder listening for sleep and lock.
  EXPECT_EQ(display.interruptions->observers, 0);
  // The stop still has to call its completion after a failure, but it adds no event.
  stopAndWait(*recorder);
  EXPECT_EQ(delegate->events.size(), 1);
}

TEST_F(ScreenRecorderTest, SleepOrLockInterruptsOnceAndTheStopAfterItEndsTheCaptureToo) {
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(startAndRecord(*recorder, 0.5));
  EXPECT_EQ(display.interruptions->observers, 1);
  // A copy, because the first interruption makes the recorder stop observing, which clears the
  // shared function. The copy lets the test interrupt a second time.
  auto interrupt = display.interruptions->interrupted;
  ASSERT_TRUE(interrupt);
  interrupt();
  EXPECT_EQ(delegate->events.last(), QStringLiteral("wasInterrupted:none"));
  EXPECT_EQ(display.interruptions->observers, 0);
  // A second interruption, or a writing error, while it is being finished
  // changes nothing.
  interrupt();
  recorder->handleStreamError(QStringLiteral("late"));
  EXPECT_EQ(delegate->events.size(), 2);

  bool done = false;
  recorder->stopAfterInterruption([&done] { done = true; });
  // Asked again while the first stop may still be under way: this must not disturb it or add an
  // event.
  recorder->stopAfterInterruption([] {});
  ASSERT_TRUE(waitUntil([&done] { return done; }));
  const double ranFor = secondsRunning();
  EXPECT_EQ(recorder->state(), ScreenRecorderState::notRecording);
  EXPECT_TRUE(display.frames->stopped);
  EXPECT_EQ(delegate->events.size(), 2);
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  expectLength(probe.duration, 0.5, ranFor);
}

TEST_F(ScreenRecorderTest, TerminationCompletesTheMovieBeforeReturning) {
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(startAndRecord(*recorder, 0.6));
  recorder->handleTermination();
  const double ranFor = secondsRunning();
  // Nothing runs on the main loop in between: the file is complete now.
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  expectLength(probe.duration, 0.6, ranFor);
  // A recording ended this way is not reported as finished: the start remains the only event.
  EXPECT_EQ(delegate->events, QStringList{QStringLiteral("didStart")});
}

// At the program's end the main queue is closed and the recorder's owner
// lets go of it while its movie is being finished: the release waits for the
// movie, and no finishing thread is left holding the recorder.
TEST_F(ScreenRecorderTest, ARecorderReleasedWhileItsMovieIsFinishedWaitsForTheMovie) {
  auto recorder = make();
  ASSERT_NE(recorder, nullptr);
  ASSERT_EQ(recorder->start(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return recorder->framesWritten() >= 10; }));
  MainQueue::close();
  bool done = false;
  recorder->stop([&done] { done = true; });
  // A weak pointer doesn't keep the recorder alive, so after the reset it shows whether something
  // else still does.
  const std::weak_ptr<ModernScreenRecorder> released = recorder;
  // Drops the test's only owning reference. The release has to wait for the movie by itself,
  // because the main loop doesn't run before the probe below.
  recorder.reset();
  // Reopened before the ASSERT below, which can leave the test early, so that the tests after this
  // one find the queue open.
  MainQueue::reopenForTesting();
  EXPECT_TRUE(released.expired()) << "a finishing thread holds the recorder";
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable) << "the movie was not finished when the release returned";
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  // Gives a completion that was queued after all the chance to run, so that the check after it
  // means something.
  QCoreApplication::processEvents();
  EXPECT_FALSE(done) << "the completion of a released recorder ran";
}

// Files of this process may grow to `bytes` only while it lives: writes
// past it fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default the signal for a write past the limit ends the process. Once it is ignored, the
    // write returns an error that the movie writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered. A lowered hard limit could not be raised again without
    // privileges, and lift would fail.
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() { lift(); }
  bool ok() const { return ok_; }
  void lift() {
    // The limit holds for the whole process and is inherited by child processes, so the tests lift
    // it before they run ffprobe. Clearing `ok_` keeps the destructor from restoring it a second
    // time.
    if (ok_) setrlimit(RLIMIT_FSIZE, &previous_);
    ok_ = false;
  }

 private:
  rlimit previous_{};
  bool ok_ = false;
};

TEST_F(ScreenRecorderTest, AFailedWriteInterruptsTheRecordingAndKeepsWhatReachedTheFileWhenItPlays) {
  struct Case {
    const char* what;
    rlim_t limit;
    QRectF rect;
    bool kept;
  } cases[] = {
      // Not even the first second fits: nothing playable, nothing left.
      {"nothing fits", 64 * 1024, QRectF(0, 0, 640, 480), false},
      {"seconds fit", 1024 * 1024, QRectF(0, 0, 160, 120), true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    // The cases share one path, so what an earlier one left is removed; the check for the file
    // below then speaks of this case alone.
    QFile::remove(path());
    delegate = std::make_shared<RecordingDelegate>();
    // Noise hardly compresses, so the file grows to its limit well within the wait below.
    display.noisy = true;
    FileSizeLimit limit(item.limit);
    ASSERT_TRUE(limit.ok());
    auto recorder = make(nullptr, std::nullopt, item.rect);
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(recorder->start(), std::nullopt);
    // Kept in a variable and checked after the lift, so that a failed check isn't reported while
    // the limit still holds.
    const bool interrupted = waitUntil([this] { return delegate->events.size() >= 2; }, 15000);
    limit.lift();
    ASSERT_TRUE(interrupted);
    EXPECT_TRUE(delegate->events.last().startsWith(QStringLiteral("wasInterrupted:Can't write to the movie file")))
        << delegate->events.last().toStdString();
    bool done = false;
    recorder->stopAfterInterruption([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    ASSERT_EQ(QFile::exists(path()), item.kept);
    if (!item.kept) continue;
    // The limit is already lifted when the movie is closed, so this also shows that closing adds
    // nothing beyond the 1,048,576 bytes that were allowed.
    EXPECT_LE(QFileInfo(path()).size(), qint64(item.limit));
    const MovieProbe probe = probeMovie(path());
    ASSERT_TRUE(probe.readable);
    // The noise fills the file after some time only, so about a second of movie at least must have
    // been saved by then.
    EXPECT_GT(probe.duration, 0.9);
    const std::vector<double> times = videoPacketTimes(path());
    EXPECT_GE(times.size(), 30u) << "a second of frames or more";
  }
}

TEST_F(ScreenRecorderTest, AFinishThatCantWriteReportsTheErrorAndKeepsTheSecondsWritten) {
  auto recorder = make(nullptr, std::nullopt, QRectF(0, 0, 320, 240));
  ASSERT_NE(recorder, nullptr);
  // These are 75 frames, enough for a good part of them to be in the file before it is kept from
  // growing.
  ASSERT_TRUE(startAndRecord(*recorder, 2.5));
  // The disk is full from now on: the rest of the movie and its final index
  // can't be written.
  FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(path()).size()));
  ASSERT_TRUE(limit.ok());
  bool done = false;
  recorder->stop([&done] { done = true; });
  ASSERT_TRUE(waitUntil([&done] { return done; }));
  limit.lift();
  ASSERT_TRUE(delegate->result_);
  ASSERT_TRUE(std::holds_alternative<QString>(*delegate->result_));
  const QString error = std::get<QString>(*delegate->result_);
  // Which write meets the limit first is a matter of timing, so both messages are accepted.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Can't write to the movie file")) ||
              error.startsWith(QStringLiteral("Can't finish the movie file")))
      << error.toStdString();
  EXPECT_EQ(recorder->state(), ScreenRecorderState::error);
  ASSERT_TRUE(QFile::exists(path())) << "what was written stays";
  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  // At least 30 of the 75 frames waited for must have survived, although the movie was never
  // completed.
  EXPECT_GE(videoPacketTimes(path()).size(), 30u);
}

TEST(StreamOutputTest, PausedSpansLeaveNoGapAndLateFramesAreDropped) {
  QTemporaryDir dir;
  MovieWriterSettings settings;
  settings.path = dir.filePath(QStringLiteral("paused.mp4"));
  settings.width = 64;
  settings.height = 48;
  settings.audio = true;
  QString error;
  std::shared_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
  ASSERT_NE(writer, nullptr) << error.toStdString();
  StreamOutput output(writer);
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::red);
  // A start far from zero shows that the movie counts from its first frame and not from the
  // clock's own zero.
  const qint64 base = 1'000'000'000;
  auto frameAt = [&](qint64 micros) {
    // The encoder keeps up when it is given a moment per frame.
    waitUntil([&] { return writer->isReadyForMoreMediaData(); });
    output.streamDidOutputFrame(ScreenFrame{image, base + micros});
  };
  // Sound before the first frame never reaches the movie.
  output.appendAudioSampleBuffer(AudioChunk{std::vector<float>(160, 0.1f), 16000, base - 20'000});
  for (int i = 0; i < 30; ++i) frameAt(i * 33'333);
  // The last frame before it is at 29 * 33,333 = 966,657, so the pause cuts off no frame that was
  // already passed on.
  output.pause(base + 1'000'000);
  output.pause(base + 1'200'000);  // Keeps the first pause's time.
  frameAt(1'100'000);              // Dropped while paused.
  output.resume(base + 1'500'000);
  output.resume(base + 1'700'000);  // Without a pause: nothing.
  // 1,500,000 - 1,000,000. Had the second pause or the second resume counted, this would be
  // 300,000 or 700,000.
  EXPECT_EQ(output.totalPausedMicros(), 500'000);
  // Caught before the pause, delivered after it: its shifted time is not
  // after the last frame's, so it is dropped.
  frameAt(966'666);
  // The late frame would land at 966,666 - 500,000 = 466,666, which is before 966,657, so the
  // latest time stays where it was.
  EXPECT_EQ(output.latestVideoSampleTime(), base + 29 * 33'333);
  // The first of these lands at 1,500,000 - 500,000 = 1,000,000, one frame time after 966,657, so
  // the movie goes on without a gap.
  for (int i = 0; i < 30; ++i) frameAt(1'500'000 + i * 33'333);
  EXPECT_EQ(output.firstVideoSampleTime(), base);
  // In numbers, 1,966,657 after the base: the time of the last frame less the half second of the
  // pause.
  EXPECT_EQ(output.latestVideoSampleTime(), base + 1'500'000 + 29 * 33'333 - 500'000);
  EXPECT_EQ(writer->finish(), QString());
  // 30 frames before the pause and 30 after it; the one sent during the pause and the late one are
  // not among them.
  EXPECT_EQ(writer->framesWritten(), 60);

  const std::vector<double> times = videoPacketTimes(settings.path);
  ASSERT_EQ(times.size(), 60u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
  // The last frame starts at about 1.97 seconds. With the pause left in it would start at about
  // 2.47.
  EXPECT_NEAR(times.back(), 2.0, 0.1);
}

TEST(MovieWriterTest, TheMovieRunsAtThirtyFramesASecondThroughLateEarlyAndMissingFrames) {
  QTemporaryDir dir;
  MovieWriterSettings settings;
  settings.path = dir.filePath(QStringLiteral("steady.mp4"));
  settings.width = 64;
  settings.height = 48;
  QString error;
  std::unique_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
  ASSERT_NE(writer, nullptr) << error.toStdString();
  writer->startSession(0);
  QImage frame(64, 48, QImage::Format_RGB32);
  for (int i = 0; i < 90; ++i) {
    // Frames 40 to 45 never come, which leaves a hole of 0.2 seconds that the writer has to fill
    // to keep the rate steady.
    if (i >= 40 && i < 46) continue;  // the grabber fell behind
    // Up to 12 ms early or late, and a second frame within one tick.
    const qint64 jitter = i == 0 ? 0 : (i % 3 - 1) * 12'000;
    frame.fill(QColor::fromHsv(i * 4 % 360, 255, 255));
    ASSERT_TRUE(waitUntil([&] { return writer->isReadyForMoreMediaData(); }));
    // `i % 3 - 1` runs through -1, 0 and 1: frame 3 comes 12 ms early at 87,999 and frame 5 comes
    // 12 ms late at 178,665. Frame 0 is left at 0, since it would otherwise lie before the
    // session's start.
    ASSERT_TRUE(writer->appendVideo(frame, i * 33'333 + jitter));
    // The two times are 1,987,980 and 1,989,980, both nearest to tick 60 of the movie. The second
    // frame is accepted but must not make the movie longer.
    if (i == 60) {
      ASSERT_TRUE(waitUntil([&] { return writer->isReadyForMoreMediaData(); }));
      ASSERT_TRUE(writer->appendVideo(frame, i * 33'333 + jitter + 2'000));
    }
  }
  ASSERT_EQ(writer->finish(), QString());
  const MovieProbe probe = probeMovie(settings.path);
  ASSERT_TRUE(probe.readable);
  const MovieStream* video = probe.first(QStringLiteral("video"));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->averageFrameRate, QStringLiteral("30/1"));
  EXPECT_EQ(video->baseFrameRate, QStringLiteral("30/1"));
  // 85 frames were passed in: 84 from the loop and the extra one. The extra one shares its tick,
  // and the six missing ones are filled, so 85 - 1 + 6 = 90.
  EXPECT_EQ(video->packets, 90);
  EXPECT_NEAR(probe.duration, 3.0, 0.05);
}

TEST(MovieWriterTest, AMovieCutOffWhileItIsWrittenPlaysUpToTheCut) {
  QTemporaryDir dir;
  MovieWriterSettings settings;
  settings.path = dir.filePath(QStringLiteral("recording.mp4"));
  settings.width = 64;
  settings.height = 48;
  QString error;
  std::unique_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
  ASSERT_NE(writer, nullptr) << error.toStdString();
  writer->startSession(0);
  QImage frame(64, 48, QImage::Format_RGB32);
  for (int i = 0; i < 120; ++i) {
    // Noise makes the frames' packets large and of similar size, so that a cut at a share of the
    // bytes also takes away a like share of the frames.
    quint32 state = 2463534242u + static_cast<quint32>(i);
    for (int y = 0; y < 48; ++y) {
      auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
      for (int x = 0; x < 64; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        line[x] = 0xff000000u | state;
      }
    }
    // Waiting for room before each frame keeps the writer from falling behind, so that all 120
    // frames are accepted.
    ASSERT_TRUE(waitUntil([&] { return writer->isReadyForMoreMediaData(); }));
    ASSERT_TRUE(writer->appendVideo(frame, i * 33'333));
  }
  // Four seconds are queued and the writer is still at work: what the file
  // holds now is what a kill or a power cut leaves, without a final index.
  // The writer sends each frame's packets to the file before it counts it.
  ASSERT_TRUE(waitUntil([&] { return writer->framesWritten() == 120; }));
  QFile file(settings.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Read before finish is called, since finishing would complete the file and spoil the case.
  const QByteArray killed = file.readAll();
  file.close();

  // A full disk cuts it anywhere.
  struct Cut {
    // The least counts leave room for frames that are lost at the cut: half of the bytes must give
    // 30 of the 120 frames, and the whole unfinished file 60.
    double fraction;
    size_t leastFrames;
  } cuts[] = {{0.5, 30}, {1.0, 60}};
  for (const Cut& cut : cuts) {
    const QString cutPath = dir.filePath(QStringLiteral("cut %1.mp4").arg(cut.fraction));
    QFile copy(cutPath);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(killed.left(qsizetype(killed.size() * cut.fraction)));
    copy.close();
    EXPECT_TRUE(probeMovie(cutPath).readable) << cut.fraction;
    // Decoded frames are counted here and not packets, because a packet that is listed need not
    // give a picture.
    EXPECT_GE(frameColours(cutPath).size(), cut.leastFrames) << cut.fraction << " of the file decodes";
  }
  // The writer was not disturbed by the reading: finished in the regular way, the movie holds all
  // 120 frames.
  EXPECT_EQ(writer->finish(), QString());
  EXPECT_EQ(videoPacketTimes(settings.path).size(), 120u);
}

TEST(MovieWriterTest, FinishingTwiceFinishesOnceAndAnUnwritableFolderFailsAtOnce) {
  QTemporaryDir dir;
  MovieWriterSettings settings;
  settings.path = dir.filePath(QStringLiteral("no/such/folder/movie.mp4"));
  settings.width = 33;
  settings.height = 17;
  QString error;
  // The file is opened on creation, so a path that can't be written shows up here and not at the
  // first frame.
  EXPECT_EQ(MovieWriter::create(settings, &error), nullptr);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Can't create the movie file"))) << error.toStdString();

  settings.path = dir.filePath(QStringLiteral("movie.mp4"));
  std::unique_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
  ASSERT_NE(writer, nullptr);
  // The sides are rounded down to even numbers, 33 to 32 and 17 to 16. Frames may still come in
  // the odd size, as those below do.
  EXPECT_EQ(writer->settings().width, 32);
  EXPECT_EQ(writer->settings().height, 16);
  EXPECT_FALSE(writer->appendVideo(QImage(33, 17, QImage::Format_RGB32), 0));  // Before the session.
  writer->startSession(0);
  QImage frame(33, 17, QImage::Format_RGB32);
  frame.fill(Qt::blue);
  EXPECT_TRUE(writer->appendVideo(frame, 0));
  EXPECT_FALSE(writer->appendVideo(frame, 0));  // Not after the last one.
  EXPECT_TRUE(writer->appendVideo(frame, 33'333));
  EXPECT_EQ(writer->finish(), QString());
  // The second call answers as the first did and doesn't report an error.
  EXPECT_EQ(writer->finish(), QString());
  // The time is later than the last frame's, so it is the finished movie that refuses the frame
  // and not the order of times.
  EXPECT_FALSE(writer->appendVideo(frame, 66'666));
  EXPECT_EQ(probeMovie(settings.path).count(QStringLiteral("video")), 1);
}

}  // namespace
}  // namespace kelvo
