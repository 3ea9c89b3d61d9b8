/*
 * Runs whole conversions through the flow manager and checks what is left on disk, what was shared
 * and what was tracked. The fixture gives the manager scripted alerts, a mock analytics service
 * and a window presenter without a panel, so no display or user is needed. Tests either let a
 * conversion finish or install a slow ffmpeg script, so that they can cancel or destroy the
 * manager in the middle of a run. The work goes on in the event loop, so results are read only
 * after waiting for it.
 */
#include "core/analytics_service.h"
#include "core/input_settings.h"
#include "library/library_fixture.h"
#include "recording/gif/gif_converter_flow_manager.h"
#include "recording/gif_test_support.h"
#include "support/mock_analytics_service.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using Response = GIFConverterFlowAlerts::Response;

// Answers every alert with a set response and remembers what was asked.
class ScriptedAlerts final : public GIFConverterFlowAlerts {
 public:
  // Without a scripted answer the response is second, which ends the conversion; a default of
  // first would try a failing movie again without end.
  Response presentConversionFailed(const LocalizedError& error) override {
    failures.push_back(error.localizedDescription());
    return failureAnswers.empty() ? Response::second : takeFront(failureAnswers);
  }
  Response presentTargetSizeNotReached(qint64 targetMB, double achievedMB) override {
    targetSizes.push_back({targetMB, achievedMB});
    return keepLargeGIF ? Response::first : Response::second;
  }
  void presentError(const QString& message) override { errors.push_back(message); }
  Response presentCancelConfirmation(bool keepOriginal) override {
    confirmations.push_back(keepOriginal);
    return confirmCancel ? Response::first : Response::second;
  }

  // The list must not be empty, since front() on an empty vector is undefined; the caller checks
  // this first.
  static Response takeFront(std::vector<Response>& answers) {
    const Response answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  // Used up from the front, one for each failure alert.
  std::vector<Response> failureAnswers;
  bool keepLargeGIF = false;
  bool confirmCancel = true;
  std::vector<QString> failures;
  std::vector<std::pair<qint64, double>> targetSizes;
  std::vector<QString> errors;
  // Holds the keepOriginal flag of each question, so its size also tells how often the user was
  // asked.
  std::vector<bool> confirmations;
};

class GIFConverterFlowTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    test::LibraryTest::SetUp();
    using namespace service_keys;
    // The services are registered before the manager is built on the same container, so they are
    // there whenever it looks them up.
    container_.registerFactory<InputSettingsService>(inputSettingsService,
                                                     [this] { return std::make_shared<InputSettings>(*defaults_); });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    // Set with ON_CALL on a NiceMock, so tracking calls are recorded without being expected and a
    // test can look at just the ones it cares about.
    ON_CALL(*analytics_, track(_, _)).WillByDefault([this](ActionType action, const AnalyticsProperties& properties) {
      tracked_.push_back({action, properties});
    });
    // A presenter that never opens a panel: no display here.
    presenter_ = std::make_shared<GIFConversionWindowPresenter>([] { return nullptr; });
    // The converter gets the same presenter that the fixture keeps, which lets tests see whether a
    // cancel handler is installed.
    flow_ = std::make_shared<GIFConverterFlowManager>(container_, alerts_, std::make_shared<GIFConverter>(presenter_));
    ASSERT_TRUE(QDir().mkpath(videosFolder()));
  }
  // The executable is set through a static call and outlives the fixture, so a slow script left
  // here would also run in later tests.
  void TearDown() override { FFmpegKit::setExecutable({}); }

  QString movie(const QString& name, QSize size = QSize(160, 120)) {
    const QString file = QDir(videosFolder()).filePath(name);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(testing::makeMovie(file, size));
    return file;
  }
  // No GIF may remain here once a conversion has ended, whether it was stored in the library,
  // cancelled or given up.
  QString appFolder() const { return path(QStringLiteral("share/kelvo")); }
  QStringList gifsIn(const QString& folder) const {
    return QDir(folder).entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
  }
  // Waits for both counts, the flow's and the converter's, to reach zero while events are handled.
  // Returns false when the time runs out, so callers assert on it.
  bool waitUntilIdle(int ms = 60000) {
    return QTest::qWaitFor([this] { return flow_->runningConversionCount() == 0 && flow_->converter()->activeTaskCount() == 0; }, ms);
  }
  // Lets events that are still queued run before a test looks at their effects.
  void pump() { QTest::qWait(50); }
  // Gives the first matching entry, or null if there is none. The pointer goes into tracked_ and
  // is valid only until that vector changes.
  const AnalyticsProperties* converted() const {
    for (const auto& [action, properties] : tracked_) {
      if (action == ActionType::converted) return &properties;
    }
    return nullptr;
  }

  std::shared_ptr<NiceMock<test::MockAnalyticsService>> analytics_ = std::make_shared<NiceMock<test::MockAnalyticsService>>();
  std::vector<std::pair<ActionType, AnalyticsProperties>> tracked_;
  std::shared_ptr<ScriptedAlerts> alerts_ = std::make_shared<ScriptedAlerts>();
  std::shared_ptr<GIFConversionWindowPresenter> presenter_;
  // Declared last and therefore destroyed first, while the presenter, the alerts and the list the
  // mock writes to still exist.
  std::shared_ptr<GIFConverterFlowManager> flow_;
};

