/*
 * Captures a pattern window from the real screen with the taker and checks the result: file name,
 * pixels, density, JPEG quality, errors and what is left on disk. The fixture wires real services
 * into a container, with a temporary directory for the folders and settings, a fixed clock and a
 * recording pasteboard. Each test passes a taker call to a helper that blocks until the callback
 * has delivered the result, then compares it with the files found in the folders. Failing writes
 * are provoked by lowering the process's file size limit for the length of one capture. The
 * container and the main queue must still be open while a test waits for its answer.
 */
#include "capture/desktop_input.h"
#include "capture/screenshot_capturer.h"
#include "capture/screenshot_taker.h"
#include "capture/screenshot_writing_queue.h"
#include "core/directories_manager.h"
#include "core/image_dpi_helper.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_error.h"
#include "core/screenshot_errors.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/screen_provider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace kelvo {
namespace {

using test::PatternWindow;

// Keeps the URL of every file offered, even one it refuses, so that a test can still find the file
// after a refused copy.
class RecordingPasteboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl& fileUrl) override {
    copied.append(fileUrl);
    return accepts;
  }
  bool accepts = true;
  bool copyURLs(const QList<QUrl>&) override { return false; }
  bool copyText(const QString&) override { return false; }
  QList<QUrl> copied;
};

// The first entry of the JPEG's first quantisation table, and the quality
// libjpeg gives that entry: the luminance table starts with 16 at quality 50.
std::optional<int> firstQuantisationValue(const QByteArray& jpeg) {
  // The scan starts after the two-byte start-of-image marker and looks for ff db. Two length bytes
  // and one byte for precision and table number follow that marker, so the first entry lies five
  // bytes after ff. The loop bound keeps that read inside the array, and an empty or too short
  // array gives nullopt.
  for (qsizetype i = 2; i + 5 < jpeg.size(); ++i) {
    if (static_cast<uint8_t>(jpeg[i]) == 0xff && static_cast<uint8_t>(jpeg[i + 1]) == 0xdb) {
      return static_cast<uint8_t>(jpeg[i + 5]);
    }
  }
  return std::nullopt;
}

// Applies libjpeg's quality scaling to the entry 16. Quality 50 gives scale 100 and (1600 + 50) /
// 100 = 16; quality 90 gives scale 20 and (320 + 50) / 100 = 3. Quality 100 gives scale 0, which
// the clamp raises to 1. The quality must be above zero because it is a divisor below 50.
int expectedQuantisationValue(int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  return std::clamp((16 * scale + 50) / 100, 1, 255);
}

