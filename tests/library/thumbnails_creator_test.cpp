/*
 * Exercises ThumbnailsCreator with real files: a test writes a picture, a clip or junk bytes into
 * a temporary folder, asks for a thumbnail by URL and checks the size, colours or error of the
 * answer. Answers arrive through callbacks, so a test keeps the Qt event loop turning until one
 * has come. The request helper wraps that round trip; tests about cancelling, handles and
 * destruction call the service directly, because they have to act between the request and its
 * answer.
 */
#include "library/thumbnails_creator.h"

#include "platform/thumbnails/thumbnail_generator.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

constexpr int kWait = 20000;
const QSizeF kPoints(44, 44);
constexpr double kScale = 2.0;

// Members are destroyed in reverse order of declaration, so creator_ goes before dir_ and the
// files outlive the service that reads them.
class ThumbnailsCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString path(const QString& name) const { return dir_.filePath(name); }
  QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

  // Returns the name, not the path, so the result can go straight into url(). An existing file of
  // that name is overwritten, which the cache test relies on.
  QString writeImage(const QString& name, QSize size, QColor color, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path(name), format));
    return name;
  }
  QString writeBytes(const QString& name, const QByteArray& bytes) {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return name;
  }
  // The ffmpeg program (never through a shell) makes `name` from a colour source.
  QString makeMedia(const QString& name, const QString& source, QStringList extra) {
    // An empty name tells the caller that the program is absent; a failed run is reported here
    // instead and still returns the name.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return {};
    QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-nostdin"),  QStringLiteral("-f"),    QStringLiteral("lavfi"),
                          QStringLiteral("-i"),        source,                  QStringLiteral("-t"),
                          QStringLiteral("1")};
    // Options placed after the input apply to the output, and ffmpeg takes the path last, so extra
    // has to come before it.
    arguments += extra;
    arguments << path(name);
    QProcess ffmpeg;
    // Error text goes to standard error; merging the channels lets readAll() below show it when
    // the exit code is not 0.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();
    return name;
  }

  // Requests and waits for the answer; records the thread it came on.
  ThumbnailImageResult request(const QUrl& fileURL, QSizeF size = kPoints, double scale = kScale) {
    std::optional<ThumbnailImageResult> answer;
    int calls = 0;
    creator_.requestThumbnail(fileURL, size, scale, [&](ThumbnailImageResult result) {
      ++calls;
      onMainThread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
      answer = std::move(result);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
    // One more turn of the event loop lets a duplicate answer that is already queued arrive before
    // calls is compared with 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    return answer.value_or(ThumbnailImageResult{});
  }

  QTemporaryDir dir_;
  ThumbnailsCreator creator_;
  bool onMainThread_ = false;
};

// Allows a difference of up to 39 in each channel, since JPEG and yuv420p video do not keep
// colours exact: for an expected 255, 216 passes and 215 does not.
bool near(QColor actual, QColor expected) {
  return qAbs(actual.red() - expected.red()) < 40 && qAbs(actual.green() - expected.green()) < 40 &&
         qAbs(actual.blue() - expected.blue()) < 40;
}

// Real pictures come back scaled to fit the pixel size with their aspect
// kept and their own colours; the rest get the type icon at the size in points.
TEST_F(ThumbnailsCreatorTest, ThumbnailOrIconByFileType) {
  struct Case {
    const char* label;
    std::function<QString()> make;
    QSize expectedSize;
    std::optional<QColor> centre;  // none: the fallback icon
  };
  // Expected sizes follow from 44 points at scale 2, a box of 88x88 pixels: 400x200 shrinks by
  // 0.22 to 88x44 and 320x240 by 0.275 to 88x66. A 20x10 picture already fits and keeps its size.
  const QList<Case> cases{
      {"png", [&] { return writeImage(QStringLiteral("wide.png"), {400, 200}, Qt::red, "PNG"); }, {88, 44}, QColor(Qt::red)},
      {"jpeg", [&] { return writeImage(QStringLiteral("square.jpg"), {300, 300}, Qt::blue, "JPEG"); }, {88, 88}, QColor(Qt::blue)},
      {"small png is not enlarged", [&] { return writeImage(QStringLiteral("tiny.png"), {20, 10}, Qt::red, "PNG"); }, {20, 10}, QColor(Qt::red)},
      {"mp4",
       [&] {
         return makeMedia(QStringLiteral("clip.mp4"), QStringLiteral("color=c=0x00ff00:s=320x240:r=10"),
                          {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
       },
       {88, 66}, QColor(0, 255, 0)},
      {"gif",
       [&] { return makeMedia(QStringLiteral("anim.gif"), QStringLiteral("color=c=0xffff00:s=200x100:r=5"), {}); },
       {88, 44}, QColor(255, 255, 0)},
      {"unknown type", [&] { return writeBytes(QStringLiteral("notes.kelvodata"), QByteArray(512, '\x01')); }, {44, 44}, std::nullopt},
      {"broken png", [&] { return writeBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n garbage")); }, {44, 44}, std::nullopt},
      {"broken mp4", [&] { return writeBytes(QStringLiteral("broken.mp4"), QByteArray(1024, 'x')); }, {44, 44}, std::nullopt},
      {"missing file", [] { return QStringLiteral("missing.png"); }, {44, 44}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString name = c.make();
    // Reported as a failure, not a skip, and the loop goes on so the remaining types are still
    // tested.
    if (name.isEmpty()) {
      ADD_FAILURE() << "the ffmpeg program is needed to make " << c.label;
      continue;
    }
    const ThumbnailImageResult result = request(url(name));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(onMainThread_);
    ASSERT_FALSE(result.image.isNull());
    EXPECT_EQ(result.image.size(), c.expectedSize);
    const QColor centre = result.image.pixelColor(result.image.width() / 2, result.image.height() / 2);
    if (c.centre) {
      EXPECT_TRUE(near(centre, *c.centre)) << centre.name().toStdString();
    }
  }
}

TEST_F(ThumbnailsCreatorTest, APalettePictureKeepsItsColoursWhenScaled) {
  // One bit a pixel, the palette magenta and white, every pixel magenta.
  const QColor magenta(255, 0, 255);
  QImage mono(400, 200, QImage::Format_Mono);
  // Order matters: index 0 is magenta, so fill(0) below selects it, and a scaler that mixed up the
  // indices would show white or another colour.
  mono.setColorTable({magenta.rgb(), QColor(Qt::white).rgb()});
  mono.fill(0);
  ASSERT_TRUE(mono.save(path(QStringLiteral("palette.png")), "PNG"));
  // Guards the premise: had the PNG been saved in full colour, colorCount() would be 0 and the
  // test would no longer cover a palette.
  ASSERT_EQ(QImage(path(QStringLiteral("palette.png"))).colorCount(), 2) << "written with its palette";

  const ThumbnailImageResult result = request(url(QStringLiteral("palette.png")));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.image.size(), QSize(88, 44));
  int other = 0;
  for (int y = 0; y < result.image.height(); ++y) {
    for (int x = 0; x < result.image.width(); ++x) {
      // Looks at every pixel, as a fault in reading packed bits may colour some pixels wrongly and
      // leave the centre right.
      if (!near(result.image.pixelColor(x, y), magenta)) ++other;
    }
  }
  EXPECT_EQ(other, 0) << "e.g. " << result.image.pixelColor(1, 1).name().toStdString() << " "
                      << result.image.pixelColor(2, 1).name().toStdString();
}

TEST_F(ThumbnailsCreatorTest, FallbackIconIgnoresTheScale) {
  const QString name = writeBytes(QStringLiteral("data.kelvodata"), "abc");
  // Multiplying by the scale would give 90x60; the icon stays at 30x20.
  EXPECT_EQ(request(url(name), QSizeF(30, 20), 3.0).image.size(), QSize(30, 20));
}

TEST_F(ThumbnailsCreatorTest, AnUnchangedFileIsAnsweredFromTheCacheAndAChangedOneAfresh) {
  const QString name = writeImage(QStringLiteral("shot.png"), {100, 100}, Qt::red, "PNG");
  EXPECT_TRUE(near(request(url(name)).image.pixelColor(10, 10), Qt::red));
  // Another size and content: the key (modification time, size) changes.
  QTest::qWait(20);
  // Same name, new content. A stale answer would be red and 88x88 from the square picture, so both
  // the size and the colour below give it away.
  writeImage(name, {200, 100}, Qt::blue, "PNG");
  const ThumbnailImageResult changed = request(url(name));
  EXPECT_EQ(changed.image.size(), QSize(88, 44));
  EXPECT_TRUE(near(changed.image.pixelColor(10, 10), Qt::blue));
}

TEST_F(ThumbnailsCreatorTest, CancelledRequestIsAnsweredCancelledOnce) {
  const QString name = writeImage(QStringLiteral("shot.png"), {800, 600}, Qt::red, "PNG");
  std::optional<ThumbnailImageResult> answer;
  int calls = 0;
  auto handle = creator_.requestThumbnail(url(name), kPoints, kScale, [&](ThumbnailImageResult result) {
    ++calls;
    answer = std::move(result);
  });
  // No events are processed between the request and this call, so an answer that needs the event
  // loop cannot have been delivered yet.
  creator_.cancelRequest(handle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
  QTest::qWait(50);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(answer->ok());
  EXPECT_EQ(answer->error, ThumbnailCreatorError::imageGenerationCancelled);
  EXPECT_TRUE(answer->image.isNull());
}

TEST_F(ThumbnailsCreatorTest, ForeignHandleChangesNothingAndRequestsAreIndependent) {
  struct ForeignRequest final : ThumbnailCreatorRequest {};
  const QString name = writeImage(QStringLiteral("shot.png"), {100, 50}, Qt::red, "PNG");
  std::optional<ThumbnailImageResult> first, second;
  auto firstHandle =
      creator_.requestThumbnail(url(name), kPoints, kScale, [&](ThumbnailImageResult r) { first = std::move(r); });
  creator_.requestThumbnail(url(name), kPoints, kScale, [&](ThumbnailImageResult r) { second = std::move(r); });
  creator_.cancelRequest(std::make_shared<ForeignRequest>());
  creator_.cancelRequest(nullptr);
  creator_.cancelRequest(firstHandle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, kWait));
  // Both requests share file, size and scale, yet cancelling the first must leave the second with
  // its picture.
  EXPECT_EQ(first->error, ThumbnailCreatorError::imageGenerationCancelled);
  ASSERT_TRUE(second->ok());
  EXPECT_EQ(second->image.size(), QSize(88, 44));
}

TEST_F(ThumbnailsCreatorTest, AwaitingFormGivesTheSameOutcome) {
  const QString name = writeImage(QStringLiteral("shot.png"), {100, 50}, Qt::red, "PNG");
  std::optional<ThumbnailImageResult> answer;
  // Gives the continuation a thread to run in and a lifetime; being declared after answer, it is
  // destroyed first, so no continuation writes to a dead variable.
  QObject context;
  creator_.thumbnailForFileWithFallback(url(name), kPoints, kScale).then(&context, [&](ThumbnailImageResult r) {
    answer = std::move(r);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
  ASSERT_TRUE(answer->ok());
  EXPECT_EQ(answer->image.size(), QSize(88, 44));
}

// When the service goes, nothing it was asked for is worked on or shown:
// every request is answered once, as cancelled, also one whose picture was
// made just before and whose answer was on its way to the main thread.
TEST_F(ThumbnailsCreatorTest, EveryRequestOfAServiceThatWentIsAnsweredCancelledOnce) {
  constexpr int kRequests = 16;
  // Decoding six million pixels takes a while, which makes it likely that several requests are
  // still in hand when the service goes.
  const QString name = writeImage(QStringLiteral("shot.png"), {3000, 2000}, Qt::red, "PNG");
  std::vector<int> calls(kRequests, 0);
  std::vector<std::optional<ThumbnailImageResult>> answers(kRequests);
  auto service = std::make_unique<ThumbnailsCreator>();
  for (int i = 0; i < kRequests; ++i) {
    // Each of its own size: none answered from the cache.
    service->requestThumbnail(url(name), QSizeF(40 + i, 30 + i), kScale, [&, i](ThumbnailImageResult result) {
      ++calls[i];
      answers[i] = std::move(result);
    });
  }
  // Happens before events are processed again, so answers queued for the main thread are still
  // undelivered and have to turn into cancelled ones.
  service.reset();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); }, kWait));
  QCoreApplication::processEvents();
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i], 1);
    EXPECT_EQ(answers[i]->error, ThumbnailCreatorError::imageGenerationCancelled);
    EXPECT_TRUE(answers[i]->image.isNull());
  }
}

}  // namespace
}  // namespace kelvo
