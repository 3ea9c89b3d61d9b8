/*
 * Runs the screencast scene and the recording manager against a scripted recorder and compares, as
 * strings, what reaches the event handlers and the output. FakeAssembler gives each start a new
 * FakeRecorder, which reports through its delegate; EventsLog and OutputLog keep what comes out at
 * the far end. The fake starts, pauses and resumes at once but queues its endings on the
 * application object, so a test must turn the event loop before it checks how a recording ended.
 * KeptMovieTest uses the same fakes over the library fixture, to follow a file that a failed
 * recording left behind.
 */
#include "core/copy_restored_files_service.h"
#include "core/open_recordings.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "library/library_fixture.h"
#include "recording/engine/audio_recorder.h"
#include "recording/engine/screen_recording_manager.h"
#include "recording/recording_fakes.h"
#include "recording/session/screencast_scene_manager.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kelvo {
namespace {

using namespace kelvo::testing;

// A recorder that does what it is told at once, or fails its start.
class FakeRecorder final : public AnyScreenRecorder {
 public:
  // The delegate is held weakly, so the fake keeps nobody alive; each callback locks it first and
  // is dropped when it is gone.
  void setDelegate(const std::weak_ptr<ScreenRecorderDelegate>& delegate) override { delegate_ = delegate; }
  ScreenRecorderState state() const override { return state_; }
  const Screen& screen() const override { return screen_; }
  // The origin (1, 2) is what the logs show as willStart(1,2).
  QRectF selectionRectangle() const override { return QRectF(1, 2, 30, 40); }

  // The state changes before the delegate is told, so a delegate that asks for it inside the
  // callback sees the new one. A failure goes out twice, through the delegate and as the return
  // value, yet the tests expect a single didFail.
  std::optional<QString> start() override {
    if (startError) {
      state_ = ScreenRecorderState::error;
      if (auto d = delegate_.lock()) d->screenRecorderDidFail(*startError);
      return startError;
    }
    state_ = ScreenRecorderState::recording;
    if (auto d = delegate_.lock()) d->screenRecorderDidStart();
    return std::nullopt;
  }
  // Counts every request, even one that finds nothing to finish; in that case done runs before
  // stop returns and the delegate hears nothing.
  void stop(std::function<void()> done) override {
    ++stops;
    if (state_ != ScreenRecorderState::recording) return done();
    // Finishing takes a while: the result comes on a later turn of the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, done] {
          // finishError is read when the queued block runs, not when stop is called, so a test may
          // still set it on a recorder that is already recording.
          state_ = finishError ? ScreenRecorderState::error : ScreenRecorderState::notRecording;
          const ScreencastResult result = finishError ? ScreencastResult(*finishError)
                                                      : ScreencastResult(QUrl::fromLocalFile(QStringLiteral("/m.mp4")));
          // The delegate gets the result before done runs, so whoever waits on done can count on
          // the result having been delivered.
          if (auto d = delegate_.lock()) d->screenRecorderDidFinish(result);
          done();
        },
        Qt::QueuedConnection);
  }
  // Neither checks nor changes the state, so a pause is reported even by a recorder that never
  // recorded.
  void pause() override {
    if (auto d = delegate_.lock()) d->screenRecorderDidPause();
  }
  void resume() override {
    if (auto d = delegate_.lock()) d->screenRecorderDidResume();
  }
  // Unlike stop, this sends the delegate no result and ignores finishError: done is the only sign
  // that the recorder has ended.
  void stopAfterInterruption(std::function<void()> done) override {
    ++interruptionStops;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, done] {
          state_ = ScreenRecorderState::notRecording;
          done();
        },
        Qt::QueuedConnection);
  }
  // Called by the tests to play a recording that breaks off. The delegate is told within the call,
  // and the state stays at recording until stopAfterInterruption has run its queued block.
  void interrupt(std::optional<QString> error) {
    if (auto d = delegate_.lock()) d->screenRecorderWasInterrupted(error);
  }

  // Must be set before start, which reads it; without a value the start succeeds.
  std::optional<QString> startError;
  // Finishing the movie fails with it.
  std::optional<QString> finishError;
  int stops = 0;
  int interruptionStops = 0;

 private:
  std::weak_ptr<ScreenRecorderDelegate> delegate_;
  ScreenRecorderState state_ = ScreenRecorderState::notRecording;
  Screen screen_{QStringLiteral("DUMMY0"), QStringLiteral("Dummy"), QRectF(0, 0, 640, 480)};
};

