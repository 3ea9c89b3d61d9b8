/*
 * Checks how files left in a shared folder are taken into the capture folder. A test drops its
 * files there, gets a handler from the container, then either asks for a pass with
 * importSharedFiles() or lets startWatching() react to changes. A copied file disappears from the
 * shared folder, and with a user set it also goes to the share service; a file that can't be
 * copied stays. Passes run apart from the test, so results are read after waitForPendingPasses()
 * or polled for up to kWatcherTimeout.
 */
#include "library/shared_files_handler.h"

#include "core/file_storage.h"
#include "library/library_fixture.h"

#include <QSaveFile>

#include <atomic>
#include <cstdio>

#include <sys/stat.h>
#include <utime.h>

namespace kelvo::test {
namespace {

class SharedFilesHandlerTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Rooting the storage at share/ makes the handler look in the same folder that sharedFolder()
    // spells out.
    container_.registerFactory<FileStorageService>(service_keys::fileStorageService, [this] {
      return std::make_shared<FileStorage>(FileStorage::defaultSharedAppGroup, path(QStringLiteral("share")));
    });
    store();  // the capture folder exists from here on
  }

  // Written out by hand, so it must stay equal to the path the storage builds from its root and
  // group; otherwise the tests would drop files where no pass looks.
  QString sharedFolder() const { return path(QStringLiteral("share/7QM24KX8RD.KelvoShared/Library/Caches")); }
  QString shared(const QString& name) const { return QDir(sharedFolder()).filePath(name); }

  // Without a modification time the file keeps the time of writing; tests that depend on the
  // import order pass one.
  void share(const QString& name, const QByteArray& content, std::optional<QDateTime> modified = std::nullopt) {
    writeFile(shared(name), content);
    if (modified) {
      struct utimbuf times {};
      // utime() counts whole seconds, so times in one test must differ by at least a second to be
      // told apart.
      times.actime = times.modtime = modified->toSecsSinceEpoch();
      ASSERT_EQ(::utime(QFile::encodeName(shared(name)).constData(), &times), 0);
    }
  }

  // An empty copy function leaves the handler with its real copy into the store; a test passes its
  // own to make copying fail on demand.
  std::shared_ptr<SharedFilesHandler> handler(SharedFilesHandler::CopyToStore copy = {}) {
    return SharedFilesHandler::create(container_, std::move(copy));
  }

  QStringList captures() const { return entries(captureFolder()); }
};

TEST_F(SharedFilesHandlerTest, FilesWaitingAtLaunchAreCopiedNewestFirstSharedAndRemoved) {
  userStore_->email = QStringLiteral("user@example.com");
  // Occupies the name that a shared file will also want, which forces the copy to become
  // taken_(1).png and must leave this content alone.
  writeFile(capture(QStringLiteral("taken.png")), "old");
  // The times are 10:00 for first.png, 10:05 for taken.png and 10:01 for clip.mp4, so newest first
  // means taken, clip, first, which is neither the order of writing nor that of the names.
  const QDateTime ten(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
  share(QStringLiteral("first.png"), "1", ten);
  share(QStringLiteral("taken.png"), "2", ten.addSecs(300));
  share(QStringLiteral("clip.mp4"), "3", ten.addSecs(60));

  auto intake = handler();
  intake->importSharedFiles();
  intake->waitForPendingPasses();

  EXPECT_EQ(entries(sharedFolder()), QStringList());
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("first.png"), QStringLiteral("taken.png"),
                                     QStringLiteral("taken_(1).png")}));
  EXPECT_EQ(readFile(capture(QStringLiteral("taken.png"))), "old");
  EXPECT_EQ(readFile(capture(QStringLiteral("taken_(1).png"))), "2");
  const auto sharedItems = shareService_->shared();
  ASSERT_EQ(sharedItems.size(), 3u);
  EXPECT_EQ(sharedItems[0]->fileURL(), captureURL(QStringLiteral("taken_(1).png")));
  EXPECT_EQ(sharedItems[1]->fileURL(), captureURL(QStringLiteral("clip.mp4")));
  EXPECT_EQ(sharedItems[2]->fileURL(), captureURL(QStringLiteral("first.png")));
  for (const auto& [url, state] : shareStates_->setStates()) EXPECT_EQ(state, ShareState::preparingForUploading);
}

TEST_F(SharedFilesHandlerTest, WithoutAUserFilesAreCopiedButNotShared) {
  // No email is set in the user store here, and that alone separates this case from the one above.
  share(QStringLiteral("a.png"), "a");
  auto intake = handler();
  intake->importSharedFiles();
  intake->waitForPendingPasses();
  EXPECT_EQ(captures(), QStringList{QStringLiteral("a.png")});
  EXPECT_TRUE(shareService_->shared().empty());
  EXPECT_TRUE(shareStates_->setStates().empty());
}

TEST_F(SharedFilesHandlerTest, FilesCompletedWhileRunningAreImportedOnce) {
  auto intake = handler();
  intake->startWatching();
  ASSERT_TRUE(intake->isWatching());

  // As the share executable writes: a dot-name renamed into place.
  writeFile(shared(QStringLiteral(".sent.png.part")), "sent");
  // A rename within one folder is atomic, so sent.png appears with its whole content; the dot-name
  // used until then is one that a pass skips.
  ASSERT_EQ(std::rename(QFile::encodeName(shared(QStringLiteral(".sent.png.part"))).constData(),
                        QFile::encodeName(shared(QStringLiteral("sent.png"))).constData()),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return captures().contains(QStringLiteral("sent.png")); }, kWatcherTimeout));
  // A file written in place.
  QSaveFile saved(shared(QStringLiteral("saved.mp4")));
  // QSaveFile writes under a temporary name in the same folder, and saved.mp4 itself appears at
  // commit().
  ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
  saved.write("movie");
  ASSERT_TRUE(saved.commit());
  ASSERT_TRUE(QTest::qWaitFor([&] { return captures().contains(QStringLiteral("saved.mp4")); }, kWatcherTimeout));
  // The copy is visible before the shared file is removed, so the emptied folder needs a wait of
  // its own.
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries(sharedFolder()).isEmpty(); }, kWatcherTimeout));
  intake->waitForPendingPasses();
  // A second import of the same file would show up here as an extra name with a _(1) suffix.
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("saved.mp4"), QStringLiteral("sent.png")}));
}

