/*
 * Runs the helper against the real clipboard and reads most results back from a second process, so
 * the checks see what another program would be offered. The fixture supplies a temporary folder, a
 * container that hands out a mock analytics service, and a lock held for the whole test. A test
 * sets its analytics expectations before the copy, then compares formats and bytes. Tests of
 * refused copies first put known text on the clipboard and afterwards check that it is still
 * there.
 */
#include "core/pasteboard_helper.h"

#include "core/service_keys.h"
#include "support/clipboard_reader.h"
#include "support/mock_analytics_service.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvo {
namespace {

using ::testing::_;
using test::ClipboardContents;
using test::readClipboardFromAnotherProcess;

const QString uriList = QStringLiteral("text/uri-list");
// The payload the tests expect is the word copy on the first line, then one encoded URL per line,
// with no line break after the last.
const QString gnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString png = QStringLiteral("image/png");

class PasteboardHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps GoogleTest from running the test body, so no test meets a null
    // helper_.
    ASSERT_TRUE(dir_.isValid());
    // The factory returns the fixture's own mock, so expectations set on analytics_ apply to
    // whatever resolves the service from this container.
    container_.registerFactory<AnalyticsService>(service_keys::analyticsService, [this] { return analytics_; });
    helper_ = std::make_unique<PasteboardHelper>(container_);
  }

  // Something else on the clipboard beforehand.
  void putEarlierText() {
    auto* earlier = new QMimeData;
    earlier->setText(QStringLiteral("earlier"));
    // The clipboard takes ownership of the object, so nothing here deletes it.
    QGuiApplication::clipboard()->setMimeData(earlier);
  }

  QString writeImage(const QString& name, const char* format, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString path = dir_.filePath(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(image.save(path, format));
    return path;
  }

  // Members are destroyed in reverse order: helper_ goes first, before the container it was built
  // with, and the lock goes last, after everything that may touch the clipboard.
  test::ClipboardTestLock lock_;
  QTemporaryDir dir_;
  Container container_;
  std::shared_ptr<test::MockAnalyticsService> analytics_ = std::make_shared<test::MockAnalyticsService>();
  std::unique_ptr<PasteboardHelper> helper_;
};

TEST_F(PasteboardHelperTest, AnImageFileGoesAsFileAndAsPng) {
  const QString path = writeImage(QStringLiteral("Screen Shot 2024-01-02 at 10.11.12.png"), "PNG", {40, 30});
  // The properties must be empty, not just any value. The expectation has to stand before the copy
  // that triggers it.
  EXPECT_CALL(*analytics_, track(ActionType::copyScreenshot, AnalyticsProperties{})).Times(1);
  ASSERT_TRUE(helper_->copyFile(QUrl::fromLocalFile(path)));

  const std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({uriList, gnomeFiles, png});
  ASSERT_TRUE(read.has_value());
  const QByteArray encoded = QUrl::fromLocalFile(path).toEncoded();
  // Makes sure the space in the name really is encoded, so that the comparisons below test the
  // encoded form.
  EXPECT_TRUE(encoded.contains("Screen%20Shot"));
  EXPECT_EQ(read->data.value(uriList).trimmed(), encoded);
  EXPECT_EQ(read->data.value(gnomeFiles), "copy\n" + encoded);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The bytes equal the file's, so a PNG is passed on as it is and not encoded again.
  EXPECT_EQ(read->data.value(png), file.readAll());
}

TEST_F(PasteboardHelperTest, AJpegFileIsOfferedAsPngAndOtherFilesOnlyAsFiles) {
  const QString jpeg = writeImage(QStringLiteral("photo.jpg"), "JPEG", {16, 8});
  // One record for each copyFile call, the JPEG's and the movie's.
  EXPECT_CALL(*analytics_, track(ActionType::copyScreenshot, _)).Times(2);
  ASSERT_TRUE(helper_->copyFile(QUrl::fromLocalFile(jpeg)));
  std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({png});
  ASSERT_TRUE(read.has_value());
  // JPEG bytes are no PNG, so the picture has to be converted and its size is compared instead of
  // the file's bytes.
  EXPECT_EQ(QImage::fromData(read->data.value(png), "PNG").size(), QSize(16, 8));

  const QString movie = dir_.filePath(QStringLiteral("Screen Cast.mp4"));
  QFile file(movie);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not really a movie");
  file.close();
  ASSERT_TRUE(helper_->copyFile(QUrl::fromLocalFile(movie)));
  // Only the URI list's data is requested, but formats also names types that were not asked for,
  // which is what the next two checks rely on.
  read = readClipboardFromAnotherProcess({uriList});
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->formats.contains(gnomeFiles));
  EXPECT_FALSE(read->formats.contains(png));
  EXPECT_EQ(read->data.value(uriList).trimmed(), QUrl::fromLocalFile(movie).toEncoded());
}

