/*
 * Runs the capture store, and the CaptureFiles functions below it, against real files in temporary
 * folders, then checks the resulting names, contents and dates on disk. Tests share a store made
 * in SetUp and place sources outside the capture folder, so that a copy or move can be told from
 * its origin. Expected screenshot names carry one constant date and time, so the store has to see
 * a fixed clock. Removal works differently from placement: removeItems puts it on the store's
 * queue, and a test has to drain that queue before it looks at the disk.
 */
#include "core/capture_files.h"
#include "library/screen_capture_store.h"

#include "library/library_fixture.h"

#include <QImage>
#include <QTimer>
#include <QBuffer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

using test::LibraryTest;
using test::LogCapture;
using test::entries;
using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;

QDateTime modificationDate(const QString& path) { return QFileInfo(path).lastModified(); }

// Encodes a real 4 by 4 PNG in memory, with no file involved, for the tests that hand image data
// to saveImage.
QByteArray pngBytes() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class CaptureFileOperationsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // store() belongs to the base fixture, so the base SetUp has to run before it is called.
    store_ = store();
  }

  // A file outside the library, dated long ago.
  QString oldSource(const QString& name, const QByteArray& content = "source") {
    const QString source = path(QStringLiteral("outside/") + name);
    writeFile(source, content);
    // The old date is what gives the later date checks their force: a copy or move that kept its
    // source's date would show 2001 and fail.
    CaptureFiles::stampModificationDate(source, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    return source;
  }

  std::shared_ptr<ScreenCaptureStore> store_;
};

// The counter goes before the last extension. A stem already ending in a whole number in _( ) is
// counted up, so -2 becomes -1, and any other stem gets _(1). The largest 64-bit number can't be
// raised, so it is treated as plain text and gains a second suffix. Without an extension no
// counter is recognised: with notes and notes_(1) taken, the answer is notes_(1)_(1), not
// notes_(2).
TEST_F(CaptureFileOperationsTest, UniqueNamesFollowTheCounterRule) {
  struct Case {
    std::vector<const char*> taken;
    const char* name;
    const char* expected;
  } cases[] = {
      {{}, "clip.mp4", "clip.mp4"},
      {{"clip.mp4", "clip_(1).mp4"}, "clip.mp4", "clip_(2).mp4"},
      {{"Screen Shot.png"}, "Screen Shot.png", "Screen Shot_(1).png"},
      {{"Screen Cast 2024-01-05 at 3.04.05 PM.mp4"},
       "Screen Cast 2024-01-05 at 3.04.05 PM.mp4",
       "Screen Cast 2024-01-05 at 3.04.05 PM_(1).mp4"},
      {{"a_b_(7).gif"}, "a_b_(7).gif", "a_b_(8).gif"},
      {{"v_(-2).png"}, "v_(-2).png", "v_(-1).png"},
      {{"report_(x).pdf"}, "report_(x).pdf", "report_(x)_(1).pdf"},
      {{"report_().pdf"}, "report_().pdf", "report_()_(1).pdf"},
      {{"notes"}, "notes", "notes_(1)"},
      {{"notes", "notes_(1)"}, "notes", "notes_(1)_(1)"},
      {{"big_(9223372036854775807).png"}, "big_(9223372036854775807).png", "big_(9223372036854775807)_(1).png"},
  };
  for (const auto& testCase : cases) {
    // Each case gets a folder named after its expected result. These results all differ, so the
    // files taken in one case can't push the counter of another.
    const QString folder = path(QStringLiteral("unique/%1").arg(QString::fromUtf8(testCase.expected)));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* taken : testCase.taken) writeFile(QDir(folder).filePath(QString::fromUtf8(taken)));
    const QUrl url = store_->uniqueURL(QUrl::fromLocalFile(folder), QString::fromUtf8(testCase.name));
    // Comparing whole URLs checks the folder as well as the name.
    EXPECT_EQ(url, QUrl::fromLocalFile(QDir(folder).filePath(QString::fromUtf8(testCase.expected))))
        << testCase.name;
  }
}