TEST_F(GIFConverterFlowTest, ConversionsEndAsGIFsInTheLibraryUploadedAndReported) {
  struct Case {
    const char* name;
    bool keepOriginal;
    std::optional<QRectF> frame;
  } cases[] = {
      {"from the capture list", true, std::nullopt},
      {"after a recording", false, QRectF(10, 20, 160, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // converted() returns the first match, so the entry of the previous case has to go.
    tracked_.clear();
    // The flag is formatted as a number: the first case makes "Screen Cast 1.mp4", the second
    // "Screen Cast 0.mp4".
    const QString file = movie(QStringLiteral("Screen Cast %1.mp4").arg(c.keepOriginal));
    // Read before the conversion, because the second case removes the movie.
    const qint64 movieSize = QFileInfo(file).size();
    flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, c.keepOriginal, c.frame);
    ASSERT_TRUE(waitUntilIdle());
    pump();
    EXPECT_TRUE(alerts_->failures.empty());
    EXPECT_EQ(QFile::exists(file), c.keepOriginal);
    EXPECT_TRUE(gifsIn(appFolder()).isEmpty());
    const auto shared = shareService_->shared();
    ASSERT_FALSE(shared.empty());
    // The list grows over both cases, so the GIF of the current one is at the end.
    const QString stored = shared.back()->fileURL().toLocalFile();
    EXPECT_EQ(QFileInfo(stored).path(), captureFolder());
    EXPECT_TRUE(stored.endsWith(QStringLiteral(".gif")));
    if (!c.keepOriginal) EXPECT_EQ(QFileInfo(stored).fileName(), QStringLiteral("Screen Cast 0.gif"));
    const AnalyticsProperties* properties = converted();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->at(ActionProperty::convertedToType), AnalyticsValue(QStringLiteral("Gif")));
    EXPECT_EQ(properties->at(ActionProperty::itemSize), AnalyticsValue(QFileInfo(stored).size()));
    EXPECT_EQ(properties->at(ActionProperty::itemSizeBeforeConversion), AnalyticsValue(movieSize));
    // The dimensions are reported only when a recording frame was given. They are the frame's own,
    // here 160 by 120, without its origin.
    EXPECT_EQ(properties->count(ActionProperty::width), c.frame ? 1u : 0u);
    if (c.frame) EXPECT_EQ(properties->at(ActionProperty::height), AnalyticsValue(120.0));
  }
}

TEST_F(GIFConverterFlowTest, TwoConversionsStartedInOneSecondNeverShareAFile) {
  FFmpegKit::setExecutable(testing::slowFFmpegScript(dir_.path()));
  const QString file = movie(QStringLiteral("Screen Cast.mp4"));
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, true, std::nullopt);
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, true, std::nullopt);
  // Read before the event loop runs again, so both conversions are still listed and the second
  // name must already avoid the first.
  const auto urls = flow_->runningGIFURLs();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_NE(urls[0], urls[1]);
  EXPECT_TRUE(QFileInfo(urls[1].toLocalFile()).completeBaseName().endsWith(QStringLiteral("_(1)")));
  alerts_->confirmCancel = true;
  flow_->requestCancel();
  ASSERT_TRUE(waitUntilIdle(15000));
  pump();
  // One question covers both running conversions, and a single yes ends them both.
  EXPECT_EQ(alerts_->confirmations, (std::vector<bool>{true}));
  EXPECT_TRUE(alerts_->failures.empty());
  EXPECT_TRUE(gifsIn(appFolder()).isEmpty());
  EXPECT_TRUE(QFile::exists(file));
}