TEST_F(SharedFilesHandlerTest, LinksOtherKindsDotNamesAndSubfoldersAreLeftAlone) {
  QTemporaryDir outside;
  writeFile(outside.filePath(QStringLiteral("private.key")), "secret");
  // QFile::link() and mkfifo() don't create parent folders, so the folder has to exist first.
  QDir().mkpath(sharedFolder());
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("private.key")), shared(QStringLiteral("innocent.png"))));
  ASSERT_EQ(::mkfifo(QFile::encodeName(shared(QStringLiteral("pipe.png"))).constData(), 0600), 0);
  share(QStringLiteral(".pending.png.part"), "half");
  // A directory whose name ends like a picture shows that the name alone doesn't qualify an entry.
  ASSERT_TRUE(QDir(sharedFolder()).mkpath(QStringLiteral("folder.png")));
  share(QStringLiteral("real.png"), "real");

  LogCapture log;
  auto intake = handler();
  intake->startWatching();
  intake->importSharedFiles();
  intake->waitForPendingPasses();

  EXPECT_EQ(captures(), QStringList{QStringLiteral("real.png")});
  EXPECT_EQ(entries(sharedFolder()), (QStringList{QStringLiteral(".pending.png.part"), QStringLiteral("folder.png"),
                                                  QStringLiteral("innocent.png"), QStringLiteral("pipe.png")}));
  EXPECT_TRUE(QFileInfo(shared(QStringLiteral("innocent.png"))).isSymLink());
  // Four entries stay behind but two notices are expected, so some of them are passed over without
  // one.
  EXPECT_EQ(log.lines(LogLevel::notice).size(), 2u);
}

TEST_F(SharedFilesHandlerTest, AFailedCopyKeepsTheSharedFileForTheNextPass) {
  share(QStringLiteral("keep.png"), "keep");
  // Atomic because the copy function is called from a pass, which doesn't run in step with the
  // test's own thread.
  std::atomic<bool> failing{true};
  std::atomic<int> attempts{0};
  auto realStore = store();
  auto intake = handler([&](const QUrl& url) {
    ++attempts;
    if (failing) return false;
    return bool(realStore->copyItemToStore(url));
  });
  intake->importSharedFiles();
  intake->waitForPendingPasses();
  // One pass tries a file once; a failure isn't retried until another pass is asked for.
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(entries(sharedFolder()), QStringList{QStringLiteral("keep.png")});
  EXPECT_EQ(readFile(shared(QStringLiteral("keep.png"))), "keep");
  EXPECT_TRUE(captures().isEmpty());

  failing = false;
  // Nothing in the folder has changed since the failure, so this pass must find the file by
  // listing the folder again.
  intake->importSharedFiles();
  intake->waitForPendingPasses();
  EXPECT_EQ(captures(), QStringList{QStringLiteral("keep.png")});
  EXPECT_TRUE(entries(sharedFolder()).isEmpty());
}

TEST_F(SharedFilesHandlerTest, TheRealCopyFailingKeepsTheFile) {
  // The capture folder replaced by a plain file: even root cannot copy in.
  ASSERT_TRUE(QDir(captureFolder()).removeRecursively());
  writeFile(captureFolder(), "not a folder");
  share(QStringLiteral("stay.png"), "stay");
  LogCapture log;
  auto intake = handler();
  intake->importSharedFiles();
  intake->waitForPendingPasses();
  EXPECT_EQ(entries(sharedFolder()), QStringList{QStringLiteral("stay.png")});
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't copy screencast to store: ")));
}

TEST_F(SharedFilesHandlerTest, AFileStillOpenForWritingWaitsForItsCompletion) {
  auto intake = handler();
  intake->startWatching();
  QFile writing(shared(QStringLiteral("big.mp4")));
  // open() doesn't create missing folders, so this must come before it.
  QDir().mkpath(sharedFolder());
  ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
  writing.write("part one");
  // Pushes the first part out of QFile's buffer, so that a half-written big.mp4 with an acceptable
  // name really lies in the folder.
  writing.flush();
  share(QStringLiteral("other.png"), "other");  // a report and a pass while big.mp4 is open
  ASSERT_TRUE(QTest::qWaitFor([&] { return captures().contains(QStringLiteral("other.png")); }, kWatcherTimeout));
  intake->waitForPendingPasses();
  EXPECT_FALSE(captures().contains(QStringLiteral("big.mp4")));
  EXPECT_TRUE(QFileInfo::exists(shared(QStringLiteral("big.mp4"))));

  writing.write(", part two");
  writing.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return captures().contains(QStringLiteral("big.mp4")); }, kWatcherTimeout));
  // The full text shows that the copy was made after close() and not from the first part.
  EXPECT_EQ(readFile(capture(QStringLiteral("big.mp4"))), "part one, part two");
}

}  // namespace
}  // namespace kelvo::test