TEST_F(CaptureFileOperationsTest, CopyItemToStoreTakesAFreeNameAndIsDatedNow) {
  writeFile(capture(QStringLiteral("clip.mp4")), "first");
  writeFile(capture(QStringLiteral("clip_(1).mp4")), "second");
  const QString source = oldSource(QStringLiteral("clip.mp4"), "third");
  // Two seconds of slack allow for file systems that store coarse times, while the bound stays far
  // later than the source's 2001 date.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

  // With clip.mp4 and clip_(1).mp4 both taken, the first free name is clip_(2).mp4. The three
  // different contents show that neither earlier file was overwritten.
  const StoreURLResult result = store_->copyItemToStore(QUrl::fromLocalFile(source));
  ASSERT_TRUE(result.ok()) << result.error()->message.toStdString();
  EXPECT_EQ(result.value(), captureURL(QStringLiteral("clip_(2).mp4")));
  EXPECT_EQ(readFile(capture(QStringLiteral("clip_(2).mp4"))), "third");
  EXPECT_EQ(readFile(capture(QStringLiteral("clip.mp4"))), "first");
  EXPECT_GE(modificationDate(capture(QStringLiteral("clip_(2).mp4"))), before);
  // The source has to survive, which is what separates a copy from a move.
  EXPECT_TRUE(QFile::exists(source));
  // Nothing half-written is left beside the captures.
  EXPECT_THAT(entries(captureFolder()),
              ElementsAre(QStringLiteral("clip.mp4"), QStringLiteral("clip_(1).mp4"), QStringLiteral("clip_(2).mp4")));
}

// A plain rename keeps a file's modification date, so the last check holds only if the move also
// stamps the file anew.
TEST_F(CaptureFileOperationsTest, MoveItemToStoreMovesUnderAFreeName) {
  writeFile(capture(QStringLiteral("rec.mov")), "taken");
  const QString source = oldSource(QStringLiteral("rec.mov"), "moved");
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

  const StoreURLResult result = store_->moveItemToStore(QUrl::fromLocalFile(source));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), captureURL(QStringLiteral("rec_(1).mov")));
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_EQ(readFile(capture(QStringLiteral("rec_(1).mov"))), "moved");
  EXPECT_GE(modificationDate(capture(QStringLiteral("rec_(1).mov"))), before);
}

TEST_F(CaptureFileOperationsTest, MissingSourceFailsWithAnErrorAndLosesNothing) {
  // The log is captured from here on, so this object has to exist before the call that is expected
  // to log.
  LogCapture log;
  const StoreURLResult copied = store_->copyItemToStore(QUrl::fromLocalFile(path(QStringLiteral("nowhere.png"))));
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error()->code, ScreenCaptureStoreError::Code::sourceUnreadable);
  EXPECT_TRUE(log.hasError(QStringLiteral("Error copying itemm to store. Error: ")));

  // The move is only required to fail; its error code is not compared. The empty folder then
  // covers both calls: neither may leave a placeholder or a partial file.
  const StoreURLResult moved = store_->moveItemToStore(QUrl::fromLocalFile(path(QStringLiteral("nowhere.png"))));
  ASSERT_FALSE(moved.ok());
  EXPECT_THAT(entries(captureFolder()), ::testing::IsEmpty());
}