TEST_F(GIFConverterFlowTest, CancellingMidRunAsksFirstAndLeavesNoFiles) {
  FFmpegKit::setExecutable(testing::slowFFmpegScript(dir_.path()));
  const QString file = movie(QStringLiteral("Screen Cast.mp4"));
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, false, QRectF(0, 0, 10, 10));
  ASSERT_EQ(flow_->runningConversionCount(), 1);
  // Gives the cancel handler time to be installed before it is checked.
  pump();
  EXPECT_TRUE(presenter_->hasCancelHandler());

  alerts_->confirmCancel = false;  // "Continue"
  flow_->requestCancel();
  pump();
  // Answering "Continue" must change nothing: the conversion still counts as running and the movie
  // is still there.
  EXPECT_EQ(flow_->runningConversionCount(), 1);
  EXPECT_TRUE(QFile::exists(file));

  alerts_->confirmCancel = true;  // "Cancel Conversion"
  flow_->requestCancel();
  ASSERT_TRUE(waitUntilIdle(15000));
  pump();
  // Asked once for each request, both times with keepOriginal false, since this recording would be
  // lost.
  EXPECT_EQ(alerts_->confirmations, (std::vector<bool>{false, false}));
  EXPECT_TRUE(alerts_->failures.empty());
  EXPECT_TRUE(gifsIn(appFolder()).isEmpty());
  EXPECT_FALSE(QFile::exists(file));  // confirmed: the recording goes
  EXPECT_TRUE(shareService_->shared().empty());
  EXPECT_FALSE(presenter_->hasCancelHandler());
}

// The program's end drops a GIF being made (it can be made again) and keeps
// the movie it was made of, also one that was to be removed afterwards.
TEST_F(GIFConverterFlowTest, TheEndOfTheServiceMidConversionDropsTheGIFAndKeepsTheMovie) {
  const QString slow = testing::slowFFmpegScript(dir_.path());
  FFmpegKit::setExecutable(slow);
  const QString file = movie(QStringLiteral("Screen Cast.mp4"));
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, false, QRectF(0, 0, 10, 10));
  // The script leaves this marker once it runs. Without the wait the manager could be destroyed
  // before there is a process to stop or a partial GIF to remove.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(slow + QStringLiteral(".started")); }, 15000));
  const std::vector<QUrl> gifs = flow_->runningGIFURLs();
  ASSERT_EQ(gifs.size(), 1u);
  ASSERT_TRUE(QFile::exists(gifs[0].toLocalFile()));
  // Keeps the converter alive past the manager, so its sessions can still be counted.
  const std::shared_ptr<GIFConverter> converter = flow_->converter();
  // The checks below run without turning the event loop, so all cleanup has to be finished when
  // reset() returns.
  flow_.reset();
  EXPECT_EQ(converter->queue()->sessions().runningCount(), 0) << "ffmpeg is still running";
  EXPECT_FALSE(QFile::exists(gifs[0].toLocalFile())) << "the partial GIF is left";
  EXPECT_FALSE(QFile::exists(GIFGenerator::paletteURL(gifs[0]).toLocalFile()));
  // The movie leaves the videos folder because it is moved to the library, as the next check
  // shows.
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(QDir(captureFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files), QStringList{QStringLiteral("Screen Cast.mp4")})
      << "the movie is lost";
  EXPECT_TRUE(alerts_->failures.empty());
}

TEST_F(GIFConverterFlowTest, OneConversionEndingKeepsTheStopButtonOfAnother) {
  const QString slow = testing::slowFFmpegScript(dir_.path());
  FFmpegKit::setExecutable(slow);
  const QString file = movie(QStringLiteral("Screen Cast.mp4"));
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, true, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(slow + QStringLiteral(".started")); }, 15000));
  // Only the second conversion gets the regular ffmpeg. The wait above matters here: by now the
  // first one has already started the slow script.
  FFmpegKit::setExecutable({});
  flow_->startConversion(QUrl::fromLocalFile(file), 10, 1, std::nullopt, true, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !shareService_->shared().empty(); }, 30000));
  pump();
  // The second conversion is done and shared while the first still runs, so the count is 1 and the
  // handler must remain.
  EXPECT_EQ(flow_->runningConversionCount(), 1);
  EXPECT_TRUE(presenter_->hasCancelHandler());
  flow_->requestCancel();
  ASSERT_TRUE(waitUntilIdle(15000));
  pump();
  EXPECT_FALSE(presenter_->hasCancelHandler());
  EXPECT_EQ(gifsIn(appFolder()), QStringList());
  // Only the finished conversion has a GIF in the library; the cancelled one adds none.
  EXPECT_EQ(gifsIn(captureFolder()).size(), 1);
}

