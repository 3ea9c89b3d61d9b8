// What happens to a finished recording: the stored after-recording actions
// in their fixed order, the GIF conversion instead of them, the trimming
// editor first with the movie saved without them, the editor a second one
// replaces, and a movie that cannot be moved into the library.
#include "core/alerts_presenter.h"
#include "core/gif_converter_flow_service.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "recording/actions/after_recording_flow_manager.h"
#include "settings/settings_pane_fixture.h"
#include "support/mock_analytics_service.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using Steps = std::vector<std::string>;

// Only the last path component is kept: "/library/in Screen Cast 1.mp4" becomes "in Screen Cast
// 1.mp4". The directory is lost, so the "in " prefix is what tells a file in the library from the
// recording in the expected steps.
std::string name(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName().toStdString(); }

// Every step the flow takes, in order.
struct Journal {
  // One journal is shared by reference among the fakes, so the order of calls to different
  // services can be compared as a single list.
  Steps steps;
  void add(std::string step) { steps.push_back(std::move(step)); }
};

class JournalScreenCaptures final : public ScreenCapturesService {
 public:
  explicit JournalScreenCaptures(Journal& journal) : journal_(journal) {}
  void saveScreencast(const QUrl& movieURL) override { journal_.add("save " + name(movieURL)); }
  // No expected list holds a "pasteboard" step, so a flow that copied the movie through this
  // service instead of PasteboardHelperService::copyFile would fail the exact comparisons.
  bool copyScreencastToPasteboard(const QUrl& movieURL, bool) override {
    journal_.add("pasteboard " + name(movieURL));
    return true;
  }
  bool shareScreencast(const QUrl& movieURL) override {
    journal_.add("upload " + name(movieURL));
    return true;
  }
  // Leaves no step, so a call to it would not show in the journal.
  void copyScreencastToStore(const QUrl&) override {}

 private:
  Journal& journal_;
};

class JournalPasteboard final : public PasteboardHelperService {
 public:
  explicit JournalPasteboard(Journal& journal) : journal_(journal) {}
  bool copyFile(const QUrl& fileUrl) override {
    journal_.add("copy file " + name(fileUrl));
    return true;
  }
  bool copyURLs(const QList<QUrl>& urls) override {
    // One step per URL, so copying two links at once would show as two steps and fail a list that
    // expects one.
    for (const QUrl& url : urls) journal_.add("copy link " + url.toString().toStdString());
    return true;
  }
  bool copyText(const QString&) override { return true; }

 private:
  Journal& journal_;
};

class FixedLinks final : public ShareURLHelperService {
 public:
  std::optional<QUrl> publicURL(const ScreenCapture&, bool) const override { return std::nullopt; }
  std::optional<QUrl> thumbnailURL(const ScreenCapture&) const override { return std::nullopt; }
  std::optional<QUrl> shareURL(const ScreenCapture& item) const override {
    if (!linked) return std::nullopt;
    return QUrl(QStringLiteral("https://links.test/") + QFileInfo(item.fileURL().toLocalFile()).fileName());
  }
  // The completion is never called, so a link can reach the flow only through shareURL().
  void fetchShareURL(const ScreenCapturePtr&, DispatchQueue&, Completion) override {}
  // Read on each shareURL() call, so a test may change it at any time before the flow runs.
  bool linked = true;
};

class JournalGIFs final : public GIFConverterFlowService {
 public:
  explicit JournalGIFs(Journal& journal) : journal_(journal) {}
  void startConversion(const QUrl& videoURL, int fps, int downscale, std::optional<qint64> maxFileSizeBytes,
                       bool keepOriginal, std::optional<QRectF> captureFrame) override {
    // The step reads: file, frames per second, downscale, size limit or "none", "keep" or "drop"
    // for the original, "frame" or "noFrame". For example 10 fps, downscale 2, no limit, original
    // not kept and a frame given end as "10 2 none drop frame". The rectangle itself is kept only
    // in `frames`.
    journal_.add("gif " + name(videoURL) + " " + std::to_string(fps) + " " + std::to_string(downscale) + " " +
                 (maxFileSizeBytes ? std::to_string(*maxFileSizeBytes) : "none") + (keepOriginal ? " keep" : " drop") +
                 (captureFrame ? " frame" : " noFrame"));
    frames.push_back(captureFrame);
  }
  std::vector<std::optional<QRectF>> frames;