// The source's extension picks the new one without regard to case: JPEG and jpeg give .jpeg, while
// jpg and PNG give .png. The rows share one capture folder, so their order matters: c.PNG gets
// _(1) because a.jpg already took the .png name, and d.jpeg gets it because of b.JPEG.
TEST_F(CaptureFileOperationsTest, CopyScreenshotNamesByTheImageFormatOfTheSource) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"a.jpg", "Screen Shot 2024-01-05 at 3.04.05 PM.png"},
      {"b.JPEG", "Screen Shot 2024-01-05 at 3.04.05 PM.jpeg"},
      {"c.PNG", "Screen Shot 2024-01-05 at 3.04.05 PM_(1).png"},
      {"d.jpeg", "Screen Shot 2024-01-05 at 3.04.05 PM_(1).jpeg"},
  };
  for (const auto& testCase : cases) {
    // The content of each source is its own file name, so reading the copy back shows which source
    // it came from and that its bytes were not converted.
    const QString source = oldSource(QString::fromUtf8(testCase.source), testCase.source);
    const auto url = store_->copyScreenshot(QUrl::fromLocalFile(source));
    ASSERT_TRUE(url.has_value()) << testCase.source;
    EXPECT_EQ(*url, captureURL(QString::fromUtf8(testCase.expected)));
    EXPECT_EQ(readFile(url->toLocalFile()), testCase.source);
  }
}

TEST_F(CaptureFileOperationsTest, CopyScreenshotIntoAGivenFolderAndItsFailure) {
  const QString folder = path(QStringLiteral("export"));
  // The target folder is made beforehand, because copyScreenshot is expected to fail on a missing
  // one, as the second half shows with a folder that is never created.
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString source = oldSource(QStringLiteral("s.png"));
  const auto url = store_->copyScreenshot(QUrl::fromLocalFile(source), QUrl::fromLocalFile(folder));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(*url, QUrl::fromLocalFile(folder + QStringLiteral("/Screen Shot 2024-01-05 at 3.04.05 PM.png")));

  LogCapture log;
  EXPECT_FALSE(store_->copyScreenshot(QUrl::fromLocalFile(source), QUrl::fromLocalFile(path(QStringLiteral("none"))))
                   .has_value());
  EXPECT_TRUE(log.hasError(QStringLiteral("Error copying screenshot. Error: \"")));
}

