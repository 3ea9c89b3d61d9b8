/*
 * Checks how a captured item is classified, named and measured. Kind, extension and display name
 * follow from the URL or the type alone, so the first tests use paths that need not exist. The
 * tests on the fixture write small files into a temporary directory and read date, digest,
 * thumbnail size and duration back through the item. A duration arrives by callback on a queue, so
 * a helper blocks on a future and hands the tests a plain number.
 */
#include "core/screen_capture.h"

#include "core/hash_generator.h"
#include "core/media_kind.h"
#include "core/screenshot_data.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace kelvo {
namespace {

using namespace std::chrono_literals;

TEST(MediaKind, IsDecidedByTheLowerCasedExtension) {
  // Only the text after the last dot of the last path component decides. That makes /c.png/notes
  // and /c/archive.png.zip both other, although each contains .png.
  const struct {
    const char* path;
    MediaKind kind;
  } cases[] = {
      {"/c/shot.png", MediaKind::image},      {"/c/shot.PNG", MediaKind::image},
      {"/c/photo.Jpg", MediaKind::image},     {"/c/photo.jpeg", MediaKind::image},
      {"/c/Screen Cast.mp4", MediaKind::video}, {"/c/clip.MP4", MediaKind::video},
      {"/c/clip.MOV", MediaKind::other},      {"/c/anim.gif", MediaKind::gif},
      {"/c/anim.GIF", MediaKind::gif},        {"/c/photo.heic", MediaKind::other},
      {"/c/notes", MediaKind::other},         {"/c.png/notes", MediaKind::other},
      {"/c/archive.png.zip", MediaKind::other},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    EXPECT_EQ(mediaKind(QUrl::fromLocalFile(QString::fromUtf8(testCase.path))), testCase.kind);
  }
  // The numbers at both ends of the enum are pinned, so inserting or reordering a kind before
  // other fails here.
  EXPECT_EQ(static_cast<int>(MediaKind::image), 0);
  EXPECT_EQ(static_cast<int>(MediaKind::other), 3);
}

TEST(ScreenCapture, FileExtensionIsTheTextAfterTheLastDotOfTheName) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/Users/a.b/Kelvo.d/Screen Shot 2025-01-02 at 1.02.03 PM.png", "png"},
      {"/home/me/folder.with.dots/README", ""},
      {"/home/me/archive.tar.gz", "gz"},
      {"/home/me/trailing.", ""},
      {"/home/me/.hidden", "hidden"},
  };
  // Built from URL text to keep the trailing slash. The directory's own name still counts as the
  // last component, so album.d/ gives d and not an empty extension.
  const OtherItem folder(QUrl(QStringLiteral("file:///home/me/Kelvo/album.d/")));
  EXPECT_EQ(folder.fileExtension(), QStringLiteral("d"));
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    const OtherItem item(QUrl::fromLocalFile(QString::fromUtf8(testCase.path)));
    EXPECT_EQ(item.fileExtension(), QString::fromUtf8(testCase.extension));
  }
}

TEST(ScreenCapture, DisplayNamesAreTheHumanizedTypeNames) {
  const QUrl url = QUrl::fromLocalFile("/tmp/x");
  const std::vector<std::pair<ScreenCapturePtr, QString>> cases = {
      {std::make_shared<Screenshot>(url), "Screenshot"},
      {std::make_shared<Screencast>(url), "Screencast"},
      {std::make_shared<GIF>(url), "Gif"},
      {std::make_shared<OtherItem>(url), "Other Item"},
  };
  for (const auto& [item, name] : cases) {
    EXPECT_EQ(item->displayName(), name);
    EXPECT_EQ(item->fileURL(), url);
  }
  // The vector holds base pointers, so the casts look at the dynamic type: a GIF is a type of its
  // own and not a special Screenshot.
  EXPECT_NE(dynamic_cast<const GIF*>(cases[2].first.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const Screenshot*>(cases[2].first.get()), nullptr);
}

class ScreenCaptureFileTest : public ::testing::Test {
 protected:
  // The file is closed before its URL is returned, so the bytes are on disk and the modification
  // date no longer moves when a test reads them.
  QUrl write(const QString& name, const QByteArray& content) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    return QUrl::fromLocalFile(dir_.filePath(name));
  }

  QTemporaryDir dir_;
};

TEST_F(ScreenCaptureFileTest, ReadsDateAndDigestOfItsFile) {
  const QUrl url = write("shot.png", "pixels");
  const Screenshot item(url);
  const auto date = item.modificationDate();
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(*date, QFileInfo(url.toLocalFile()).lastModified());
  EXPECT_EQ(item.hash(), HashGenerator::md5(QByteArray("pixels")));

  // gone.png is not created. Date and digest then come back as empty optionals, which callers can
  // tell apart from a real value.
  const Screenshot missing(QUrl::fromLocalFile(dir_.filePath("gone.png")));
  EXPECT_FALSE(missing.modificationDate().has_value());
  EXPECT_FALSE(missing.hash().has_value());
}

TEST_F(ScreenCaptureFileTest, ThumbnailFileSize) {
  const QUrl video = QUrl::fromLocalFile(dir_.filePath("clip.mp4"));
  // clip.mp4 does not exist either, so the 321 can come only from the thumbnail. Without a
  // thumbnail URL, or with one that leads to no file, there is no size at all.
  EXPECT_EQ(Screencast(video, write("thumb.png", QByteArray(321, 'p'))).thumbnailFileSize(), 321);
  EXPECT_FALSE(Screencast(video).thumbnailFileSize().has_value());
  EXPECT_FALSE(Screencast(video, QUrl::fromLocalFile(dir_.filePath("none.png"))).thumbnailFileSize().has_value());
}

// Turns the callback into a return value. The callback may run once only, because a second
// set_value on the same promise throws.
qint64 loadDuration(const Screencast& screencast) {
  DispatchQueue queue(QStringLiteral("durations"));
  std::promise<qint64> result;
  auto future = result.get_future();
  screencast.loadDuration(queue, [&result](qint64 seconds) { result.set_value(seconds); });
  EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
  return future.get();
}

TEST_F(ScreenCaptureFileTest, DurationIsWholeSecondsOrZero) {
  // Unreadable and missing movies still call back, with 0. Both checks stand before the search for
  // ffmpeg, so they run on machines without it too.
  EXPECT_EQ(loadDuration(Screencast(write("broken.mp4", "not a movie"))), 0);
  EXPECT_EQ(loadDuration(Screencast(QUrl::fromLocalFile(dir_.filePath("missing.mp4")))), 0);

  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const QString path = dir_.filePath("clip.mp4");
  QProcess make;
  // The source lasts 2.9 seconds, so the expected 2 shows that the fraction is cut off. Rounding
  // would give 3.
  make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=2.9", "-c:v", "mpeg4",
                      "-y", path});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  EXPECT_EQ(loadDuration(Screencast(QUrl::fromLocalFile(path))), 2);
}

TEST(ScreenshotData, IsEmptyUntilWritten) {
  const ScreenshotData data{QImage(4, 3, QImage::Format_ARGB32), QRectF(10, 20, 4, 3), {}};
  EXPECT_EQ(data.image.size(), QSize(4, 3));
  EXPECT_EQ(data.rect, QRectF(10, 20, 4, 3));
  EXPECT_TRUE(data.fileUrl.isEmpty());
}

}  // namespace
}  // namespace kelvo
