/*
 * Runs VideoEditorViewModel against a fake view, fake folders and a fake exporter, with real files
 * in a temporary folder. The fixture builds a model, confirm() starts an export, and the test then
 * ends that export by hand through exporter_, the state it shares with the fake. The outcome is
 * read from results_, which the model's callback fills, from view_, and from the files left on
 * disk. Each model must go before the fixture members it points to, and the loops clear results_
 * and view_ before building the next one.
 */
#include "recording/trimming/video_editor_view_model.h"

#include "core/service_keys.h"
#include "recording/video_editor_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo::testing {
namespace {

class VideoEditorViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Only a path is set: the folder is not created here, so a test that puts files there calls
    // mkpath first.
    app_ = dir_.filePath(QStringLiteral("kelvo"));
    movies_ = dir_.filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movies_));
    movie_ = QDir(movies_).filePath(QStringLiteral("Screen Cast 2026-01-02 at 3.04.05 PM.mp4"));
    writeFile(movie_, "initial movie");
  }

  std::unique_ptr<VideoEditorViewModel> makeViewModel(VideoEditorOptions options, const QString& movie = {}) {
    // A list never moves its elements, so the container handed to an earlier model keeps its
    // address when another is added.
    Container& container = containers_.emplace_back();
    // Copied now, so a later change of app_ does not reach containers already built; a test has to
    // change it before calling makeViewModel.
    const QString app = app_;
    container.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                  [app] { return std::make_shared<FakeDirectories>(app); });
    auto model = std::make_unique<VideoEditorViewModel>(QUrl::fromLocalFile(movie.isEmpty() ? movie_ : movie), options,
                                                        container, std::make_unique<FakeVideoExporter>(exporter_));
    model->setView(&view_);
    model->resultCallback = [this](const VideoEditorResult& result) { results_.push_back(result); };
    return model;
  }

  // Confirms a range of 0.5 to 2 s and waits for the export to start.
  void confirm(VideoEditorViewModel& model) {
    // Must be set before trim(): without it trim() reports savedWithoutTrimming and starts no
    // export.
    model.videoHasBeenTrimmed = true;
    // A range is a start and a length, so 0.5 + 1.5 puts the end at 2 s.
    model.trim({0.5, 1.5});
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(exporter_->running());
  }

  QTemporaryDir dir_;
  QString app_;
  QString movies_;
  QString movie_;
  std::list<Container> containers_;
  std::shared_ptr<FakeVideoExporter::Shared> exporter_ = std::make_shared<FakeVideoExporter::Shared>();
  FakeVideoEditorView view_;
  std::vector<VideoEditorResult> results_;
};