// The fixed time gives both PNG saves the same base name, so the second takes _(1). The JPEG needs
// no counter, since its extension already makes the name free. The second image is plain text and
// still reads back unchanged, so the bytes are stored as given and the format only chooses the
// extension.
TEST_F(CaptureFileOperationsTest, TwoSavesInOneSecondKeepBothImages) {
  const QByteArray first = pngBytes();
  const QByteArray second = "second image";
  const auto a = store_->saveImage(first, ImageFormat::png);
  const auto b = store_->saveImage(second, ImageFormat::png);
  const auto c = store_->saveImage(second, ImageFormat::jpeg);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, captureURL(QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM.png")));
  EXPECT_EQ(*b, captureURL(QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM_(1).png")));
  EXPECT_EQ(*c, captureURL(QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM.jpeg")));
  EXPECT_EQ(readFile(a->toLocalFile()), first);
  EXPECT_EQ(readFile(b->toLocalFile()), second);
}

TEST_F(CaptureFileOperationsTest, SaveImageIntoAFolderThatCannotBeMadeFails) {
  // A plain file stands where the parent folder would be, so plain/Kelvo can't be created by any
  // user, root included. The setting changes after the store was built, so the failure also relies
  // on the store reading it when it saves.
  writeFile(path(QStringLiteral("plain")));
  settings_->setKelvoUserFilesDirectory(path(QStringLiteral("plain/Kelvo")));
  LogCapture log;
  EXPECT_FALSE(store_->saveImage(pngBytes(), ImageFormat::png).has_value());
  EXPECT_TRUE(log.hasError(QStringLiteral("Error saving image. Error: \"")));
}

TEST_F(CaptureFileOperationsTest, RemoveItemsTrashesOrDeletesAsTheSettingSays) {
  // The old value is kept for the end of the test. A null array means the variable was not set,
  // which differs from being set to an empty string.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  const QString dataHome = path(QStringLiteral("xdg-data"));
  ASSERT_TRUE(QDir().mkpath(dataHome));
  // The desktop Trash lies under XDG_DATA_HOME, so pointing it into the temporary folder keeps
  // these files out of the user's real Trash and makes the entries easy to inspect.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

  writeFile(capture(QStringLiteral("trashed.png")), "to trash");
  writeFile(capture(QStringLiteral("deleted.png")));
  writeFile(capture(QStringLiteral("kept.png")));

  // No stored value: to the Trash.
  store_->removeItems({captureURL(QStringLiteral("trashed.png")), captureURL(QStringLiteral("gone.png"))});
  // removeItems only queues its work. An empty block run through the same queue returns after the
  // removals ahead of it, and without that the checks would race with them.
  store_->queue().sync([] {});
  EXPECT_FALSE(QFile::exists(capture(QStringLiteral("trashed.png"))));
  EXPECT_EQ(readFile(dataHome + QStringLiteral("/Trash/files/trashed.png")), "to trash");
  EXPECT_TRUE(QFile::exists(dataHome + QStringLiteral("/Trash/info/trashed.png.trashinfo")));

  settings_->setTrashMenuBarItems(false);
  store_->removeItems({captureURL(QStringLiteral("deleted.png"))});
  store_->queue().sync([] {});
  EXPECT_FALSE(QFile::exists(capture(QStringLiteral("deleted.png"))));
  // The Trash still holds only the first file, so deleted.png was removed outright and not trashed
  // a second way.
  EXPECT_THAT(entries(dataHome + QStringLiteral("/Trash/files")), ElementsAre(QStringLiteral("trashed.png")));
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("kept.png"))));

  if (previous.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", previous);
  }
}

// The files go on the store's queue: while it is busy the call has
// returned and the main loop goes on; the file goes once the queue is free.
TEST_F(CaptureFileOperationsTest, RemoveItemsLeavesTheCallerFreeWhileTheStoresQueueIsBusy) {
  settings_->setTrashMenuBarItems(false);
  writeFile(capture(QStringLiteral("later.png")));
  std::promise<void> release;
  std::promise<void> held;
  // This block occupies the queue: it reports through held that it is running, then sleeps until
  // release is set. share() turns the future into a copyable one, so the lambda can be copied too.
  store_->queue().async([&held, done = release.get_future().share()] {
    held.set_value();
    done.wait();
  });
  held.get_future().wait();

  // If this call waited for the queue, the test would hang here, because release is only set
  // further down.
  store_->removeItems({captureURL(QStringLiteral("later.png"))});
  bool answered = false;
  // A zero timer fires once the event loop gets control, so the flag turning true shows that the
  // main thread is free to handle events.
  QTimer::singleShot(0, [&answered] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000)) << "the main loop answers";
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("later.png")))) << "removed on the caller's thread";

  // Freeing the block lets the queued removal run, and the sync behind it makes sure it has
  // finished before the last check.
  release.set_value();
  store_->queue().sync([] {});
  EXPECT_FALSE(QFile::exists(capture(QStringLiteral("later.png"))));
}