 private:
  Journal& journal_;
};

// An editor window standing in for the trimming editor: tells its calls
// and reports what the test makes it report.
class FakeEditor final : public VideoEditorWindowController {
 public:
  FakeEditor(Journal& journal, QUrl url, std::string label) : journal_(journal), url_(std::move(url)), label_(label) {}
  QUrl videoFileURL() const override { return url_; }
  // Replaces any earlier callback; report() is the one place that calls it.
  void setResultCallback(ResultCallback callback) override { callback_ = std::move(callback); }
  void present() override {
    visible_ = true;
    journal_.add(label_ + ".present");
  }
  // Journals first and reports second, so whatever the callback does, such as closing the window
  // and saving the movie, is listed after ".cancel". The URL reported is the one the editor was
  // opened with.
  void cancel() override {
    journal_.add(label_ + ".cancel");
    report(VideoEditorOutput{VideoEditorResultType::cancelled, url_});
  }
  void close() override {
    // Closing a window that was never presented or is already closed adds no step, so a ".close"
    // in the journal means that a visible window went away.
    if (!visible_) return;
    visible_ = false;
    journal_.add(label_ + ".close");
  }
  bool isVisible() const override { return visible_; }
  void report(const VideoEditorResult& result) {
    // A result is delivered at most once. Without a callback the report is dropped but not marked
    // as made, so a later one can still get through.
    if (reported_ || !callback_) return;
    // Set before the call, so a cancel() made from within the callback cannot report a second
    // time.
    reported_ = true;
    callback_(result);
  }

 private:
  Journal& journal_;
  QUrl url_;
  std::string label_;
  ResultCallback callback_;
  bool visible_ = false;
  bool reported_ = false;
};

class FakeVideoEditors final : public VideoEditorService {
 public:
  explicit FakeVideoEditors(Journal& journal) : journal_(journal) {}
  void openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                       std::function<void(VideoEditorWindowControllerPtr)> completion) override {
    // Numbered before the new editor is added: the first one opened is "editor1" and sits at index
    // 0, the second is "editor2" at index 1.
    const std::string label = "editor" + std::to_string(editors.size() + 1);
    // An option leaves a word only when it is set. "editor1.open Screen Cast 1.mp4 rename"
    // therefore also states that deleteInitialFileAfterTrimming is off.
    journal_.add(label + ".open " + name(videoFileURL) + (options.deleteInitialFileAfterTrimming ? " delete" : "") +
                 (options.renameTrimmedFileToInitialFileName ? " rename" : ""));
    auto editor = std::make_shared<FakeEditor>(journal_, videoFileURL, label);
    editors.push_back(editor);
    // The completion runs before openVideoEditor() returns, so tests can check the journal right
    // after the call without an event loop. The local shared_ptr ends with this method; from then
    // on the editor lives only if the receiver kept it.
    completion(editor);
  }
  void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) override {
    // Closes before it journals, so ".close" precedes "file". A failed result has no output to
    // name and is written as "file error".
    editor.close();
    journal_.add("file " + (result ? name(result.output().videoFileURL) : std::string("error")));
  }
  // Weak, so that this fake does not keep editors alive: lock() gives null once the code under
  // test has dropped its reference, which the tests use to check who holds an editor.
  std::vector<std::weak_ptr<FakeEditor>> editors;

 private:
  Journal& journal_;
};

