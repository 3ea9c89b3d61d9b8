/*
 * Checks the HTML page that shares a screencast, from the values that fill it to the file on disk.
 * The page tests begin with one set of values that gives the golden file and then change a few
 * fields, so the line indexes and counts they use belong to that 39-line layout. The file tests
 * work in a temporary directory: they write a small recording there, derive the values from it and
 * compare the resulting page or file. The last test takes a real clip through the whole path and
 * is skipped where ffmpeg isn't installed.
 */
#include "cloud/share_page.h"

#include "core/share_service_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kelvo {
namespace {

// 32 hex digits, as many as an MD5 digest has in hex, so the same text can serve in the links and
// as the video's digest.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef");

// Tied to the golden file: a change to a value here needs the same change there. Other tests copy
// this set and alter single fields, so whatever differs in their page comes from those fields.
ScreencastPageValues ordinaryValues() {
  ScreencastPageValues values;
  values.pageTitle = QStringLiteral("Screencast - 2024-05-06 - 1:05");
  values.pageLink = "https://kel.vo/v" + kHash + ".mp4";
  values.videoLink = "https://kel.vo/" + kHash + ".mp4";
  values.thumbnailLink = "https://kel.vo/" + kHash + ".png";
  values.thumbnailWidth = 1280;
  values.thumbnailHeight = 720;
  values.videoMD5 = kHash;
  values.baseAddress = QStringLiteral("https://kelvo.test");
  return values;
}

// The path is built from a compile-time macro, so the working directory of the test run doesn't
// matter. A file that can't be opened is recorded as a failure and gives empty bytes, which then
// fail the comparison as well.
QByteArray golden() {
  QFile file(QStringLiteral(KELVO_SOURCE_DIR "/tests/cloud/golden/screencast_share_page.html"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

class SharePageFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Without a valid `modified` the file keeps the time the system gave it. The flush has to come
  // before setFileTime: bytes still buffered would be written on closing and move the modification
  // time again.
  QUrl write(const QString& name, const QByteArray& bytes, const QDateTime& modified = {}) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();
    if (modified.isValid()) EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    return QUrl::fromLocalFile(file.fileName());
  }

  // The fields are filled by position: page, video, thumbnail. The page link differs from the
  // video link only by the "v" before the hash.
  static ScreencastPageLinks links() {
    return {QUrl("https://kel.vo/v" + kHash + ".mp4"), QUrl("https://kel.vo/" + kHash + ".mp4"),
            QUrl("https://kel.vo/" + kHash + ".png")};
  }

  QTemporaryDir dir;
};

TEST(SharePageTest, OrdinaryValuesGiveTheGoldenPage) {
  const QString page = ScreencastSharePage::html(ordinaryValues());
  EXPECT_EQ(page.toUtf8(), golden());
  // 39 pieces mean 38 line breaks. A break after the last line would give a fortieth, empty piece.
  EXPECT_EQ(page.split(u'\n').size(), 39);
  EXPECT_FALSE(page.endsWith(u'\n'));
}

// Fractions are cut off, not rounded: 65.9 gives 1:05, and 59.999 stays at 0:59. Minutes don't
// roll over into hours, so 3600 seconds read 60:00. Negative, NaN and infinite durations all read
// 0:00.
TEST(SharePageTest, TitleDurationsAreWholeMinutesAndTwoDigitSeconds) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {65.9, "1:05"}, {9, "0:09"},   {3600, "60:00"}, {59.999, "0:59"},
      {0, "0:00"},    {-3, "0:00"},  {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.seconds);
    EXPECT_EQ(ScreencastSharePage::durationText(testCase.seconds), QString::fromLatin1(testCase.text));
  }
  const QDateTime date(QDate(2024, 5, 6), QTime(9, 41, 12));
  EXPECT_EQ(ScreencastSharePage::pageTitle(date, 65.9), QStringLiteral("Screencast - 2024-05-06 - 1:05"));
}