TEST_F(GIFConverterFlowTest, TooLargeGIFsAreReducedThenGivenUpWithoutLosingTheMovie) {
  const QString file = movie(QStringLiteral("Screen Cast.mp4"));
  alerts_->keepLargeGIF = false;
  // 1 byte can never be met: 3 fps goes down to 1, then the divisor up to 10.
  flow_->startConversion(QUrl::fromLocalFile(file), 3, 1, 1, false, std::nullopt);
  ASSERT_TRUE(waitUntilIdle());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !alerts_->targetSizes.empty(); }, 5000));
  pump();
  // The attempts in between stay silent; the user is asked once, when no further reduction is
  // possible.
  EXPECT_EQ(alerts_->targetSizes.size(), 1u);
  // The alert takes whole megabytes, and a limit of 1 byte comes to 0.
  EXPECT_EQ(alerts_->targetSizes.front().first, 0);
  EXPECT_TRUE(gifsIn(appFolder()).isEmpty());
  EXPECT_FALSE(QFile::exists(file));
  // The recording went into the library instead of being deleted.
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("Screen Cast.mp4"))));
  EXPECT_TRUE(shareService_->shared().empty());

  const QString second = movie(QStringLiteral("Second.mp4"));
  alerts_->keepLargeGIF = true;
  flow_->startConversion(QUrl::fromLocalFile(second), 3, 1, 1, true, std::nullopt);
  // Once the user keeps the large GIF it is shared like any other, although it is over the limit.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !shareService_->shared().empty(); }, 60000));
  EXPECT_TRUE(QFile::exists(second));
  // The list still holds the alert of the first half, so 2 means one more.
  EXPECT_EQ(alerts_->targetSizes.size(), 2u);
}

TEST_F(GIFConverterFlowTest, AFailedConversionCanBeTriedAgainAndNeverDeletesTheMovie) {
  const QString broken = QDir(videosFolder()).filePath(QStringLiteral("Broken.mp4"));
  test::writeFile(broken, "not a movie");
  // The first answer starts a new attempt, which fails on the same file and takes the second
  // answer; hence two failures in all.
  alerts_->failureAnswers = {Response::first, Response::second};  // "Try again", then "Cancel"
  flow_->startConversion(QUrl::fromLocalFile(broken), 10, 1, std::nullopt, false, std::nullopt);
  // Both conditions are needed: the number of failures shows that the retry took place, the count
  // that the flow has let go of it.
  ASSERT_TRUE(QTest::qWaitFor([this] { return alerts_->failures.size() == 2 && flow_->runningConversionCount() == 0; }, 30000));
  pump();
  EXPECT_TRUE(alerts_->failures.front().startsWith(QStringLiteral("GIF Generator Error\n")));
  EXPECT_TRUE(gifsIn(appFolder()).isEmpty());
  EXPECT_FALSE(QFile::exists(broken));
  // Even with keepOriginal false a failed conversion moves the file to the library, as there is no
  // GIF to replace it.
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("Broken.mp4"))));
  EXPECT_TRUE(shareService_->shared().empty());
}

TEST(GIFConverterFlowAlertsTest, Texts) {
  // 12582912 / 1048576.0 is 12.0; the text shows the size with one decimal and the target without
  // any.
  EXPECT_EQ(GIFConverterFlowAlerts::targetSizeNotReachedText(10, 12582912 / 1048576.0),
            QStringLiteral("Could not reduce GIF to 10 MB. The smallest achievable size is 12.0 MB. Try recording a "
                           "shorter or smaller area."));
  EXPECT_TRUE(GIFConverterFlowAlerts::cancelConfirmationText(true).endsWith(QStringLiteral("The original screencast will be kept.")));
  EXPECT_TRUE(GIFConverterFlowAlerts::cancelConfirmationText(false).endsWith(QStringLiteral("This cannot be undone.")));
}

}  // namespace
}  // namespace kelvo