TEST_F(PasteboardHelperTest, SeveralFilesGoTogetherInOrderWithoutImageData) {
  const QString second = writeImage(QStringLiteral("b.png"), "PNG", {4, 4});
  // The name holds a space and a #, which must be encoded, since a bare # would start a URL
  // fragment.
  const QString first = writeImage(QStringLiteral("a #1.png"), "PNG", {4, 4});
  // Counted per call and not per file: one for the three URLs, one for the call that fails at the
  // end.
  EXPECT_CALL(*analytics_, track(ActionType::copyScreenshot, _)).Times(2);
  // The list is b, a missing file, then a. The missing one is dropped without failing the call,
  // and b before a shows that the given order is kept and not sorted by name.
  ASSERT_TRUE(helper_->copyFiles({QUrl::fromLocalFile(second), QUrl::fromLocalFile(dir_.filePath("gone.png")),
                                  QUrl::fromLocalFile(first)}));
  const std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({uriList, gnomeFiles});
  ASSERT_TRUE(read.has_value());
  const QByteArray a = QUrl::fromLocalFile(first).toEncoded();
  const QByteArray b = QUrl::fromLocalFile(second).toEncoded();
  EXPECT_EQ(read->data.value(uriList).split('\n').first().trimmed(), b);
  EXPECT_TRUE(read->data.value(uriList).contains(a));
  EXPECT_EQ(read->data.value(gnomeFiles), "copy\n" + b + '\n' + a);
  EXPECT_FALSE(read->formats.contains(png));

  putEarlierText();
  // With no existing file left in the list the call fails and must not clear the clipboard.
  EXPECT_FALSE(helper_->copyFiles({QUrl::fromLocalFile(dir_.filePath("gone.png"))}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
}

TEST_F(PasteboardHelperTest, AMissingFileLeavesTheClipboardButIsStillRecorded) {
  putEarlierText();
  EXPECT_CALL(*analytics_, track(ActionType::copyScreenshot, AnalyticsProperties{})).Times(2);
  EXPECT_FALSE(helper_->copyFile(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.png")))));
  // A URL that is not a local file is refused like a missing one, and is recorded too.
  EXPECT_FALSE(helper_->copyFile(QUrl(QStringLiteral("https://kelvo.example/a.png"))));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
}

TEST_F(PasteboardHelperTest, LinksGoAsTextOnePerLine) {
  putEarlierText();
  // An empty list is a failure that leaves the earlier text alone, not a copy of empty text.
  EXPECT_FALSE(helper_->copyURLs({}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));

  ASSERT_TRUE(helper_->copyURLs({QUrl(QStringLiteral("https://kelvo.example/s/a b")),
                                 QUrl(QStringLiteral("https://kelvo.example/s/c"))}));
  const std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({QStringLiteral("text/plain")});
  ASSERT_TRUE(read.has_value());
  // The space arrives as %20, and the line break stands between the links only, not after the
  // last.
  EXPECT_EQ(read->data.value(QStringLiteral("text/plain")), "https://kelvo.example/s/a%20b\nhttps://kelvo.example/s/c");
  EXPECT_FALSE(read->formats.contains(uriList));
}

TEST_F(PasteboardHelperTest, TextIsWrittenFromAnyThread) {
  const QString text = QStringLiteral("First line\nZweite Zeile ✓\n");
  bool copied = false;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // A plain bool is enough here: it is written before done is set and read only after the join.
    copied = helper_->copyText(text);
    done = true;
  });
  // The write runs on this (the main) thread while the worker waits.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Joining before the loop has seen done would block the main thread, which the worker's write
  // needs, and neither would go on.
  worker.join();
  EXPECT_TRUE(copied);
  const std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({QStringLiteral("text/plain")});
  ASSERT_TRUE(read.has_value());
  // The umlaut-free German line, the check mark and the final line break must all come through
  // unchanged.
  EXPECT_EQ(QString::fromUtf8(read->data.value(QStringLiteral("text/plain"))), text);
}

// The user copied in another program since: the next copy still wins.
TEST_F(PasteboardHelperTest, ACopyAfterAnotherProgramsCopyWins) {
  ASSERT_TRUE(helper_->copyText(QStringLiteral("mine first")));
  // The other process now holds the clipboard, so the next copyText has to take it back and not
  // rely on its first copy.
  ASSERT_TRUE(test::writeClipboardFromAnotherProcess(QStringLiteral("theirs")));
  EXPECT_TRUE(helper_->copyText(QStringLiteral("mine again")));
  const std::optional<ClipboardContents> read = readClipboardFromAnotherProcess({QStringLiteral("text/plain")});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->data.value(QStringLiteral("text/plain")), "mine again");
}

}  // namespace
}  // namespace kelvo