// copyToTrash is called directly, so the copying route runs without a second file system being
// mounted.
TEST_F(CaptureFileOperationsTest, TrashByCopyRecordsTheEntryAndRemovesNothingWhenTheCopyFails) {
  const QString trash = path(QStringLiteral("other-fs/Trash"));
  const QString file = capture(QStringLiteral("a b;\"c\".png"));
  writeFile(file, "trash me");
  writeFile(path(QStringLiteral("other-fs/Trash/files/a b;\"c\".png")), "earlier one");

  // These functions return an optional error, so nullopt means success.
  ASSERT_EQ(CaptureFiles::copyToTrash(file, trash), std::nullopt);
  EXPECT_FALSE(QFile::exists(file));
  // The taken name gets another one; the info file keeps the escaped path.
  const QString entry = QStringLiteral("a b;\"c\".2.png");
  // The .2 goes before the extension, and the info file is named after the whole new entry, which
  // keeps the pair matched.
  EXPECT_EQ(readFile(trash + QStringLiteral("/files/") + entry), "trash me");
  const QByteArray info = readFile(trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo"));
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.toStdString();
  // The slash is excluded from encoding, so the path keeps its separators while a space becomes
  // %20, a semicolon %3B and a quote %22.
  EXPECT_TRUE(info.contains(QUrl::toPercentEncoding(file, "/"))) << info.toStdString();
  EXPECT_TRUE(info.contains("\nDeletionDate="));

  // A trash that cannot take the copy leaves the file where it was.
  const QString blocked = path(QStringLiteral("blocked"));
  writeFile(blocked);
  const QString keep = capture(QStringLiteral("keep.png"));
  writeFile(keep, "keep");
  // No folder can be made below a plain file, so the copy can't begin. The original may be deleted
  // only after its copy is complete, which is why keep.png has to be intact.
  const auto error = CaptureFiles::copyToTrash(keep, blocked + QStringLiteral("/Trash"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, ScreenCaptureStoreError::Code::trashFailed);
  EXPECT_EQ(readFile(keep), "keep");
}

TEST_F(CaptureFileOperationsTest, PlacementNeverReplacesAnExistingFile) {
  const QString target = capture(QStringLiteral("taken.png"));
  writeFile(target, "original");
  const QString source = oldSource(QStringLiteral("new.png"), "new");

  // All three calls run, left to right, while the list is built and before any check. The move
  // comes last because it is the one that would take the source away from the others.
  for (const auto& error : {CaptureFiles::copyExclusive(source, target), CaptureFiles::writeExclusive("new", target),
                            CaptureFiles::moveExclusive(source, target)}) {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, ScreenCaptureStoreError::Code::fileExists);
  }
  EXPECT_EQ(readFile(target), "original");
  EXPECT_TRUE(QFile::exists(source));
  // The target alone in the folder shows that no temporary file stayed behind after the refusals.
  EXPECT_THAT(entries(captureFolder()), ElementsAre(QStringLiteral("taken.png")));
}

// Besides the nested file, a dot file is included because directory listings in Qt skip hidden
// entries unless asked for them.
TEST_F(CaptureFileOperationsTest, FolderCopiesWithItsContent) {
  writeFile(path(QStringLiteral("bundle/inner/a.txt")), "a");
  writeFile(path(QStringLiteral("bundle/.dot")), "dot");
  const StoreURLResult result = store_->copyItemToStore(QUrl::fromLocalFile(path(QStringLiteral("bundle"))));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(readFile(capture(QStringLiteral("bundle/inner/a.txt"))), "a");
  EXPECT_EQ(readFile(capture(QStringLiteral("bundle/.dot"))), "dot");
}

// The error has to name the existing folder that refused, locked, and not the requested path
// locked/a/b. The temporary root is opened to 0755 first so that a different user can pass through
// it and reach locked at all.
TEST_F(CaptureFileOperationsTest, MissingPermissionNamesTheFolderThatRefused) {
  const QString parent = path(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkpath(parent));
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
  ::chmod(QFile::encodeName(parent).constData(), 0555);
  // Root passes every permission check; another file-system user does not.
  const bool asRoot = ::geteuid() == 0;
  // setfsuid changes only the identity used for file access and leaves the effective user alone,
  // so the process can switch back to root afterwards.
  if (asRoot) ::setfsuid(65534);
  const auto error = CaptureFiles::makePath(parent + QStringLiteral("/a/b"));
  // Identity and mode are restored before the assertions, since a failing ASSERT returns at once
  // and would leave the process under the other user and the folder locked.
  if (asRoot) ::setfsuid(0);
  ::chmod(QFile::encodeName(parent).constData(), 0755);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, ScreenCaptureStoreError::Code::noWritePermission);
  EXPECT_EQ(error->path, parent);
  EXPECT_FALSE(QFile::exists(parent + QStringLiteral("/a")));
}

}  // namespace
}  // namespace kelvo