// Connects a real flow manager to journaling fakes through the container. A test stores its
// settings, calls flow().recordingDidFinish(), and compares the journal with the exact steps
// expected. Some cases then make a fake editor report its result and compare again.
class AfterRecordingFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    inputSettings_ = std::make_shared<InputSettings>(*defaults_);
    using namespace service_keys;
    // The factories capture `this` and read the members when a service is resolved, so the fixture
    // must outlive whatever still resolves from the container.
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return inputSettings_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ScreenCapturesService>(screenCapturesService, [this] { return captures_; });
    container_.registerFactory<ScreenCapturesService>(userAccountStoreService, [] { return nullptr; });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<ShareURLHelperService>(shareURLHelperService, [this] { return links_; });
    container_.registerFactory<GIFConverterFlowService>(gifConverterFlowService, [this] { return gifs_; });
    container_.registerFactory<VideoEditorService>(videoEditorService, [this] { return editors_; });
    // The default for a successful move: the file keeps its name with "in " before it, so "Screen
    // Cast 1.mp4" becomes "/library/in Screen Cast 1.mp4". A step naming the file without the
    // prefix worked on the recording instead of the stored movie. A test that sets its own
    // expectation on this method replaces the default, and with it the "move" step.
    ON_CALL(*store_, moveItemToStore(_)).WillByDefault([this](const QUrl& source) {
      journal_.add("move " + name(source));
      return StoreURLResult::success(QUrl::fromLocalFile(QStringLiteral("/library/in ") + QFileInfo(source.toLocalFile()).fileName()));
    });
  }

  // Built on first use, because it needs defaults_ from SetUp(), and then kept, so that two
  // recordings in one test meet the same manager and the editor it still holds.
  AfterRecordingFlowManager& flow() {
    if (!flow_) {
      ScreencastActionsExecutor::Environment actions;
      // This hook stands in for opening the editor from the stored actions, so that action appears
      // as "trimming editor ..." and never as "editorN.open", which comes from the flow's own use
      // of the editor service.
      actions.openTrimmingEditor = [this](const QUrl& url) { journal_.add("trimming editor " + name(url)); };
      actions.openWithDefaultApplication = [this](const QUrl& url) { journal_.add("player " + name(url)); };
      flow_ = std::make_shared<AfterRecordingFlowManager>(
          container_, *defaults_, actions,
          [this](const QString& domain, qint64, const QString& message) {
            // The numeric code is left out of the step; only the domain and the message are
            // compared.
            journal_.add("nonFatal " + domain.toStdString() + ": " + message.toStdString());
          });
    }
    return *flow_;
  }
  // Takes raw bytes and does not check them, so a case can store a record that cannot be read as
  // valid choices.
  void storeActions(const QByteArray& json) { defaults_->setData(QStringLiteral("afterScreencastActions"), json); }
  // Gives null for an index not opened yet as well as for an editor already let go. The returned
  // shared_ptr keeps the fake alive through a call such as editor(0)->report(...), even if the
  // callback drops the last other reference.
  std::shared_ptr<FakeEditor> editor(size_t index) const {
    return index < editors_->editors.size() ? editors_->editors[index].lock() : nullptr;
  }

  // No file is created here; the fakes work on the URL alone. The spaces in the name check that it
  // passes through URLs unharmed.
  const QUrl movie_ = QUrl::fromLocalFile(QStringLiteral("/internal/videos/Screen Cast 1.mp4"));
  const QRectF frame_{100, 200, 400, 300};
  // Must stay above the fakes: members are initialized in declaration order and destroyed in
  // reverse, and the fakes hold a reference to it.
  Journal journal_;
  // Declared before defaults_, whose file lies in this directory, so the directory is removed only
  // after the settings object is gone.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<InputSettings> inputSettings_;
  std::shared_ptr<NiceMock<test::MockAnalyticsService>> analytics_ = std::make_shared<NiceMock<test::MockAnalyticsService>>();
  std::shared_ptr<NiceMock<test::MockAlertsPresenter>> alerts_ = std::make_shared<NiceMock<test::MockAlertsPresenter>>();
  std::shared_ptr<NiceMock<test::MockScreenCaptureStore>> store_ =
      std::make_shared<NiceMock<test::MockScreenCaptureStore>>();
  std::shared_ptr<JournalScreenCaptures> captures_ = std::make_shared<JournalScreenCaptures>(journal_);
  std::shared_ptr<JournalPasteboard> pasteboard_ = std::make_shared<JournalPasteboard>(journal_);
  std::shared_ptr<FixedLinks> links_ = std::make_shared<FixedLinks>();
  std::shared_ptr<JournalGIFs> gifs_ = std::make_shared<JournalGIFs>(journal_);
  std::shared_ptr<FakeVideoEditors> editors_ = std::make_shared<FakeVideoEditors>(journal_);
  Container container_;
  // Last, so that it is destroyed first, while the container, the settings and the journal it was
  // given still exist.
  std::shared_ptr<AfterRecordingFlowManager> flow_;
};