TEST(SharePageTest, ValuesAreEscapedAndTheShapeStays) {
  ScreencastPageValues values = ordinaryValues();
  values.pageTitle = QStringLiteral("A \"quoted\" <b>title</b> & 'more'");
  // This link is already percent-encoded when it reaches html(), so its quote arrives as %22 and
  // has nothing left to escape. The title and the base address go in raw and depend on the
  // escaping in html().
  values.videoLink = ScreencastSharePage::linkText(QUrl(QStringLiteral("https://kel.vo/a\"b<c>.mp4")));
  values.baseAddress = QStringLiteral("https://kelvo.test/\"><script>");
  const QString page = ScreencastSharePage::html(values);
  const QStringList lines = page.split(u'\n');
  // An assertion, because the indexes below reach up to 34 and would run past the end of a shorter
  // list. They count from zero: lines[5] is the sixth line.
  ASSERT_EQ(lines.size(), 39);
  const QString title = QStringLiteral("A &quot;quoted&quot; &lt;b&gt;title&lt;/b&gt; &amp; &#39;more&#39;");
  EXPECT_EQ(lines[5], QStringLiteral("    <title>") + title + QStringLiteral(" \u2014 Kelvo</title>"));
  EXPECT_EQ(lines[9], QStringLiteral("    <meta property=\"og:title\" content=\"") + title + "\">");
  EXPECT_EQ(lines[22], QStringLiteral("    <meta name=\"twitter:title\" content=\"") + title + "\">");
  EXPECT_EQ(lines[34], QStringLiteral("      <source src=\"https://kel.vo/a%22b%3Cc%3E.mp4\" type='video/mp4'>"));
  EXPECT_EQ(lines[30], QStringLiteral("    <link rel=\"stylesheet\" href=\"https://kelvo.test/&quot;&gt;&lt;script&gt;/viewer.css\">"));
  EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
  // The one match is the page's own viewer script. The tag in the base address must have become
  // &lt;script&gt; and so isn't counted.
  EXPECT_EQ(page.count(QStringLiteral("<script")), 1);

  // Links are written percent-encoded whatever their path holds.
  EXPECT_EQ(ScreencastSharePage::linkText(QUrl(QStringLiteral("https://kel.vo/a b\"<.mp4"))),
            QStringLiteral("https://kel.vo/a%20b%22%3C.mp4"));
}

// The base address is joined to "/viewer.js" as it stands, so a trailing slash gives two in a row.
// An empty digest leaves the data-id attribute in place with an empty value.
TEST(SharePageTest, NoDigestAndASlashedBaseAreKeptAsTheyAre) {
  ScreencastPageValues values = ordinaryValues();
  values.videoMD5.clear();
  values.baseAddress = QStringLiteral("https://kelvo.test/");
  const QStringList lines = ScreencastSharePage::html(values).split(u'\n');
  EXPECT_EQ(lines[36], QStringLiteral("    <script defer id=\"kelvo-beacon\" data-id=\"\" "
                                      "src=\"https://kelvo.test//viewer.js\"></script>"));
  EXPECT_EQ(lines[30], QStringLiteral("    <link rel=\"stylesheet\" href=\"https://kelvo.test//viewer.css\">"));
}

