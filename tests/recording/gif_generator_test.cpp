/*
 * Checks the making of a GIF from the pure helpers up to real ffmpeg runs. The helpers build the
 * filter graph and the arguments of two passes, one writing a palette and one using it, read the
 * time from ffmpeg's status lines and choose smaller settings for another attempt. The run tests
 * start a generator with a recording delegate and wait for its end, which is either a finished URL
 * or an error. The last test covers the queue that turns the progress of several tasks into one
 * mean value.
 */
#include "platform/ffmpeg/movie_asset.h"
#include "recording/gif/gif_converter_flow_manager.h"
#include "recording/gif/gif_generator.h"
#include "recording/gif/gif_generator_task.h"
#include "recording/gif_test_support.h"
#include "recording/movie_probe.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <mutex>

namespace kelvo {
namespace {

// A file that cannot be opened gives false, so two absent files do not count as equal.
bool sameBytes(const QString& a, const QString& b) {
  QFile first(a);
  QFile second(b);
  return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll();
}

using testing::RecordingGeneratorDelegate;

TEST(GIFGeneratorArgumentsTest, FilterGraphsForFrameRatesAndDivisors) {
  struct Case {
    int fps;
    int scale;
    // May be absent for a divisor of 1, where no scale filter is added and the size is not needed.
    std::optional<QSize> size;
    const char* graph;
  } cases[] = {
      {16, 1, std::nullopt, "fps=16"},
      {10, 2, QSize(1920, 1080), "fps=10, scale=960:540:flags=lanczos"},
      {16, 3, QSize(1280, 720), "fps=16, scale=426:240:flags=lanczos"},
      // Zero or less is taken as 1.
      {0, 0, QSize(1280, 720), "fps=1"},
  };
  for (const Case& c : cases) {
    // The size is divided and cut to whole pixels: 1280x720 by 3 is 426.67 by 240 and gives
    // 426:240.
    EXPECT_EQ(GIFGenerator::filterGraph(c.fps, c.scale, c.size), QString::fromUtf8(c.graph)) << c.fps << " " << c.scale;
  }
}

// Both passes read the movie as MPEG-4 from the disk only; every path is
// one argument, absolute and canonical, whatever it contains.
TEST(GIFGeneratorArgumentsTest, BothPassesPinTheMovieAndKeepPathsWhole) {
  QTemporaryDir dir;
  // Spaces and quotes would break a command line that is joined and split again; as list entries
  // they need no quoting.
  const QString folder = QDir(dir.path()).filePath(QStringLiteral("it's a folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString movie = QDir(folder).filePath(QStringLiteral("Screen Cast 'one'.mp4"));
  // The movie has to exist, because Qt gives an empty canonical path for a file that does not.
  QFile(movie).open(QIODevice::WriteOnly);
  // The GIF does not exist yet, so only its folder can be resolved; the ".." must be gone from the
  // result.
  const QUrl relativeGif = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("../it's a folder/out put.gif")));
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  const QString canonicalMovie = QDir(canonicalFolder).filePath(QStringLiteral("Screen Cast 'one'.mp4"));
  const QUrl palette = GIFGenerator::paletteURL(relativeGif);
  // The suffix is added to the GIF's whole name, extension included, so GIFs with different names
  // in one folder have different palettes.
  const QString canonicalPalette = QDir(canonicalFolder).filePath(QStringLiteral("out put.gif.palette.png"));
  EXPECT_EQ(palette.toLocalFile(), canonicalPalette);
  // ffmpeg applies options to the input that follows them, so the format and the protocol list
  // must stand before -i.
  const QStringList movieInput{QStringLiteral("-f"), QStringLiteral("mov"), QStringLiteral("-protocol_whitelist"),
                               QStringLiteral("file"), QStringLiteral("-i"), canonicalMovie};

  // The frames are split: s0 becomes the palette image, while s1 goes to a null output, because
  // ffmpeg refuses a filter output that leads nowhere.
  EXPECT_EQ(GIFGenerator::paletteArgumentList(QUrl::fromLocalFile(movie), QStringLiteral("fps=16"), palette),
            (movieInput + QStringList{QStringLiteral("-filter_complex"), QStringLiteral("[0:v]fps=16,split[s0][s1];[s0]palettegen[p]"),
                                     QStringLiteral("-map"), QStringLiteral("[p]"), QStringLiteral("-update"),
                                     QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
                                     QStringLiteral("-y"), canonicalPalette, QStringLiteral("-map"),
                                     QStringLiteral("[s1]"), QStringLiteral("-f"), QStringLiteral("null"),
                                     QStringLiteral("-")}));
  // The movie is input 0 and the palette input 1, which is what [0:v] and [1:v] refer to. The
  // palette needs its own format and protocol options, as those of the movie do not carry over.
  EXPECT_EQ(GIFGenerator::makeArgumentList(QUrl::fromLocalFile(movie), QStringLiteral("fps=16"), palette, relativeGif),
            (movieInput + QStringList{QStringLiteral("-f"), QStringLiteral("png_pipe"), QStringLiteral("-protocol_whitelist"),
                                     QStringLiteral("file"), QStringLiteral("-i"), canonicalPalette,
                                     QStringLiteral("-lavfi"), QStringLiteral("[0:v]fps=16[s1];[s1][1:v]paletteuse"),
                                     QStringLiteral("-f"), QStringLiteral("gif"), QStringLiteral("-y"),
                                     QDir(canonicalFolder).filePath(QStringLiteral("out put.gif"))}));
}

TEST(GIFGeneratorProgressTest, StatusLinesGiveSeconds) {
  struct Case {
    const char* line;
    // Empty for lines that are not complete status lines: without a leading frame=, with N/A, with
    // too few parts or with a part that is no number.
    std::optional<double> seconds;
  } cases[] = {
      {"frame=   10 fps=0.0 q=0.0 size=       0kB time=01:02:03.50 bitrate=N/A", 3723.5},
      {"frame=   10 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A", std::nullopt},
      {"size=       0kB time=00:00:01.00 bitrate=N/A", std::nullopt},
      {"frame=1 time=00:00", std::nullopt},
      {"frame=1 time=00:0x:01.00", std::nullopt},
      {"frame=1", std::nullopt},
      {"frame=2  time=00:01:00.25", 60.25},
  };
  for (const Case& c : cases) {
    // The parts add up to seconds: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5.
    EXPECT_EQ(GIFGenerator::parseProgressTime(QString::fromUtf8(c.line)), c.seconds) << c.line;
  }
}

TEST(GIFGeneratorErrorTest, Descriptions) {
  // Without a message the heading keeps its line break and nothing follows it.
  EXPECT_EQ(GIFGeneratorError::ffmpegError(std::nullopt).localizedDescription(), QStringLiteral("GIF Generator Error\n"));
  EXPECT_EQ(GIFGeneratorError::ffmpegError(QStringLiteral("bad")).localizedDescription(),
            QStringLiteral("GIF Generator Error\nbad"));
  EXPECT_EQ(GIFGeneratorError::videoFileIsAbsent().localizedDescription(), QStringLiteral("Video file is absent"));
  EXPECT_EQ(GIFGeneratorError::cantLoadVideoFileTracks().localizedDescription(), QStringLiteral("Can't load video file tracks"));
  EXPECT_EQ(GIFGeneratorError::cantLoadTrackDuration().localizedDescription(), QStringLiteral("Can't get track duration"));
  EXPECT_EQ(GIFGeneratorError::cancelled().localizedDescription(), QStringLiteral("GIF conversion was cancelled"));
}

TEST(GIFNextAttemptTest, FrameRateFirstThenDivisorAtMostFourTimes) {
  struct Case {
    GIFAttemptSettings current;
    // Divides the frame rate, and the result is taken up to a whole number: 16 / 2.5 = 6.4 gives
    // 7. With 1.01 that would be 16 again, so the rate is lowered to 15 instead.
    double ratio;
    // Counted from 1: the fourth attempt may still be followed by another, the fifth may not.
    int attempt;
    std::optional<GIFAttemptSettings> next;
  } cases[] = {
      {{16, 1}, 2.5, 1, GIFAttemptSettings{7, 1}},
      {{16, 1}, 1.01, 1, GIFAttemptSettings{15, 1}},  // at least one lower
      {{2, 1}, 50, 2, GIFAttemptSettings{1, 1}},
      {{1, 1}, 2.5, 1, GIFAttemptSettings{1, 2}},
      {{1, 9}, 1.1, 3, GIFAttemptSettings{1, 10}},
      {{1, 2}, 100, 3, GIFAttemptSettings{1, 10}},   // at most 10
      {{1, 10}, 1.5, 1, std::nullopt},
      {{16, 1}, 2.5, 4, GIFAttemptSettings{7, 1}},
      {{16, 1}, 2.5, 5, std::nullopt},               // four reductions made
  };
  for (const Case& c : cases) {
    // The divisor is touched only when the rate is already 1; at 1 fps and divisor 10 nothing is
    // left to reduce.
    EXPECT_EQ(nextGIFAttempt(c.current, c.ratio, c.attempt), c.next)
        << c.current.fps << " fps, divisor " << c.current.downscale << ", ratio " << c.ratio << ", attempt " << c.attempt;
  }
}

class GIFGeneratorRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override { FFmpegKit::setExecutable({}); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