// Limits the size of files this process may write, for write failures.
class FileSizeLimit {
 public:
  // The limit holds for the whole process and all its threads, so an instance should live only as
  // long as the one capture that has to fail.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit returns an
    // error that the code under test can report.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the old signal handler returns, so no write can meet the limit with
  // the default action in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

class ScreenshotTakerTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes GoogleTest skip the test's body, so the tests may rely on a valid
  // directory, a built taker and a visible window.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    roots_ = {dir_.filePath(QStringLiteral("Pictures")), dir_.filePath(QStringLiteral("Library"))};
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("links.test"), defaults_, container_);
    });
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService,
                                                     [this] { return std::make_shared<InputSettings>(defaults_); });
    container_.registerFactory<DirectoriesService>(service_keys::directoriesService, [this] {
      return std::make_shared<DirectoriesManager>(container_, roots_);
    });
    container_.registerFactory<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService, [this] {
      // The clock stands still, so every capture of a test asks for the same base name. The tests
      // of the counter suffix depend on that collision.
      return std::make_shared<ScreenCaptureHelper>(container_, systemScreenProvider(), [] {
        return QDateTime(QDate(2024, 3, 5), QTime(15, 7, 9));
      });
    });
    // Hands out the fixture's own instance, so what the taker copies can be read from pasteboard_
    // and its answer changed during a test.
    container_.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService,
                                                        [this] { return pasteboard_; });
    container_.registerFactory<ScreenshotCaptureService>(service_keys::screenshotCaptureService,
                                                         [] { return std::make_shared<ScreenshotCapturer>(); });
    container_.registerFactory<ScreenshotWritingQueue>(service_keys::screenshotWritingQueue,
                                                       [] { return std::make_shared<ScreenshotWritingQueue>(); });
    // Built after every registration, so all the services above can be resolved from the container
    // by then.
    taker_ = std::make_unique<ScreenshotTaker>(container_);
    ASSERT_TRUE(window_.showAndWait());
  }

  // The pattern window's area at scale 1 and 144 dpi.
  ScreenshotInput patternInput() const {
    // Gives the same area in two coordinate systems: quartzConvertedFrame counts y down from the
    // top, originalFrame counts it up from the bottom of the primary screen. On a screen 1080
    // high, a window at y = 200 with height 100 gets the original y 1080 - 200 - 100 = 780.
    ScreenshotInput input;
    const QRect g = window_.geometry();
    const double height = QApplication::primaryScreen()->geometry().height();
    input.quartzConvertedFrame = QRectF(g);
    input.originalFrame = QRectF(g.x(), height - g.y() - g.height(), g.width(), g.height());
    input.scale = 1;
    input.dpi = QSizeF(144, 144);
    return input;
  }

  // Turns a call that answers through a callback into one that returns its result. If no answer
  // comes in time, the test is marked as failed and a failure result is returned, so the empty
  // optional is never dereferenced and the caller's own check of ok() stops the test.
  template <class Call>
  CaptureResult<ScreenshotData> wait(Call call) {
    std::optional<CaptureResult<ScreenshotData>> result;
    call([&result](CaptureResult<ScreenshotData> r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil([&result] { return result.has_value(); }, 10000));
    if (!result) return CaptureResult<ScreenshotData>::failure(TextError(QStringLiteral("no answer")));
    return std::move(*result);
  }

  QString captureFolder() const { return QDir(roots_.pictures).filePath(QStringLiteral("Kelvo")); }
  QString pasteboardFolder() const { return QDir(roots_.library).filePath(QStringLiteral("kelvo/pasteboard")); }
  // Hidden and system entries are listed too, so a leftover temporary file with a leading dot
  // shows up in the comparisons. A folder that doesn't exist gives an empty list.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }

  // The order of the members matters. defaults_ takes its path from dir_, so dir_ comes first.
  // Destruction runs backwards: the window goes before the pointer lock is released, the taker
  // before the container, and the directory is removed last.
  QTemporaryDir dir_;
  UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.json"))};
  FileLocationRoots roots_;
  Container container_;
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  std::unique_ptr<ScreenshotTaker> taker_;
  // The screen's pixels are read: no other test's overlay may cover them.
  test::PointerLock lock_;
  PatternWindow window_{QRect(300, 200, 200, 100)};
};

// The fixed time 15:07:09 in the twelve-hour form that file names use, without an extension.
const QString kName = QStringLiteral("Screen Shot 2024-03-05 at 3.07.09 PM");