TEST_F(SharePageFileTest, ValuesComeFromTheRecordingAndItsThumbnail) {
  const QDateTime modified(QDate(2024, 5, 6), QTime(9, 41, 12));
  const Screencast cast(write(QStringLiteral("Screen Cast 2024-05-06 at 9.41.12 AM.mp4"), "movie", modified));
  // The size is cut to whole numbers: 1280.7 gives 1280, where rounding would give 1281.
  const ScreencastPageValues values =
      ScreencastSharePage::values(cast, QSizeF(1280.7, 720.2), links(), 65, QStringLiteral("https://kelvo.test"));
  EXPECT_EQ(values.pageTitle, QStringLiteral("Screencast - 2024-05-06 - 1:05"));
  EXPECT_EQ(values.thumbnailWidth, 1280);
  EXPECT_EQ(values.thumbnailHeight, 720);
  EXPECT_EQ(values.videoMD5, QString::fromLatin1(QCryptographicHash::hash("movie", QCryptographicHash::Md5).toHex()));
  EXPECT_EQ(values.pageLink, "https://kel.vo/v" + kHash + ".mp4");
  const QString page = ScreencastSharePage::html(values);
  EXPECT_EQ(page.count(QStringLiteral("content=\"1280\"")), 2);
  EXPECT_EQ(page.count(QStringLiteral("content=\"720\"")), 2);

  // The thumbnail image's size in points.
  QImage thumbnail(2560, 1440, QImage::Format_RGB32);
  // 2560 x 1440 pixels at a ratio of 2 are 1280 x 720 points, the same whole numbers as the size
  // given above, so both ways must give the same page.
  thumbnail.setDevicePixelRatio(2.0);
  const QString fromImage =
      ScreencastSharePage::buildScreencastPage(cast, thumbnail, links(), 65, QStringLiteral("https://kelvo.test"));
  EXPECT_EQ(fromImage, page);

  // A recording whose date can't be read is dated today; without a digest
  // the data-id is empty.
  const Screencast missing(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.mp4"))));
  const ScreencastPageValues fallback = ScreencastSharePage::values(missing, QSizeF(1, 1), links(), 9, {});
  EXPECT_EQ(fallback.pageTitle, "Screencast - " + ScreencastSharePage::dateText(QDateTime::currentDateTime()) + " - 0:09");
  EXPECT_TRUE(fallback.videoMD5.isEmpty());
}

TEST_F(SharePageFileTest, ThePageFileIsWrittenBesideOthersAndReplaced) {
  const Screencast cast(write(QStringLiteral("Screen Cast 2024-05-06 at 9.41.12 AM.mp4"), "movie"));
  QDir(dir.path()).mkdir(QStringLiteral("internal"));
  const QString folder = dir.filePath(QStringLiteral("internal"));
  // Only the last extension is replaced. The dots in "9.41.12" belong to the name and stay.
  EXPECT_EQ(ScreencastSharePage::pageFileName(cast), QStringLiteral("Screen Cast 2024-05-06 at 9.41.12 AM.html"));

  // The second text is shorter than the first, so bytes left over from the first page would show
  // in the comparison.
  for (const QString& text : {QStringLiteral("first \u2014 page"), QStringLiteral("second")}) {
    const Result<QUrl> written = ScreencastSharePage::writePage(text, cast, folder);
    ASSERT_TRUE(written.isSuccess());
    EXPECT_EQ(written.value(), QUrl::fromLocalFile(folder + "/Screen Cast 2024-05-06 at 9.41.12 AM.html"));
    QFile file(written.value().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text.toUtf8());
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

  // Text that isn't UTF-8 encodable writes nothing.
  const Screencast other(write(QStringLiteral("other.mp4"), "x"));
  // A high surrogate followed by a space has no partner, so this UTF-16 text has no valid UTF-8
  // form.
  const QString broken = QStringLiteral("title ") + QChar(0xD800) + QStringLiteral(" end");
  const Result<QUrl> refused = ScreencastSharePage::writePage(broken, other, folder);
  ASSERT_FALSE(refused.isSuccess());
  const auto* error = errorAs<ShareServiceError>(refused.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, ShareServiceError::Kind::screencastHTMLDataError);
  EXPECT_FALSE(QFile::exists(folder + "/other.html"));

  // No folder: the error names the file.
  const Result<QUrl> nowhere = ScreencastSharePage::writePage(QStringLiteral("x"), other, dir.filePath("absent"));
  ASSERT_FALSE(nowhere.isSuccess());
  EXPECT_TRUE(nowhere.error()->localizedDescription().contains(QStringLiteral("other.html")));
}

TEST_F(SharePageFileTest, TheWholePageOfARealRecording) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString path = dir.filePath(QStringLiteral("clip.mp4"));
  QProcess make;
  // The clip is generated, 65.9 seconds of plain blue, so no recording has to be kept with the
  // tests. The tiny frame and low rate keep the encoding short.
  make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=65.9", "-c:v", "mpeg4", "-y",
                      path});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  const Screencast cast(QUrl::fromLocalFile(path));
  // No duration is passed in, so the 1:05 expected below has to be read from the clip itself.
  const Result<QUrl> page = ScreencastSharePage::makePageFile(cast, QImage(32, 32, QImage::Format_RGB32), links(),
                                                              dir.path(), QStringLiteral("https://kelvo.test"));
  ASSERT_TRUE(page.isSuccess()) << page.error()->localizedDescription().toStdString();
  QFile file(page.value().toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // Only the end of the title is compared, because the date before it depends on the day of the
  // run.
  EXPECT_TRUE(text.contains(QStringLiteral(" - 1:05 \u2014 Kelvo</title>"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("data-id=\"") + *cast.hash() + u'"'));
}

}  // namespace
}  // namespace kelvo