  // Runs one conversion to its end and returns the delegate with everything it was told. The
  // output is out.gif on every call, so a test that calls this repeatedly has to deal with the
  // earlier file.
  std::shared_ptr<RecordingGeneratorDelegate> generate(const QString& movie, int scale, int fps = 10,
                                                       bool cancelFirst = false) {
    auto generator = std::make_shared<GIFGenerator>(GIFGeneratorOptions{url(movie), url(QStringLiteral("out.gif")), scale, fps}, sessions_);
    auto delegate = std::make_shared<RecordingGeneratorDelegate>();
    // Set before the start, so that no report, not even an early failure, is lost.
    generator->setDelegate(delegate);
    // A cancel that comes before the start has to be remembered and reported as cancelled, rather
    // than be overridden by makeArguments().
    if (cancelFirst) generator->cancel();
    generator->makeArguments();
    EXPECT_TRUE(delegate->waitForEnd());
    return delegate;
  }

  QTemporaryDir dir_;
  // Shared by the generators a test makes.
  FFmpegSessions sessions_;
};

TEST_F(GIFGeneratorRunTest, AOneSecondMovieBecomesAScaledGIFWithRisingProgress) {
  ASSERT_TRUE(testing::makeMovie(path(QStringLiteral("movie.mp4")), QSize(1280, 720)));
  const auto delegate = generate(QStringLiteral("movie.mp4"), 3);
  ASSERT_FALSE(delegate->failed) << delegate->failed->localizedDescription().toStdString();
  EXPECT_EQ(delegate->finished, url(QStringLiteral("out.gif")));
  const auto tracks = MovieAsset(path(QStringLiteral("out.gif"))).loadTracks();
  ASSERT_TRUE(std::holds_alternative<std::vector<MovieTrack>>(tracks));
  ASSERT_FALSE(std::get<std::vector<MovieTrack>>(tracks).empty());
  // 1280x720 with divisor 3, as in the filter graph test.
  EXPECT_EQ(std::get<std::vector<MovieTrack>>(tracks).front().naturalSize, QSizeF(426, 240));
  // The same GIF as ffmpeg's one pass makes, and no palette left beside it.
  int code = -1;
  testing::runTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path(QStringLiteral("movie.mp4")),
                    QStringLiteral("-vf"),
                    QStringLiteral("fps=10, scale=426:240:flags=lanczos,split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse"),
                    QStringLiteral("-y"), path(QStringLiteral("one pass.gif"))},
                   &code);
  ASSERT_EQ(code, 0);
  // Equal bytes show that passing the palette through a file changes neither the colours nor the
  // frames.
  EXPECT_TRUE(sameBytes(path(QStringLiteral("out.gif")), path(QStringLiteral("one pass.gif"))));
  EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("*.png")}, QDir::Files), QStringList());
  // Progress reports dispatched before the end have run by now; later ones too.
  QTest::qWait(100);
  ASSERT_FALSE(delegate->progress.empty());
  for (size_t i = 1; i < delegate->progress.size(); ++i) {
    // Equal neighbours are allowed, since ffmpeg can report the same time twice.
    EXPECT_GE(delegate->progress[i].first, delegate->progress[i - 1].first);
  }
  // The second value is the length of the movie in seconds, not a fraction; the movie lasts one
  // second.
  EXPECT_NEAR(delegate->progress.back().second, 1.0, 0.1);
}