// The cases build on each other because settings stored by one are never cleared. The case without
// a format must come first, and the JPEG case expecting quality 50 must run before 0.9 is stored.
// "gif" and the mixed-case "Jpeg" fall back to PNG, while "jpeg" and "JPEG" are both accepted.
TEST_F(ScreenshotTakerTest, WritesTheAreaInTheStoredFormatSizeDensityAndQuality) {
  struct Case {
    std::optional<QString> format;
    std::optional<double> jpegQuality;
    int scale;
    QString extension;
    QByteArray readerFormat;
    int quality;  // JPEG only
  } cases[] = {
      {std::nullopt, std::nullopt, 1, QStringLiteral("png"), "png", 0},
      {QStringLiteral("PNG"), std::nullopt, 2, QStringLiteral("png"), "png", 0},
      {QStringLiteral("gif"), std::nullopt, 1, QStringLiteral("png"), "png", 0},
      {QStringLiteral("Jpeg"), std::nullopt, 1, QStringLiteral("png"), "png", 0},
      {QStringLiteral("jpeg"), std::nullopt, 1, QStringLiteral("jpeg"), "jpeg", 50},
      {QStringLiteral("JPEG"), 0.9, 2, QStringLiteral("jpeg"), "jpeg", 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.value_or(QStringLiteral("(none)")).toStdString() + " scale " + std::to_string(c.scale));
    // Frees the name for the next case; otherwise the file of the previous PNG case would force a
    // counter suffix and the path check would fail.
    QDir(captureFolder()).removeRecursively();
    if (c.format) defaults_.setString(QStringLiteral("imageFormat"), *c.format);
    if (c.jpegQuality) defaults_.setDouble(QStringLiteral("jpegQuality"), *c.jpegQuality);
    ScreenshotInput input = patternInput();
    input.scale = c.scale;
    const auto result = wait([&](auto done) { taker_->takeAreaScreenshot(input, false, done); });
    ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
    const QString path = result.value().fileUrl.toLocalFile();
    EXPECT_EQ(path, QDir(captureFolder()).filePath(kName + u'.' + c.extension));
    EXPECT_EQ(result.value().rect, input.originalFrame);

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), c.readerFormat);
    const QImage written = reader.read();
    // The scale divides the size: the 200x100 area gives 100x50 pixels at scale 2.
    ASSERT_EQ(written.size(), QSize(200, 100) / c.scale);
    EXPECT_EQ(result.value().image.size(), written.size());
    // Equal to the width in pixels, so the returned image has a device pixel ratio of 1 despite
    // its 144 dpi.
    EXPECT_DOUBLE_EQ(result.value().image.deviceIndependentSize().width(), 200.0 / c.scale);
    // Two opposite corners of different colours reveal a flipped or shifted area. JPEG is lossy,
    // so exact colours are compared for PNG only.
    if (c.readerFormat == "png") {
      EXPECT_EQ(written.pixelColor(2, 2), QColor(Qt::red));
      EXPECT_EQ(written.pixelColor(written.width() - 3, written.height() - 3), QColor(Qt::yellow));
    }
    // The density is the one from the input and doesn't change with the scale.
    EXPECT_EQ(ImageDPIHelper().imageDPI(path), (ImageDPI{144, 144}));
    if (c.quality > 0) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(firstQuantisationValue(file.readAll()), expectedQuantisationValue(c.quality));
    }
  }
}

TEST_F(ScreenshotTakerTest, ATakenNameGetsTheCounterAndNoCaptureIsOverwritten) {
  ASSERT_TRUE(QDir().mkpath(captureFolder()));
  QFile earlier(QDir(captureFolder()).filePath(kName + QStringLiteral(".png")));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier capture");
  earlier.close();

  const auto first = wait([&](auto done) { taker_->takeAreaScreenshot(patternInput(), false, done); });
  const auto second = wait([&](auto done) { taker_->takeAreaScreenshot(patternInput(), false, done); });
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value().fileUrl.fileName(), kName + QStringLiteral("_(1).png"));
  // Both the plain name and "_(1)" are taken by now, so the counter goes on to 2.
  EXPECT_EQ(second.value().fileUrl.fileName(), kName + QStringLiteral("_(2).png"));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "earlier capture");
  // The earlier file and two captures; a fourth entry would be a leftover temporary.
  EXPECT_EQ(entries(captureFolder()).size(), 3);
}