// Makes a real ScreenRecordingManager around a fake recorder, so only the recorder is replaced.
// The options and the view are ignored.
class FakeAssembler final : public ScreenRecordingManagerAssembler {
 public:
  FakeAssembler() : ScreenRecordingManagerAssembler(ModernScreenRecorder::Environment{}) {}
  std::shared_ptr<ScreenRecordingManager> assemble(const RecordingOptions&, MouseHighligtherView*,
                                                   QString* error) override {
    // A failed assembly gives both a null manager and the error text, and leaves the recorder of
    // the previous start in place.
    if (assemblyError) {
      *error = *assemblyError;
      return nullptr;
    }
    recorder = std::make_shared<FakeRecorder>();
    // The planned errors are copied now, so changing them on the assembler later affects only the
    // next recorder, not the one in use.
    recorder->startError = startError;
    recorder->finishError = finishError;
    return std::make_shared<ScreenRecordingManager>(recorder);
  }
  std::optional<QString> assemblyError;
  std::optional<QString> startError;
  std::optional<QString> finishError;
  // The recorder of the latest successful assembly. Holding it here lets a test interrupt it and
  // read its counters, and keeps it alive for its queued ending after the manager is gone.
  std::shared_ptr<FakeRecorder> recorder;
};

// Keeps one string for each event in order of arrival, so a test can check order, number and
// content in a single comparison.
class EventsLog final : public ScreencastEventsHandler {
 public:
  void screencastWillStart(const QRectF& rect) override {
    events << QStringLiteral("willStart(%1,%2)").arg(rect.x()).arg(rect.y());
  }
  void screencastDidFail(const QString& error) override { events << QStringLiteral("didFail:") + error; }
  void screencastDidStart() override { events << QStringLiteral("didStart"); }
  void screencastWillStop() override { events << QStringLiteral("willStop"); }
  void screencastDidFinish(const Screen&, const ScreencastResult& result) override {
    // Only the kind of result is kept; the text of a failure is checked through OutputLog.
    events << (std::holds_alternative<QUrl>(result) ? QStringLiteral("didFinish") : QStringLiteral("didFinish:fail"));
  }
  void screencastDidPause() override { events << QStringLiteral("didPause"); }
  void screencastDidResume() override { events << QStringLiteral("didResume"); }
  void screencastWasInterrupted(const std::optional<QString>& error) override {
    // An interruption without an error is logged as "none", which keeps it apart from one with an
    // empty message.
    events << QStringLiteral("wasInterrupted:") + error.value_or(QStringLiteral("none"));
  }
  QStringList events;
};

// Puts movies and errors into one list; the "failed:" prefix tells an error from a path.
class OutputLog final : public ScreencastSceneOutput {
 public:
  void recordingDidFinish(const QUrl& movieURL, const Screen&) override { results << movieURL.toLocalFile(); }
  void recordingDidFail(const QString& error) override { results << QStringLiteral("failed:") + error; }
  QStringList results;
};

// Restores nothing: it counts the requests and notes whether the watched file was open at that
// moment, which could no longer be found out after the loop has settled.
class Restorer final : public CopyRestoredFilesService {
 public:
  void restoreFiles() override {
    ++calls;
    if (!watched.isEmpty()) watchedWasOpen = OpenRecordings::shared().isOpen(watched);
  }
  int calls = 0;
  // Whether this file was open for a recorder when a restore was asked for.
  QString watched;
  // Stays empty when no restore was asked for while a path was watched, which is different from
  // false, a restore that found the file closed.
  std::optional<bool> watchedWasOpen;
};

class ScreencastSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory returns the fixture's own restorer, so the calls counted are the ones the tests
    // read.
    container.registerFactory<CopyRestoredFilesService>(service_keys::copyRestoredFilesService,
                                                        [this] { return restorer; });
    scene->setOutput(output);
  }

  // Two handlers are passed so that the tests can see each of them being told.
  void start() { scene->start(RecordingOptions{}, {handler, second}); }
  // This does not wait by the clock: processEvents returns when nothing is pending, so it covers
  // queued blocks but not work that takes real time on another thread.
  void settle() {
    // Every hop is a block on the main queue; a few turns run them all.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Members are made in this order, and the scene takes the container and the assembler in its
  // constructor, so both must stay above it.
  Container container;
  std::shared_ptr<Restorer> restorer = std::make_shared<Restorer>();
  std::shared_ptr<FakeAssembler> assembler = std::make_shared<FakeAssembler>();
  std::shared_ptr<ScreencastSceneManager> scene = std::make_shared<ScreencastSceneManager>(assembler, container);
  std::shared_ptr<EventsLog> handler = std::make_shared<EventsLog>();
  std::shared_ptr<EventsLog> second = std::make_shared<EventsLog>();
  std::shared_ptr<OutputLog> output = std::make_shared<OutputLog>();
};

TEST_F(ScreencastSceneTest, ARecordingRelaysEveryEventAndStopsOnceForTwoStops) {
  start();
  EXPECT_EQ(scene->recorderState(), ScreenRecorderState::recording);
  scene->pause();
  scene->resume();
  // Both stops are asked for before the loop turns, so the second comes while the first is still
  // waiting; one willStop and one didFinish must come of them.
  scene->stop();
  scene->stop();
  // The two are willStart and didStart. The pause, resume and stops have been asked for by now but
  // have not reached the log.
  EXPECT_EQ(handler->events.size(), 2);  // The requests run later.
  settle();
  const QStringList expected{QStringLiteral("willStart(1,2)"), QStringLiteral("didStart"),
                             QStringLiteral("didPause"),       QStringLiteral("didResume"),
                             QStringLiteral("willStop"),       QStringLiteral("didFinish")};
  EXPECT_EQ(handler->events, expected);
  EXPECT_EQ(second->events, expected);
  EXPECT_EQ(output->results, QStringList{QStringLiteral("/m.mp4")});
  // After the end the scene lets its manager go, and the state is then no value at all, not
  // notRecording.
  EXPECT_FALSE(scene->hasRecordingManager());
  EXPECT_EQ(scene->recorderState(), std::nullopt);
  // With no recording, stop, pause and resume do nothing.
  scene->stop();
  scene->pause();
  settle();
  EXPECT_EQ(handler->events, expected);
}

TEST_F(ScreencastSceneTest, FailuresReachTheHandlersAndTheOutputOnce) {
  assembler->assemblyError = QStringLiteral("Can't find display with ID 9 in sharable content");
  start();
  // There is no willStart before this failure, because without a recorder nothing was about to
  // start.
  EXPECT_EQ(handler->events, QStringList{QStringLiteral("didFail:") + *assembler->assemblyError});
  EXPECT_EQ(output->results, QStringList{QStringLiteral("failed:") + *assembler->assemblyError});

  // The same scene is started again, so a failed assembly must not leave it blocked.
  assembler->assemblyError.reset();
  assembler->startError = QStringLiteral("no stream");
  handler->events.clear();
  output->results.clear();
  start();
  // This time a recorder existed, so willStart comes first. The checks need no settle because a
  // failed start is reported within the call.
  EXPECT_EQ(handler->events, (QStringList{QStringLiteral("willStart(1,2)"), QStringLiteral("didFail:no stream")}));
  EXPECT_EQ(output->results, QStringList{QStringLiteral("failed:no stream")});
  EXPECT_FALSE(scene->hasRecordingManager());
}