TEST_F(GIFGeneratorRunTest, FailuresAndCancellationsAreReported) {
  ASSERT_TRUE(testing::makeMovie(path(QStringLiteral("sound.mp4")), QSize()));
  // Creates an empty file, which exists but holds no tracks to load.
  QFile(path(QStringLiteral("broken.mp4"))).open(QIODevice::WriteOnly);
  ASSERT_TRUE(testing::makeMovie(path(QStringLiteral("movie.mp4")), QSize(160, 120)));
  struct Case {
    const char* movie;
    int scale;
    bool cancelFirst;
    // A divisor of 1 leaves it to ffmpeg to find the fault, while a larger one needs the movie's
    // size first. That is why sound.mp4 gives ffmpegError with 1 but videoFileIsAbsent with 2.
    GIFGeneratorError::Kind kind;
  } cases[] = {
      {"sound.mp4", 2, false, GIFGeneratorError::Kind::videoFileIsAbsent},
      {"sound.mp4", 1, false, GIFGeneratorError::Kind::ffmpegError},
      {"broken.mp4", 2, false, GIFGeneratorError::Kind::cantLoadVideoFileTracks},
      {"missing.mp4", 1, false, GIFGeneratorError::Kind::ffmpegError},
      {"movie.mp4", 1, true, GIFGeneratorError::Kind::cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    // A file from an earlier case would make the check after the cancelled one meaningless.
    QFile::remove(path(QStringLiteral("out.gif")));
    const auto delegate = generate(QString::fromUtf8(c.movie), c.scale, 10, c.cancelFirst);
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(delegate->failed->kind(), c.kind);
    EXPECT_FALSE(delegate->finished);
    if (c.cancelFirst) EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.gif"))));  // ffmpeg never ran
    // The error has to carry some text, because this is what the failure alert shows as details.
    if (c.kind == GIFGeneratorError::Kind::ffmpegError) EXPECT_FALSE(delegate->failed->descriptionText().value_or(QString()).isEmpty());
  }
}

// A file named .mp4 that holds an HLS playlist naming another movie of the
// disk: ffmpeg must not follow it (the GIF of that movie would be uploaded).
TEST_F(GIFGeneratorRunTest, APlaylistNamedLikeAMovieFailsWithoutReadingWhatItNames) {
  // A proper movie, so a conversion that followed the playlist would succeed and be noticed.
  ASSERT_TRUE(testing::makeMovie(path(QStringLiteral("private.mp4")), QSize(160, 120)));
  QFile playlist(path(QStringLiteral("Screen Cast.mp4")));
  ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
  playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + QFile::encodeName(path(QStringLiteral("private.mp4"))) +
                 "\n#EXT-X-ENDLIST\n");
  playlist.close();
  // Non-blocking, so the read at the end returns at once when nothing has happened instead of
  // hanging the test.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Added after the movie was written, so that only later opens are counted.
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path(QStringLiteral("private.mp4"))).constData(), IN_OPEN), 0);

  // The two divisors take different ways: 1 hands the file to ffmpeg, 2 loads its tracks first.
  // Both have to refuse the playlist.
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const auto delegate = generate(QStringLiteral("Screen Cast.mp4"), scale);
    ASSERT_TRUE(delegate->failed);
    EXPECT_FALSE(delegate->finished);
    EXPECT_EQ(delegate->failed->kind(),
              scale == 1 ? GIFGeneratorError::Kind::ffmpegError : GIFGeneratorError::Kind::cantLoadVideoFileTracks);
  }
  // The kernel writes inotify_event records into this buffer, so it needs their alignment.
  alignas(inotify_event) char events[4096];
  // A negative result means that no event was waiting; a single open would give a positive byte
  // count.
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the movie the playlist names was opened";
  ::close(watch);
}