// At the program's end the services go without an event loop: a capture
// asked for before is written by the time its queue's service has gone.
TEST_F(ScreenshotTakerTest, ACaptureAskedForIsWrittenBeforeItsQueueGoes) {
  // The capture waits behind other work until the end has begun.
  std::atomic<bool> ending{false};
  // Occupies the queue until the flag is set, so the capture can't finish early and let the test
  // pass without testing anything.
  container_.resolve<ScreenshotWritingQueue>(service_keys::screenshotWritingQueue)->async([&ending] {
    while (!ending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  taker_->takeAreaScreenshot(patternInput(), false, [](auto) {});
  // The taker goes first and the main queue closes next, so the pending capture has to complete
  // without its taker and without delivering a callback.
  taker_.reset();
  MainQueue::close();
  // The flag is set from within the release, which unblocks the queue only then. The file can
  // exist afterwards only if the release waits for the queued work.
  container_.releaseInstances([&ending](const QString&) { ending = true; });
  // The main queue is shared by the process, and later tests need it to receive their answers.
  MainQueue::reopenForTesting();

  const QString path = QDir(captureFolder()).filePath(kName + QStringLiteral(".png"));
  EXPECT_EQ(entries(captureFolder()), QStringList{QFileInfo(path).fileName()}) << "no temporary is left either";
  // Reading the whole image shows that the file is complete, not merely present.
  EXPECT_EQ(QImage(path).size(), QSize(200, 100));
}

TEST_F(ScreenshotTakerTest, AFailedWriteIsAnErrorAndLeavesNoFile) {
  ASSERT_TRUE(QDir().mkpath(captureFolder()));
  std::optional<CaptureResult<ScreenshotData>> result;
  {
    // A 200x100 PNG of four colours needs well over 64 bytes.
    FileSizeLimit limit(64);
    // The wait belongs inside the scope, since the write happens while it runs. The result is kept
    // outside so that the checks run with the limit lifted.
    result = wait([&](auto done) { taker_->takeAreaScreenshot(patternInput(), false, done); });
  }
  ASSERT_FALSE(result->ok());
  const auto* error = result->errorAs<ScreenCaptureStoreError>();
  ASSERT_NE(error, nullptr) << result->errorDescription().toStdString();
  EXPECT_FALSE(error->message.isEmpty());
  EXPECT_EQ(entries(captureFolder()), QStringList());
}

// Follows one folder through four captures: one that fills it, one that fails, one that replaces
// the old files and one that the pasteboard refuses. The order matters, since each step checks
// what the one before has left.
TEST_F(ScreenshotTakerTest, APasteboardCaptureReplacesOnlyRegularFilesAndOnlyOnceWritten) {
  const QString folder = pasteboardFolder();
  ASSERT_FALSE(QDir(folder).exists());
  const auto first = wait([&](auto done) { taker_->takeAreaScreenshot(patternInput(), true, done); });
  ASSERT_TRUE(first.ok()) << first.errorDescription().toStdString();
  EXPECT_EQ(QFileInfo(first.value().fileUrl.toLocalFile()).absolutePath(), folder);

  // Beside it: an older copy, a link to a file elsewhere, a folder and a
  // hidden file still being written by someone.
  const QString outside = dir_.filePath(QStringLiteral("outside.png"));
  // Opening for writing is enough to create an empty file, which gives the link an existing
  // target.
  QFile(outside).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.png"))));
  QFile(QDir(folder).filePath(QStringLiteral("older.png"))).open(QIODevice::WriteOnly);
  QFile(QDir(folder).filePath(QStringLiteral(".partial"))).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));

  // A capture that fails removes nothing.
  {
    FileSizeLimit limit(64);
    const auto failed = wait([&](auto done) { taker_->takeAreaScreenshot(patternInput(), true, done); });
    EXPECT_FALSE(failed.ok());
  }
  // Sorting is case-sensitive, so "Screen Shot" comes after the dot but before the lower-case
  // names.
  const QStringList before{QStringLiteral(".partial"), first.value().fileUrl.fileName(), QStringLiteral("link.png"),
                           QStringLiteral("older.png"), QStringLiteral("sub")};
  EXPECT_EQ(entries(folder), before);

  const auto second = wait([&](auto done) { taker_->copyAreaScreenshot(patternInput(), true, done); });
  ASSERT_TRUE(second.ok()) << second.errorDescription().toStdString();
  // The suffix shows the order of work: the first capture still held the plain name when this one
  // was written, and was removed only afterwards.
  EXPECT_EQ(second.value().fileUrl.fileName(), kName + QStringLiteral("_(1).png"));
  // The first capture and older.png are gone, while the hidden file, the link and the folder
  // remain.
  EXPECT_EQ(entries(folder), (QStringList{QStringLiteral(".partial"), second.value().fileUrl.fileName(),
                                          QStringLiteral("link.png"), QStringLiteral("sub")}));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_EQ(pasteboard_->copied, QList<QUrl>{second.value().fileUrl});

  // A pasteboard that refuses the file makes the copy fail; the file stays.
  pasteboard_->accepts = false;
  const auto refused = wait([&](auto done) { taker_->copyAreaScreenshot(patternInput(), true, done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.errorDescription(), QStringLiteral("Can't put the screenshot on the pasteboard"));
  // The refused file was recorded as well, so its path is known and its presence can be checked.
  ASSERT_EQ(pasteboard_->copied.size(), 2);
  EXPECT_TRUE(QFile::exists(pasteboard_->copied.last().toLocalFile()));
}

TEST_F(ScreenshotTakerTest, AnImageWithoutAFileWritesNothing) {
  const auto result = wait([&](auto done) { taker_->captureAreaImage(patternInput(), std::nullopt, done); });
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value().fileUrl.isEmpty());
  EXPECT_EQ(result.value().image.pixelColor(1, 1), QColor(Qt::red));
  // Not even the folder is created when no file is asked for.
  EXPECT_FALSE(QDir(captureFolder()).exists());
}

TEST_F(ScreenshotTakerTest, WholeScreensByDisplayAndAVanishedDisplay) {
  const QList<Screen> screens = systemScreenProvider()->screens();
  ASSERT_FALSE(screens.isEmpty());
  const Screen& last = screens.last();
  const auto whole = wait([&](auto done) { taker_->takeScreenshot(last, 1, done); });
  ASSERT_TRUE(whole.ok()) << whole.errorDescription().toStdString();
  EXPECT_EQ(whole.value().image.size(), last.frame.size().toSize());
  EXPECT_EQ(whole.value().rect, last.frame);
  EXPECT_EQ(QImageReader(whole.value().fileUrl.toLocalFile()).size(), last.frame.size().toSize());

  Screen gone = last;
  // Only the id changes and the frame stays that of a real screen, so the lookup must go by id to
  // fail here.
  gone.id = QStringLiteral("NO-SUCH-MONITOR");
  const auto missing = wait([&](auto done) { taker_->takeScreenshot(gone, 1, done); });
  ASSERT_FALSE(missing.ok());
  ASSERT_NE(missing.errorAs<ScreenshotCapturerError>(), nullptr);
  // The message names the display "0", not the id that was asked for.
  EXPECT_EQ(missing.errorDescription(), QStringLiteral("Display with id \"0\" not found"));
}

TEST_F(ScreenshotTakerTest, TheFullScreenshotIsOfTheScreenUnderTheMouse) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  const QList<Screen> screens = systemScreenProvider()->screens();
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.id.toStdString());
    // The pointer is moved in X11 pixels while the result's rectangle is in the coordinates of
    // screen.frame, so both forms are needed.
    const QRect x11 = systemScreenProvider()->coordinates().globalToX11Pixels(screen.frame);
    ASSERT_TRUE(test::moveTo(x11.center()));
    // The move takes effect asynchronously; capturing at once could still see the pointer on the
    // previous screen.
    ASSERT_TRUE(test::waitUntil([&] { return x11.contains(QCursor::pos()); }));
    const auto result = wait([&](auto done) { taker_->takeFullScreenshot(done); });
    ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
    EXPECT_EQ(result.value().rect, screen.frame);
    EXPECT_EQ(result.value().image.size(), x11.size());
  }
}

}  // namespace
}  // namespace kelvo