// An interruption without an error and without a file leaves the output untouched; one with an
// error reports it, followed by the note that nothing was kept.
TEST_F(ScreencastSceneTest, InterruptionsFinishTheMovieOnceAndFileItWithoutTheAfterRecordingFlow) {
  struct Case {
    std::optional<QString> error;
    QStringList results;
  } cases[] = {
      {std::nullopt, {}},
      // The stand-in recorder writes no file: nothing was kept.
      {QStringLiteral("Can't write to the movie file"),
       {QStringLiteral("failed:Can't write to the movie file\n") + qtTrId("recording_nothing_kept_after_error")}},
  };
  for (const Case& c : cases) {
    handler->events.clear();
    output->results.clear();
    restorer->calls = 0;
    start();
    assembler->recorder->interrupt(c.error);
    // The second interruption arrives before the loop has turned. Its error must not show up
    // anywhere, and the recorder must not be stopped again.
    assembler->recorder->interrupt(QStringLiteral("second"));
    settle();
    // wasInterrupted comes after willStop and carries the first error. No didFinish appears, which
    // is how handlers can tell this end from a normal one.
    EXPECT_EQ(handler->events, (QStringList{QStringLiteral("willStart(1,2)"), QStringLiteral("didStart"),
                                            QStringLiteral("willStop"),
                                            QStringLiteral("wasInterrupted:") + c.error.value_or("none")}));
    EXPECT_EQ(assembler->recorder->interruptionStops, 1);
    EXPECT_EQ(restorer->calls, 1);
    EXPECT_EQ(output->results.join(u'|').toStdString(), c.results.join(u'|').toStdString());
    EXPECT_FALSE(scene->hasRecordingManager());
  }
}

// From the start to the end of a recording, however it ends, its movie file
// counts as open, so no restore pass takes it for a left-over; the restore
// after an interruption finds it closed again and may file it.
TEST_F(ScreencastSceneTest, TheMovieFileIsOpenForTheRecorderFromItsStartToItsEnd) {
  // No file is written here: the test only asks whether the path is registered as open.
  const QString movie = QStringLiteral("/tmp/kelvo-open-recording/videos/Screen Cast.mp4");
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  // The lambdas capture by reference, so assembler->recorder is looked up when the case ends and
  // is the recorder of that case.
  const Case cases[] = {
      {"stopped", [&] { scene->stop(); }},
      {"finish failed", [&] {
         // Set on the running recorder and not on the assembler, so the next case gets a new
         // recorder without this error.
         assembler->recorder->finishError = QStringLiteral("Can't write to the movie file");
         scene->stop();
       }},
      {"interrupted", [&] { assembler->recorder->interrupt(std::nullopt); }},
  };
  RecordingOptions options;
  options.destinationURL = QUrl::fromLocalFile(movie);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restorer->watched = movie;
    restorer->watchedWasOpen.reset();
    scene->start(options, {handler});
    ASSERT_TRUE(scene->hasRecordingManager());
    EXPECT_TRUE(OpenRecordings::shared().isOpen(movie));
    c.end();
    settle();
    EXPECT_FALSE(scene->hasRecordingManager());
    EXPECT_FALSE(OpenRecordings::shared().isOpen(movie));
    // Only a case that asked for a restore has a value to check; the count after the loop makes
    // sure that there was one.
    if (restorer->watchedWasOpen) EXPECT_FALSE(*restorer->watchedWasOpen);
  }
  // One call over all three cases: of these endings only the interruption asks for a restore.
  EXPECT_EQ(restorer->calls, 1);

  // A recording that never starts leaves nothing open either.
  assembler->startError = QStringLiteral("no stream");
  scene->start(options, {handler});
  EXPECT_FALSE(OpenRecordings::shared().isOpen(movie));
}

TEST_F(ScreencastSceneTest, AReleasedHandlerIsSkippedAndTheOthersAreStillTold) {
  start();
  // This drops the test's own reference to the second handler while the recording is running.
  second.reset();
  scene->stop();
  settle();
  EXPECT_EQ(handler->events.last(), QStringLiteral("didFinish"));
}

// Runs the scene on the library fixture's container and videos folder, so that a kept movie can
// really be filed.
class KeptMovieTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    test::LibraryTest::SetUp();
    container_.registerFactory<CopyRestoredFilesService>(service_keys::copyRestoredFilesService,
                                                         [this] { return restorer; });
    scene->setOutput(output);
  }
  std::shared_ptr<Restorer> restorer = std::make_shared<Restorer>();
  std::shared_ptr<FakeAssembler> assembler = std::make_shared<FakeAssembler>();
  std::shared_ptr<ScreencastSceneManager> scene = std::make_shared<ScreencastSceneManager>(assembler, container_);
  std::shared_ptr<OutputLog> output = std::make_shared<OutputLog>();
};

