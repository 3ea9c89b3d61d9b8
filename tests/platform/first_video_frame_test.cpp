/*
 * Makes small media files with the ffmpeg program in a temporary directory and checks what
 * firstVideoFrame returns for them. Good files must give an image with the right size, colours,
 * position in time and orientation. Files without a usable picture must give a null image and an
 * error that names the path. Each helper returns the full path of the file it made, which the test
 * then passes on. Every test needs ffmpeg for at least one input, so all of them are skipped where
 * it isn't installed.
 */
#include "platform/thumbnails/first_video_frame.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace kelvo {
namespace {

class FirstVideoFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // A skip or a failed assertion in SetUp keeps the test body from running.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "no ffmpeg program";
  }

  // Runs the ffmpeg program (never through a shell) to make `name`.
  QString makeMedia(const QString& name, QStringList arguments) {
    const QString path = dir_.filePath(name);
    QProcess ffmpeg;
    // Puts ffmpeg's error output into readAll, which the exit code check below prints on failure.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // Each prepend goes in front of the last, so the command reads -loglevel error -y -nostdin,
    // then the caller's arguments, then the path. Without -nostdin ffmpeg could read the test's
    // own input.
    arguments.prepend(QStringLiteral("-nostdin"));
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    // ffmpeg applies output options to the file named after them, so the path has to come last.
    arguments.append(path);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();
    return path;
  }

  QString makeVideo(const QString& name, const QString& source, QStringList extra = {}) {
    // A colour or test source never ends by itself; -t 1 stops the output after one second.
    QStringList arguments = {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),       source,
        QStringLiteral("-t"), QStringLiteral("1"),     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    arguments += extra;
    return makeMedia(name, arguments);
  }

  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    // The destructor closes the file on return, so the content is written out before a caller
    // opens the path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  QString fifo(const QString& name) {
    const QString path = dir_.filePath(name);
    // The encoded name is a temporary that lives until the end of this expression, long enough for
    // the call.
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
  }
  QString link(const QString& target, const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(QFile::link(target, path));
    return path;
  }

  QTemporaryDir dir_;
};

TEST_F(FirstVideoFrameTest, DecodesTheFirstPictureInItsColours) {
  const QString path = makeVideo(QStringLiteral("red.mp4"), QStringLiteral("color=c=red:size=64x48:rate=10"));
  const VideoFrameResult result = firstVideoFrame(path);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  // Fatal, because the pixel read below needs an image of at least this size.
  ASSERT_EQ(result.image.size(), QSize(64, 48));
  const QColor centre = result.image.pixelColor(32, 24);
  // Limits instead of exact values, since the conversion to YUV and lossy encoding shift the
  // colours slightly.
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 60);
  EXPECT_LT(centre.blue(), 60) << "red, not blue: the channels are in order";
}

TEST_F(FirstVideoFrameTest, TakesTheFirstFrameNotALaterOne) {
  // Two seconds: blue, then green.
  const QString path = makeMedia(
      QStringLiteral("two.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=blue:size=32x32:rate=10:duration=1"), QStringLiteral("-f"), QStringLiteral("lavfi"),
       QStringLiteral("-i"), QStringLiteral("color=c=green:size=32x32:rate=10:duration=1"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0:v][1:v]concat=n=2:v=1[v]"), QStringLiteral("-map"),
       QStringLiteral("[v]"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  // At 10 frames a second the first ten pictures are blue and the next ten green, so a picture
  // taken from the second half would fail the blue limit.
  const VideoFrameResult result = firstVideoFrame(path);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  const QColor centre = result.image.pixelColor(16, 16);
  EXPECT_GT(centre.blue(), 200);
  EXPECT_LT(centre.green(), 60);
}

TEST_F(FirstVideoFrameTest, FollowsTheRecordingsOrientation) {
  const QString upright = makeVideo(QStringLiteral("upright.mp4"), QStringLiteral("testsrc=size=64x48:rate=10"));
  // Copying the stream leaves the encoded 64x48 pictures as they are and adds only the rotation.
  // The 48x64 size expected below can therefore come only from applying it.
  const QString turned = makeMedia(QStringLiteral("turned.mp4"),
                                   {QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                                    QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")});
  const VideoFrameResult result = firstVideoFrame(turned);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  ASSERT_EQ(result.image.size(), QSize(48, 64));

  // The ffmpeg program turns pictures by the same matrix: both must agree
  // on the direction too.
  const QString reference = makeMedia(QStringLiteral("reference.png"),
                                      {QStringLiteral("-i"), turned, QStringLiteral("-frames:v"), QStringLiteral("1")});
  // An unreadable reference gives a null image, which the size check below catches before any
  // pixel is read or the sum is divided.
  const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(expected.size(), result.image.size());
  // A turn in the wrong direction also gives 48x64, so the pixels have to be compared too.
  qint64 difference = 0;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const QColor a = expected.pixelColor(x, y);
      const QColor b = result.image.pixelColor(x, y);
      difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  }
  // There are 3072 pixels and each can differ by up to 765. The integer division makes the test
  // pass for sums below 92160, which leaves room for differences in scaling and colour conversion.
  EXPECT_LT(difference / (expected.width() * expected.height()), 30) << "mean difference per pixel";
}

TEST_F(FirstVideoFrameTest, FilesWithoutAPictureGiveAnError) {
  const QString real = makeVideo(QStringLiteral("real.mp4"), QStringLiteral("testsrc=size=64x48:rate=10"));
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Half of these bytes make the truncated case. ffmpeg writes the index of an MP4 at the end by
  // default, so the first half lacks it.
  const QByteArray bytes = file.readAll();

  struct Case {
    const char* name;
    QString path;
  };
  // The sound file is valid and decodable but has no video stream, so opening a file successfully
  // isn't enough to count as a picture.
  const std::vector<Case> cases = {
      {"missing file", dir_.filePath(QStringLiteral("missing.mp4"))},
      {"text", writeFile(QStringLiteral("text.mp4"), "this is not a video\n")},
      {"empty", writeFile(QStringLiteral("empty.mp4"), {})},
      {"truncated recording", writeFile(QStringLiteral("truncated.mp4"), bytes.left(bytes.size() / 2))},
      {"sound only", makeMedia(QStringLiteral("sound.m4a"), {QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                             QStringLiteral("-i"), QStringLiteral("sine=duration=1")})},
      // Without a writer, opening it to read would wait for good.
      {"FIFO", fifo(QStringLiteral("fifo.mp4"))},
      // Zeros without end.
      {"link to /dev/zero", link(QStringLiteral("/dev/zero"), QStringLiteral("zero.mp4"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoFrameResult result = firstVideoFrame(c.path);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.image.isNull());
    EXPECT_TRUE(result.error.contains(c.path)) << result.error.toStdString();
  }
}

}  // namespace
}  // namespace kelvo