struct ActionsCase {
  const char* name;
  // The stored record; none stores nothing.
  const char* stored;
  // Whether the fake link service has a link for the movie.
  bool linked;
  Steps steps;
};

class AfterRecordingActionsTest : public AfterRecordingFlowTest, public ::testing::WithParamInterface<ActionsCase> {};

TEST_P(AfterRecordingActionsTest, TheMovieIsMovedIntoTheLibraryAndTheStoredActionsRunInTheirOrder) {
  const ActionsCase& c = GetParam();
  // With nothing stored the key stays absent, which is how the built-in choices are reached; an
  // empty record would be another case.
  if (c.stored) storeActions(c.stored);
  links_->linked = c.linked;
  EXPECT_CALL(*alerts_, presentError(_)).Times(0);
  flow().recordingDidFinish(movie_, false, frame_);
  // Compares number and order as well as text, so an extra, missing or swapped step fails.
  EXPECT_THAT(journal_.steps, ElementsAreArray(c.steps));
}

const char* const allOn =
    R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":true,"uploadToCloud":true,"openKelvoEditor":true,"openQuickTime":true})";

// The unreadable record has a number where openQuickTime needs a boolean. Its valid uploadToCloud
// false is not honored either: the upload still runs, so one bad field makes the whole record
// count as not stored. Without a link only the "copy link" step drops out, while the upload before
// it and the openings after it stay. The case names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    StoredChoices, AfterRecordingActionsTest,
    ::testing::Values(
        // Out of the box: uploaded and its link copied, nothing opens.
        ActionsCase{"nothingStored", nullptr, true,
                    {"move Screen Cast 1.mp4", "upload in Screen Cast 1.mp4",
                     "copy link https://links.test/in Screen Cast 1.mp4"}},
        ActionsCase{"unreadableRecord", R"({"uploadToCloud":false,"openQuickTime":1})", true,
                    {"move Screen Cast 1.mp4", "upload in Screen Cast 1.mp4",
                     "copy link https://links.test/in Screen Cast 1.mp4"}},
        // Every action, file before link, editor and player both open.
        ActionsCase{"allOn", allOn, true,
                    {"move Screen Cast 1.mp4", "copy file in Screen Cast 1.mp4", "upload in Screen Cast 1.mp4",
                     "copy link https://links.test/in Screen Cast 1.mp4", "trimming editor in Screen Cast 1.mp4",
                     "player in Screen Cast 1.mp4"}},
        ActionsCase{"noLinkToCopy", allOn, false,
                    {"move Screen Cast 1.mp4", "copy file in Screen Cast 1.mp4", "upload in Screen Cast 1.mp4",
                     "trimming editor in Screen Cast 1.mp4", "player in Screen Cast 1.mp4"}},
        ActionsCase{"fileAndPlayer",
                    R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":false,"uploadToCloud":false,"openKelvoEditor":false,"openQuickTime":true})",
                    true, {"move Screen Cast 1.mp4", "copy file in Screen Cast 1.mp4", "player in Screen Cast 1.mp4"}},
        ActionsCase{"noneOn",
                    R"({"copyVideoToClipboard":false,"copyVideoLinkToClipboard":false,"uploadToCloud":false,"openKelvoEditor":false,"openQuickTime":false})",
                    true, {"move Screen Cast 1.mp4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AfterRecordingFlowTest, AMovieThatCannotBeMovedIsReportedAndNoActionRuns) {
  // With every action on, a journal without any action step shows that the failure stopped them,
  // not the choices.
  storeActions(allOn);
  // Takes the place of the fixture's default, so no "move" step is journaled here.
  EXPECT_CALL(*store_, moveItemToStore(movie_))
      .WillOnce(::testing::Return(StoreURLResult::failure(
          ScreenCaptureStoreError(ScreenCaptureStoreError::Code::noWritePermission, QStringLiteral("No permission")))));
  // The alert puts a sentence around the store's message, while the non-fatal report below carries
  // the bare message.
  EXPECT_CALL(*alerts_, presentError(QStringLiteral("Can't process recorded movie. System error = No permission")));
  flow().recordingDidFinish(movie_, false, frame_);
  EXPECT_THAT(journal_.steps, ElementsAre("nonFatal AfterRecording: No permission"));
}

// The converter receives the movie under its recorded name and no "move" step appears: with this
// format the recording goes straight to the conversion and not into the library first.
TEST_F(AfterRecordingFlowTest, TheGifFormatConvertsTheMovieWithTheStoredGifSettingsAndRunsNoAction) {
  storeActions(allOn);
  inputSettings_->setVideoFormat(VideoFormat::gif);
  defaults_->setInteger(QStringLiteral("gifFPS"), 10);
  defaults_->setInteger(QStringLiteral("gifDownscale"), 2);
  flow().recordingDidFinish(movie_, false, frame_);
  // Stored between two recordings on the same manager, so the second step shows the limit only if
  // the settings are read anew for each recording. An absent key means no limit, the "none" of the
  // first step.
  defaults_->setInteger(QStringLiteral("gifMaxFileSizeBytes"), 5242880);
  flow().recordingDidFinish(movie_, false, std::nullopt);
  EXPECT_THAT(journal_.steps, ElementsAre("gif Screen Cast 1.mp4 10 2 none drop frame",
                                          "gif Screen Cast 1.mp4 10 2 5242880 drop noFrame"));
  // The step says only that there was a frame; this checks that the first run passed on the very
  // rectangle.
  EXPECT_EQ(gifs_->frames.front(), std::optional<QRectF>(frame_));
}

struct EditorCase {
  const char* name;
  // A function rather than a value, because some outcomes hand back the recorded movie, which only
  // the running fixture knows.
  std::function<VideoEditorResult(const QUrl& movie)> outcome;
  bool gif;
  // The steps after the editor's report only; those of its opening are the same in each case and
  // are checked in the test body.
  Steps after;
  // How often the failure alert must appear, 0 or 1.
  int alerts;
};

class AfterRecordingEditorTest : public AfterRecordingFlowTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(AfterRecordingEditorTest, TheEditorOpensFirstAndItsMovieIsSavedWithoutTheActions) {
  const EditorCase& c = GetParam();
  storeActions(allOn);
  if (c.gif) inputSettings_->setVideoFormat(VideoFormat::gif);
  // Expected exactly once per case, so neither opening the editor nor handling its result may
  // track the trim again.
  EXPECT_CALL(*analytics_, track(ActionType::trimScreencast,
                                 AnalyticsProperties{{ActionProperty::actionTrigger, QStringLiteral("Shortcut")}}));
  // Once a method has an expectation, a call with other arguments fails even on a NiceMock, so an
  // alert with a different text is caught too.
  EXPECT_CALL(*alerts_, presentError(QStringLiteral("The export failed"))).Times(c.alerts);
  flow().recordingDidFinish(movie_, true, frame_);
  EXPECT_THAT(journal_.steps, ElementsAre("editor1.open Screen Cast 1.mp4 rename", "editor1.present"));
  // The fake service holds its editors weakly, so a live editor here proves that the flow keeps it
  // while it waits for the result.
  ASSERT_NE(editor(0), nullptr);
  EXPECT_EQ(flow().videoEditorWindowController(), editor(0));

  // Clears the opening steps so that the comparison below sees just what the result sets off.
  journal_.steps.clear();
  editor(0)->report(c.outcome(movie_));
  EXPECT_THAT(journal_.steps, ElementsAreArray(c.after));
}

// All the actions are on in these cases, yet no outcome has an upload, copy or open step.
// Cancelling also saves the movie: it ends the trimming, not the recording.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AfterRecordingEditorTest,
    ::testing::Values(
        EditorCase{"trimmed",
                   [](const QUrl&) {
                     return VideoEditorOutput{VideoEditorResultType::trimmed,
                                              QUrl::fromLocalFile(QStringLiteral("/internal/Screen Cast 1.mp4"))};
                   },
                   false, {"editor1.close", "save Screen Cast 1.mp4"}, 0},
        EditorCase{"savedWithoutTrimming",
                   [](const QUrl& movie) { return VideoEditorOutput{VideoEditorResultType::savedWithoutTrimming, movie}; },
                   false, {"editor1.close", "save Screen Cast 1.mp4"}, 0},
        EditorCase{"cancelled",
                   [](const QUrl& movie) { return VideoEditorOutput{VideoEditorResultType::cancelled, movie}; }, false,
                   {"editor1.close", "save Screen Cast 1.mp4"}, 0},
        // A failed trim is shown, and the movie as recorded goes on.
        EditorCase{"failed",
                   [](const QUrl&) { return ErrorRef(std::make_shared<TextError>(QStringLiteral("The export failed"))); },
                   false, {"editor1.close", "save Screen Cast 1.mp4"}, 1},
        // With the GIF format the editor's movie is converted.
        EditorCase{"trimmedToGif",
                   [](const QUrl&) {
                     // No GIF settings are stored in this case, so the expected "16 1 none" are
                     // the values the flow falls back to. The trailing "frame" shows that the
                     // capture frame given with the recording is remembered until the editor has
                     // finished.
                     return VideoEditorOutput{VideoEditorResultType::trimmed,
                                              QUrl::fromLocalFile(QStringLiteral("/internal/Screen Cast 1.mp4"))};
                   },
                   true, {"editor1.close", "gif Screen Cast 1.mp4 16 1 none drop frame"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AfterRecordingFlowTest, ASecondTrimEndsTheFirstEditorAsCancelledSoItsMovieIsSavedBeforeItCloses) {
  const QUrl second = QUrl::fromLocalFile(QStringLiteral("/internal/videos/Screen Cast 2.mp4"));
  flow().recordingDidFinish(movie_, true, frame_);
  // The second editor is opened before the first is cancelled, and presented only after the first
  // has closed and its movie was passed on. The cancel runs through the first editor's callback,
  // which gives the order cancel, close, save.
  flow().recordingDidFinish(second, true, frame_);
  EXPECT_THAT(journal_.steps,
              ElementsAre("editor1.open Screen Cast 1.mp4 rename", "editor1.present",
                          "editor2.open Screen Cast 2.mp4 rename",
                          // The first editor's recording is not lost: it is
                          // saved as recorded before its window goes.
                          "editor1.cancel", "editor1.close", "save Screen Cast 1.mp4", "editor2.present"));
  // The first editor's late result must not clear or replace the controller of the one that took
  // over.
  EXPECT_EQ(flow().videoEditorWindowController(), editor(1));
  // The first editor is let go of.
  EXPECT_EQ(editor(0), nullptr);

  journal_.steps.clear();
  // The second recording has its own callback and URL: its result saves "Screen Cast 2.mp4" and
  // touches nothing of the first.
  editor(1)->report(VideoEditorOutput{VideoEditorResultType::cancelled, second});
  EXPECT_THAT(journal_.steps, ElementsAre("editor2.close", "save Screen Cast 2.mp4"));
}

TEST_F(AfterRecordingFlowTest, TheActionsEditorIsOpenedWithTheFlowsOptionsAndFilesItsOutcome) {
  // The running program's executor, over the editors service.
  ScreencastActionsExecutor executor(container_, ScreencastActionsExecutor::Environment::standard(container_));
  // Runs one action directly, without the flow manager and without moving the movie, so the editor
  // opens on the recorded name.
  executor.run(ScreencastAction::openKelvoEditor, movie_);
  EXPECT_THAT(journal_.steps, ElementsAre("editor1.open Screen Cast 1.mp4 rename", "editor1.present"));
  // The executor holds the editor while it is open.
  ASSERT_NE(editor(0), nullptr);
  journal_.steps.clear();
  const QUrl trimmed = QUrl::fromLocalFile(QStringLiteral("/internal/Screen Cast 1.mp4"));
  // Here the result goes to the service's handleResult(), hence "file" where the flow's own editor
  // leads to "save".
  editor(0)->report(VideoEditorOutput{VideoEditorResultType::trimmed, trimmed});
  EXPECT_THAT(journal_.steps, ElementsAre("editor1.close", "file Screen Cast 1.mp4"));
}

}  // namespace
}  // namespace kelvo