TEST_F(VideoEditorViewModelTest, OptionsDecideWhatBecomesOfBothMovies) {
  const QRegularExpression uuidName(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_trimmed\\.mp4$"));
  struct Case {
    bool deleteInitial;
    bool rename;
    // Renaming takes the initial movie away even when deleteInitial is false, so it stays in just
    // one of the four cases.
    bool initialStays;
    bool takesInitialName;
  };
  for (const Case& item : {Case{false, false, true, false}, Case{false, true, false, true},
                           Case{true, false, false, false}, Case{true, true, false, true}}) {
    SCOPED_TRACE(QStringLiteral("delete %1 rename %2").arg(item.deleteInitial).arg(item.rename).toStdString());
    // Three of the four cases remove the movie, so each case starts by writing it again.
    writeFile(movie_, "initial movie");
    results_.clear();
    view_ = FakeVideoEditorView();
    auto model = makeViewModel({item.deleteInitial, item.rename});
    confirm(*model);
    EXPECT_EQ(QFileInfo(exporter_->input).absoluteFilePath(), QFileInfo(movie_).absoluteFilePath());
    EXPECT_EQ(*exporter_->range, (VideoTimeRange{0.5, 1.5}));
    // Whatever the options, the export goes to a unique name in the internal folder; the initial
    // name is taken only after it completes.
    EXPECT_EQ(QFileInfo(exporter_->output).absolutePath(), QFileInfo(app_).absoluteFilePath());
    EXPECT_TRUE(uuidName.match(QFileInfo(exporter_->output).fileName()).hasMatch()) << exporter_->output.toStdString();
    exporter_->complete();

    // No event loop runs between complete() and this check, so the result has to arrive within
    // that call.
    ASSERT_EQ(results_.size(), 1u);
    ASSERT_TRUE(results_[0].ok());
    EXPECT_EQ(results_[0].output().type, VideoEditorResultType::trimmed);
    const QFileInfo result(results_[0].output().videoFileURL.toLocalFile());
    // The result always lies in the internal folder, whatever the movie's.
    EXPECT_EQ(result.absolutePath(), QFileInfo(app_).absoluteFilePath());
    if (item.takesInitialName) {
      EXPECT_EQ(result.fileName(), QFileInfo(movie_).fileName());
      // The copy is moved rather than duplicated, so nothing stays under its unique name.
      EXPECT_FALSE(QFileInfo::exists(exporter_->output));
    } else {
      EXPECT_TRUE(uuidName.match(result.fileName()).hasMatch());
    }
    EXPECT_EQ(readFile(result.filePath()), "trimmed movie");
    EXPECT_EQ(QFileInfo::exists(movie_), item.initialStays);
    if (item.initialStays) {
      EXPECT_EQ(readFile(movie_), "initial movie");
    }
    EXPECT_TRUE(view_.errors.isEmpty());
    EXPECT_GE(view_.hides, 1);
    // Both renaming cases end at the same path, so a result left here would still be there when
    // the next one runs.
    QFile::remove(result.filePath());
  }
}

TEST_F(VideoEditorViewModelTest, RenamingReplacesTheTargetInOneStepAndNeverLosesARecording) {
  // A movie already in the internal folder: the trimmed copy replaces it
  // under its own name, nothing else is left.
  ASSERT_TRUE(QDir().mkpath(app_));
  const QString inApp = QDir(app_).filePath(QStringLiteral("Screen Cast 2026-01-01 at 1.02.03 PM.mp4"));
  writeFile(inApp, "initial movie");
  {
    auto model = makeViewModel({false, true}, inApp);
    confirm(*model);
    exporter_->complete();
    ASSERT_EQ(results_.size(), 1u);
    ASSERT_TRUE(results_[0].ok());
    EXPECT_EQ(QFileInfo(results_[0].output().videoFileURL.toLocalFile()).absoluteFilePath(),
              QFileInfo(inApp).absoluteFilePath());
    EXPECT_EQ(readFile(inApp), "trimmed movie");
    EXPECT_EQ(QDir(app_).entryList(QDir::Files), QStringList{QFileInfo(inApp).fileName()});
    EXPECT_TRUE(view_.errors.isEmpty());
  }

  // The name cannot be taken (a folder of that name is in the way): the
  // trimmed copy is the outcome under its own name, the movie stays, and
  // the user is told.
  results_.clear();
  // mkpath creates the parents too, so a folder with the movie's name now stands in app_, and it
  // is not empty.
  ASSERT_TRUE(QDir().mkpath(QDir(app_).filePath(QFileInfo(movie_).fileName() + QStringLiteral("/inside"))));
  auto model = makeViewModel({false, true});
  confirm(*model);
  const QString trimmed = exporter_->output;
  exporter_->complete();
  ASSERT_EQ(results_.size(), 1u);
  // A name that cannot be taken does not fail the export: the result is still ok, and the problem
  // shows only as an error in the view.
  ASSERT_TRUE(results_[0].ok());
  EXPECT_EQ(results_[0].output().type, VideoEditorResultType::trimmed);
  EXPECT_EQ(results_[0].output().videoFileURL.toLocalFile(), trimmed);
  EXPECT_EQ(readFile(trimmed), "trimmed movie");
  EXPECT_EQ(readFile(movie_), "initial movie");
  EXPECT_EQ(view_.errors.size(), 1);
}

TEST_F(VideoEditorViewModelTest, EveryEndingReportsOnceAndLeavesNoPartialFile) {
  enum class End { fail, cancel, destroy, notConfirmed, noInternalFolder };
  struct Case {
    End end;
    std::optional<VideoEditorResultType> type;  // none: a failure
    int results;
  };
  for (const Case& item : {Case{End::fail, std::nullopt, 1}, Case{End::cancel, VideoEditorResultType::cancelled, 1},
                           Case{End::destroy, std::nullopt, 0},
                           Case{End::notConfirmed, VideoEditorResultType::savedWithoutTrimming, 1},
                           Case{End::noInternalFolder, std::nullopt, 1}}) {
    SCOPED_TRACE(int(item.end));
    results_.clear();
    view_ = FakeVideoEditorView();
    // A new state for each case, so range stays empty unless this case's own model starts an
    // export.
    exporter_ = std::make_shared<FakeVideoExporter::Shared>();
    // app_ is not restored afterwards, so this case has to stay last in the list.
    if (item.end == End::noInternalFolder) app_.clear();
    auto model = makeViewModel({false, false});
    // Stays empty where no export starts, which skips the check for a leftover file below.
    QString partial;
    switch (item.end) {
      case End::fail:
        confirm(*model);
        partial = exporter_->output;
        exporter_->finish({VideoExportResult::Status::failed,
                           makeError<VideoEditorError>(VideoEditorError::Kind::exportFailed, QStringLiteral("boom"))});
        break;
      case End::cancel:
        confirm(*model);
        partial = exporter_->output;
        model->cancel();
        // A second cancel (the window's close button) reports nothing more.
        model->cancel();
        break;
      case End::destroy:
        confirm(*model);
        partial = exporter_->output;
        // Dropping the model during an export calls no callback, yet the partial file has to go.
        model.reset();
        break;
      case End::notConfirmed:
        model->trim({0, 1});
        EXPECT_FALSE(exporter_->range.has_value());
        break;
      case End::noInternalFolder:
        model->videoHasBeenTrimmed = true;
        model->trim({0, 1});
        EXPECT_FALSE(exporter_->range.has_value());
        break;
    }
    ASSERT_EQ(int(results_.size()), item.results);
    if (item.results) {
      if (item.type) {
        ASSERT_TRUE(results_[0].ok());
        EXPECT_EQ(results_[0].output().type, *item.type);
        // Cancelling and saving without trimming both hand back the initial movie, not a path in
        // the internal folder.
        EXPECT_EQ(QFileInfo(results_[0].output().videoFileURL.toLocalFile()).absoluteFilePath(),
                  QFileInfo(movie_).absoluteFilePath());
      } else {
        ASSERT_FALSE(results_[0].ok());
        EXPECT_FALSE(results_[0].error()->localizedDescription().isEmpty());
      }
    }
    if (!partial.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(partial)) << partial.toStdString();
    }
    // Exactly one, so the second cancel() must not hide the view again.
    if (item.end == End::fail || item.end == End::cancel) EXPECT_EQ(view_.hides, 1);
    EXPECT_EQ(readFile(movie_), "initial movie");
  }
}