TEST_F(KeptMovieTest, WhatAFailedRecordingKeptGoesIntoTheLibraryAndTheErrorSaysWhere) {
  test::EnglishTexts texts;
  const QString writeError = QStringLiteral("Can't write to the movie file: No space left on device");
  const QString microphoneLost = AudioRecorder::lossMessage(QStringLiteral("Tone"), QStringLiteral("the sound server went away"));
  struct Case {
    // Also part of the file name, so each case has a movie and a capture of its own.
    const char* what;
    // Chooses between an interruption and an ordinary stop whose finish fails.
    bool interrupted;
    // Whether a file lies at the destination when the recording ends.
    bool kept;
    bool microphone;
  } cases[] = {
      {"finish failed, seconds kept", false, true, false},
      {"write failed, seconds kept", true, true, false},
      {"nothing playable was kept", true, false, false},
      {"microphone lost, seconds kept", true, true, true},
  };
  auto store = this->store();
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const QString error = item.microphone ? microphoneLost : writeError;
    output->results.clear();
    const QString name = QStringLiteral("Screen Cast %1.mp4").arg(item.what);
    RecordingOptions options;
    options.destinationURL = QUrl::fromLocalFile(QDir(videosFolder()).filePath(name));
    // Set before the start because the assembler copies it into the new recorder. Only the case
    // that stops normally uses it, since an interruption passes its error directly.
    assembler->finishError = error;
    scene->start(options, {});
    // The fake recorder writes nothing, so the test puts the file there itself, after the start
    // and before the end.
    if (item.kept) test::writeFile(options.destinationURL.toLocalFile(), "the seconds written");
    if (item.interrupted) {
      assembler->recorder->interrupt(error);
    } else {
      scene->stop();
    }
    // Waits for the output itself, for up to five seconds, instead of for a fixed number of turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->results.isEmpty(); }, 5000));
    // Holds for each case: a kept movie has left the videos folder, and otherwise there never was
    // one.
    EXPECT_FALSE(QFile::exists(options.destinationURL.toLocalFile()));
    if (!item.kept) {
      EXPECT_EQ(output->results,
                QStringList{QStringLiteral("failed:") + error +
                            QStringLiteral("\nNothing of the recording was kept: no playable part of it had "
                                           "reached the disk.")});
      continue;
    }
    // The movie is filed under its own name with its content unchanged, and the message must give
    // that same path.
    EXPECT_EQ(test::readFile(capture(name)), "the seconds written");
    EXPECT_EQ(output->results, QStringList{QStringLiteral("failed:") + error +
                                           QStringLiteral("\nWhat was recorded until then is kept in ") +
                                           capture(name)});
    // Where the seconds went is said once.
    EXPECT_EQ(output->results.first().count(QStringLiteral("until then is kept"), Qt::CaseInsensitive), 1);
  }
}

TEST(ScreenRecordingManagerTest, StopBeforeRecordingAndAfterAFailedStartTellsNothing) {
  auto recorder = std::make_shared<FakeRecorder>();
  recorder->startError = QStringLiteral("no stream");
  auto manager = std::make_shared<ScreenRecordingManager>(recorder);
  auto log = std::make_shared<EventsLog>();
  manager->setEventsHandler(log);
  bool done = false;
  // With nothing recording the manager answers within the call, so done is already true although
  // the loop never turned.
  manager->stop([&done] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(log->events.isEmpty());
  manager->start();
  manager->stop();
  EXPECT_EQ(log->events, (QStringList{QStringLiteral("willStart(1,2)"), QStringLiteral("didFail:no stream")}));
  // Neither stop got as far as the recorder, although the manager ran the callback of the first.
  EXPECT_EQ(recorder->stops, 0);
  manager->pause();
  manager->pause();
  // Pauses are passed on without a look at the state, so two requests give two events even after a
  // failed start.
  EXPECT_EQ(log->events.count(QStringLiteral("didPause")), 2);
}

}  // namespace
}  // namespace kelvo