TEST_F(GIFGeneratorRunTest, ACancelDuringTheRunEndsCancelled) {
  // The script runs in place of ffmpeg, so movie.mp4 is never created here.
  FFmpegKit::setExecutable(testing::slowFFmpegScript(dir_.path()));
  auto generator = std::make_shared<GIFGenerator>(GIFGeneratorOptions{url(QStringLiteral("movie.mp4")), url(QStringLiteral("out.gif")), 1, 10}, sessions_);
  auto delegate = std::make_shared<RecordingGeneratorDelegate>();
  generator->setDelegate(delegate);
  generator->makeArguments();
  // The first report proves that the process is running, so the cancel below meets a live run and
  // not one that is still to start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->progress.empty(); }, 10000));
  EXPECT_DOUBLE_EQ(delegate->progress.front().first, 0.1);
  EXPECT_EQ(delegate->progress.front().second, 0.0);  // the movie has no length to read
  generator->cancel();
  ASSERT_TRUE(delegate->waitForEnd(10000));
  ASSERT_TRUE(delegate->failed);
  EXPECT_EQ(delegate->failed->kind(), GIFGeneratorError::Kind::cancelled);
}

// The tasks queue's reports, in order, from its own thread.
class RecordingQueueDelegate final : public GIFGeneratorTasksQueueDelegate {
 public:
  void tasksQueueDidChangeTaskCount(int count) override {
    std::lock_guard lock(mutex);
    counts.push_back(count);
  }
  void tasksQueueDidUpdateProgress(double value) override {
    std::lock_guard lock(mutex);
    progress.push_back(value);
  }
  // Guards both lists while the queue's thread writes to them. The test reads them without it, but
  // only after sync().
  std::mutex mutex;
  std::vector<int> counts;
  std::vector<double> progress;
};