TEST_F(VideoEditorViewModelTest, WaitsForThePlayerAndShowsProgress) {
  view_.readyAfterPolls = 2;
  auto model = makeViewModel({false, false});
  QElapsedTimer clock;
  clock.start();
  model->scheduleBeginTrimming();
  ASSERT_TRUE(QTest::qWaitFor([this] { return view_.begins == 1; }, 5000));
  // Two ticks that could not begin, the third could: 0.3 s apart.
  EXPECT_EQ(view_.polls, 3);
  // The first poll comes one interval after scheduling, not at once, so the third is due after
  // three; the 50 ms allow for timers that fire a little early.
  EXPECT_GE(clock.elapsed(), 3 * VideoEditorViewModel::beginTrimmingInterval - 50);
  EXPECT_FALSE(model->isWaitingToBeginTrimming());
  // Longer than two intervals of 0.3 s, so a timer still running would have raised the poll count.
  QTest::qWait(700);
  EXPECT_EQ(view_.polls, 3);
  EXPECT_EQ(view_.begins, 1);

  confirm(*model);
  exporter_->progress(0.5);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !view_.progress.empty(); }, 2000));
  EXPECT_EQ(view_.progress, std::vector<double>{0.5});
}

}  // namespace
}  // namespace kelvo::testing
