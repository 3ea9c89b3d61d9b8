/*
 * Checks what the editor manager does with an editor's result, and that its destruction waits for
 * a movie still being read. The first test feeds each outcome straight into handleResult and looks
 * at the files, the alerts and the screencasts handed on for saving; a fixed clock makes the new
 * file name known beforehand. The second closes the main queue, opens a file and destroys the
 * manager at once. That queue is shared by the whole program, so it has to be reopened before the
 * test ends.
 */
#include "recording/trimming/video_editor_manager.h"

#include "core/alerts_presenter.h"
#include "core/screen_capture_helper.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/fixed_screen_provider.h"
#include "recording/video_editor_fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace kelvo::testing {
namespace {

// Both ways of presenting an error go into one list, so its size is the number of alerts shown.
class RecordingAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override { errors.append(message); }
  void present(const LocalizedError& error) override { errors.append(error.localizedDescription()); }
  QStringList errors;
};

// Only saved movies are recorded, since saving is how a kept movie enters the library here.
class RecordingScreencasts final : public ScreenCapturesService {
 public:
  void saveScreencast(const QUrl& movieURL) override { saved.append(movieURL); }
  bool copyScreencastToPasteboard(const QUrl&, bool) override { return true; }
  bool shareScreencast(const QUrl&) override { return false; }
  void copyScreencastToStore(const QUrl&) override {}
  QList<QUrl> saved;
};

// Counts how often it is closed and ignores everything else, as the tests hand results to the
// manager themselves.
class ClosingEditor final : public VideoEditorWindowController {
 public:
  QUrl videoFileURL() const override { return {}; }
  void setResultCallback(ResultCallback) override {}
  void present() override {}
  void cancel() override {}
  void close() override { ++closes; }
  bool isVisible() const override { return false; }
  int closes = 0;
};

TEST(VideoEditorResultHandling, KeptMoviesGetAFreshNameAndEnterTheLibrary) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The helper gets this fixed time, so the name asked for below and the one the manager asks for
  // later are the same.
  const QDateTime now(QDate(2026, 3, 5), QTime(15, 7, 9));
  auto alerts = std::make_shared<RecordingAlerts>();
  auto screencasts = std::make_shared<RecordingScreencasts>();
  Container container;
  const QString app = dir.path();
  container.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                [app] { return std::make_shared<FakeDirectories>(app); });
  // The container is captured by reference, so it must outlive every use of this factory.
  container.registerFactory<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService, [&container, now] {
    return std::make_shared<ScreenCaptureHelper>(container, std::make_shared<FixedScreenProvider>(QList<Screen>{}),
                                                 [now] { return now; });
  });
  container.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService, [alerts] { return alerts; });
  container.registerFactory<ScreenCapturesService>(service_keys::screenCapturesService,
                                                   [screencasts] { return screencasts; });
  VideoEditorManager manager(container);
  const QString freshName =
      container.resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)
          ->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4"));
  ASSERT_TRUE(freshName.startsWith(QStringLiteral("Screen Cast ")));
  const QString fresh = QDir(app).filePath(freshName);

  // nameTaken is not a result of the editor: it is a trimmed result that finds another file
  // already under the new name.
  enum class Outcome { trimmed, savedWithoutTrimming, cancelled, failed, nameTaken };
  struct Case {
    Outcome outcome;
    // Whether the movie is expected to move to its new name and be handed on for saving.
    bool filed;
    int alerts;
  };
  for (const Case& item : {Case{Outcome::trimmed, true, 0}, Case{Outcome::savedWithoutTrimming, true, 0},
                           Case{Outcome::cancelled, false, 0}, Case{Outcome::failed, false, 1},
                           Case{Outcome::nameTaken, false, 1}}) {
    SCOPED_TRACE(int(item.outcome));
    alerts->errors.clear();
    screencasts->saved.clear();
    // Every case uses the same target name, so the movie filed by the case before must go first,
    // or the next one would find its name taken.
    QFile::remove(fresh);
    const QString movie = QDir(app).filePath(QStringLiteral("5E1F2A3B-0000-4000-8000-000000000000_trimmed.mp4"));
    writeFile(movie, "movie");
    if (item.outcome == Outcome::nameTaken) writeFile(fresh, "another recording");
    ClosingEditor editor;
    const QUrl url = QUrl::fromLocalFile(movie);
    switch (item.outcome) {
      case Outcome::trimmed:
        manager.handleResult(editor, VideoEditorOutput{VideoEditorResultType::trimmed, url});
        break;
      case Outcome::savedWithoutTrimming:
        manager.handleResult(editor, VideoEditorOutput{VideoEditorResultType::savedWithoutTrimming, url});
        break;
      case Outcome::cancelled:
        manager.handleResult(editor, VideoEditorOutput{VideoEditorResultType::cancelled, url});
        break;
      case Outcome::failed:
        // An error carries no movie URL; the movie stays where it was and one alert is shown.
        manager.handleResult(editor, makeError<VideoEditorError>(VideoEditorError::Kind::exportStatusUnknownError));
        break;
      case Outcome::nameTaken:
        manager.handleResult(editor, VideoEditorOutput{VideoEditorResultType::trimmed, url});
        break;
    }
    // The editor is closed once whatever the outcome, even when the movie could not be filed.
    EXPECT_EQ(editor.closes, 1);
    EXPECT_EQ(alerts->errors.size(), item.alerts);
    if (item.filed) {
      // The saved URL is the new name, and the old path is gone: the movie is moved, not copied.
      EXPECT_EQ(screencasts->saved, QList<QUrl>{QUrl::fromLocalFile(fresh)});
      EXPECT_EQ(readFile(fresh), "movie");
      EXPECT_FALSE(QFileInfo::exists(movie));
    } else {
      EXPECT_TRUE(screencasts->saved.isEmpty());
      // When nothing is filed the movie keeps its place and its content, so a failure does not
      // cost the recording.
      EXPECT_EQ(readFile(movie), "movie");
    }
    // The file that had the name first must not be overwritten.
    if (item.outcome == Outcome::nameTaken) EXPECT_EQ(readFile(fresh), "another recording");
  }
}