TEST(GIFGeneratorTasksQueueTest, CountsAndMeanProgressOfRunningTasks) {
  GIFGeneratorTasksQueue queue;
  auto delegate = std::make_shared<RecordingQueueDelegate>();
  // Set before the first task, since the expected counts begin with that one.
  queue.setDelegate(delegate);
  queue.addTask(QStringLiteral("a"));
  queue.removeTask(QStringLiteral("a"));
  queue.updateProgress(QStringLiteral("b"), 1, 2);  // before its task is recorded: dropped
  queue.addTask(QStringLiteral("b"));
  queue.updateProgress(QStringLiteral("b"), 1, 2);
  queue.addTask(QStringLiteral("b"));  // the same id again keeps the entry and its progress
  queue.addTask(QStringLiteral("c"));
  queue.addTask(QStringLiteral("d"));
  queue.updateProgress(QStringLiteral("c"), 4, 4);
  queue.removeTask(QStringLiteral("c"));
  queue.updateProgress(QStringLiteral("b"), 1, 4);
  // Waits for the calls queued so far, so the lists are complete before they are compared.
  queue.sync();
  // Every add and remove reports the count, even the repeated add of b that leaves it at 1: a 1, a
  // gone 0, b 1, b again 1, c 2, d 3, c gone 2.
  EXPECT_EQ(delegate->counts, (std::vector<int>{1, 0, 1, 1, 2, 3, 2}));
  // b alone 0.5; b, c, d at 0.5, 1.0, 0.0 give 0.5; then b 0.25 and d 0.
  EXPECT_EQ(delegate->progress, (std::vector<double>{0.5, 0.5, 0.125}));
}

}  // namespace
}  // namespace kelvo