// The movie being opened is read on a queue of the manager: its end waits for
// the reading, and nothing of it is left running past the manager. At the
// program's end the editor is not made (the main queue is closed).
TEST(VideoEditorOpening, TheManagersEndWaitsForTheMovieBeingRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Container container;
  const QString app = dir.path();
  container.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                [app] { return std::make_shared<FakeDirectories>(app); });
  container.registerFactory<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService, [&container] {
    return std::make_shared<ScreenCaptureHelper>(container, std::make_shared<FixedScreenProvider>(QList<Screen>{}));
  });
  const QString movie = dir.filePath(QStringLiteral("Screen Cast.mp4"));
  // Any content will do, because the test is about when the reading ends and not about what it
  // finds.
  writeFile(movie, "not a movie");
  auto manager = std::make_unique<VideoEditorManager>(container);
  // Held by the completion, which goes with the reading's last step.
  auto held = std::make_shared<int>(0);
  // Taken before the pointer is moved into the completion. From then on the test holds no
  // reference of its own, so this expires when the last copy of the completion is gone.
  const std::weak_ptr<int> completionHeld = held;
  bool made = false;
  // Closed before the movie is opened, so that the end of the reading finds the queue already
  // shut.
  MainQueue::close();
  manager->openVideoEditor(QUrl::fromLocalFile(movie), VideoEditorOptions{},
                           [held = std::move(held), &made](VideoEditorWindowControllerPtr) { made = true; });
  // The destructor has to wait here for the reading; if it returned early, the completion could
  // still be held by the other thread.
  manager.reset();
  // What the reading left for the main thread is dropped there.
  QCoreApplication::sendPostedEvents();
  // Noted before the queue is reopened, so that reopening cannot change the answer. The checks
  // come after it, so the queue is open again even when they fail.
  const bool readingOver = completionHeld.expired();
  MainQueue::reopenForTesting();
  EXPECT_TRUE(readingOver) << "the reading of the movie went on past the manager";
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace kelvo::testing
