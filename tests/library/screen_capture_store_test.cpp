/*
 * Drives the capture store against real folders in a temporary home and checks what it publishes.
 * Files are written, renamed or removed on disk, and waitForURLs() waits for the published set to
 * match, since listing and watching run off the main thread. GroupRecorder keeps the published
 * values, so a test can tell a new listing from a watcher's report. Log lines and alerts show how
 * failures end. Further tests cover item types, share states, public links and deletion through
 * the fixture's share service. The last ones change file modes and user ids to have folder
 * creation refused and repaired.
 */
#include "library/screen_capture_store.h"

#include "core/capture_files.h"
#include "library/library_fixture.h"

#include <QProcess>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

using test::LibraryTest;
using test::LogCapture;
using test::writeFile;
using ::testing::ElementsAre;
using Kind = ScreenCaptureUpdateType::Kind;

// Every value the store publishes, in order.
class GroupRecorder {
 public:
  // Subscribing delivers the current value at once, so a new recorder starts with one entry and
  // not with none. The callback keeps this, so a recorder has to stay at its address.
  explicit GroupRecorder(const ScreenCaptureStoreService& store)
      : subscription_(store.screenCaptureURLsGroupPublisher().sink(
            [this](const ScreenCaptureURLsGroup& group) { values_.push_back(group); })) {}

  const std::vector<ScreenCaptureURLsGroup>& values() const { return values_; }
  // The values after the first one of `kind`, that one included.
  std::vector<ScreenCaptureURLsGroup> from(Kind kind) const {
    // No value of that kind gives an empty vector, so callers check for that before front().
    for (size_t i = 0; i < values_.size(); ++i) {
      if (values_[i].latestUpdate.kind == kind) {
        return {values_.begin() + static_cast<std::ptrdiff_t>(i), values_.end()};
      }
    }
    return {};
  }

 private:
  // Declared before subscription_: the first value arrives while subscription_ is being
  // initialised, so the vector must exist by then. On destruction the order turns round, and the
  // subscription ends before the vector goes.
  std::vector<ScreenCaptureURLsGroup> values_;
  Cancellable subscription_;
};

class ScreenCaptureStoreTest : public LibraryTest {};

TEST_F(ScreenCaptureStoreTest, PublishesTheListingThenExactlyTheWatcherReports) {
  writeFile(capture(QStringLiteral("a.png")));
  writeFile(capture(QStringLiteral(".hidden.png")));
  ASSERT_TRUE(QDir().mkpath(capture(QStringLiteral("subfolder"))));

  LogCapture log;
  auto store = this->store();
  GroupRecorder recorder(*store);
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("subfolder"))}));
  EXPECT_EQ(store->screenCaptureURLsGroup().latestUpdate.kind, Kind::newItems);
  EXPECT_TRUE(QFileInfo(videosFolder()).isDir());
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("share/kelvo/pasteboard"))).isDir());

  writeFile(capture(QStringLiteral("b.gif")));
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("subfolder")),
                           captureURL(QStringLiteral("b.gif"))}));
  // A rename inside the folder comes out as b.gif removed and c.mp4 added, which the sets below
  // look for.
  ASSERT_TRUE(QFile::rename(capture(QStringLiteral("b.gif")), capture(QStringLiteral("c.mp4"))));
  ASSERT_TRUE(QFile::remove(capture(QStringLiteral("a.png"))));
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("subfolder")), captureURL(QStringLiteral("c.mp4"))}));

  // After the listing only watcher reports, each applied to the set before it.
  const auto reports = recorder.from(Kind::itemsAddedRemoved);
  ASSERT_FALSE(reports.empty());
  // Changes may come in one report or several, so the sets are collected across the reports and
  // their number isn't checked.
  QSet<QUrl> added;
  QSet<QUrl> removed;
  for (const auto& value : reports) {
    EXPECT_EQ(value.latestUpdate.kind, Kind::itemsAddedRemoved);
    added += value.latestUpdate.added;
    removed += value.latestUpdate.removed;
  }
  EXPECT_TRUE(added.contains(captureURL(QStringLiteral("b.gif"))));
  EXPECT_TRUE(added.contains(captureURL(QStringLiteral("c.mp4"))));
  EXPECT_TRUE(removed.contains(captureURL(QStringLiteral("b.gif"))));
  EXPECT_TRUE(removed.contains(captureURL(QStringLiteral("a.png"))));
  // The listing and the reports' files were read off the main thread.
  const std::vector<QString> faults = log.lines(LogLevel::fault);
  EXPECT_TRUE(faults.empty()) << faults.front().toStdString();
}

TEST_F(ScreenCaptureStoreTest, StartUpRemovesTemporariesOfCutOffCopiesOlderThanAMinuteAndNeverListsThem) {
  // 61 s is just past the limit of a minute; 30 s leaves the test half a minute to run before the
  // fresh entry would count as old.
  const QDateTime old = QDateTime::currentDateTime().addSecs(-61);
  const QDateTime fresh = QDateTime::currentDateTime().addSecs(-30);
  const QString outside = path(QStringLiteral("outside"));
  writeFile(outside + QStringLiteral("/kept.png"));
  struct Entry {
    const char* name;
    enum { file, folder, link } kind;
    QDateTime changed;
    bool removed;
  };
  const Entry table[] = {
      {".kelvo-Ab3xZ9", Entry::file, old, true},          // a copy cut off by a kill
      {".kelvo-Qw12er", Entry::folder, old, true},        // a folder being copied
      {".kelvo-Lk09mn", Entry::link, old, true},          // the link goes, not what it points to
      {".kelvo-Zz00zz", Entry::file, fresh, false},       // may still be written
      {".kelvo-Ab3xZ9.png", Entry::file, old, false},     // not the pattern
      {"kelvo-Ab3xZ9", Entry::file, old, false},          // not hidden: a capture
      {".kelvo-share-Ab3xZ9", Entry::file, old, false},   // not ours to remove here
      {".notes", Entry::file, old, false},
  };
  for (const Entry& entry : table) {
    const QString at = capture(QString::fromLatin1(entry.name));
    if (entry.kind == Entry::file) writeFile(at, QByteArray(4096, 'x'));
    // writeFile() makes the folder along with the file in it, so removal has to cope with a folder
    // that isn't empty.
    if (entry.kind == Entry::folder) writeFile(at + QStringLiteral("/part.mp4"));
    if (entry.kind == Entry::link) ASSERT_TRUE(QFile::link(outside, at));
    // Stamped last, since writing part.mp4 renews the folder's date. Links are left out here and
    // dated with touch -h below. The call returns an error if it fails, hence ASSERT_FALSE.
    if (entry.kind != Entry::link) ASSERT_FALSE(CaptureFiles::stampModificationDate(at, entry.changed));
  }
  // The link's own date, not its target's.
  QProcess touch;
  touch.start(QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-d"), old.toString(Qt::ISODate),
                                        capture(QStringLiteral(".kelvo-Lk09mn"))});
  ASSERT_TRUE(touch.waitForFinished(10000));
  ASSERT_EQ(touch.exitCode(), 0);

  LogCapture log;
  auto store = this->store();
  // Of the names that stay on disk only kelvo-Ab3xZ9 is listed; the others begin with a dot.
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("kelvo-Ab3xZ9"))}));
  for (const Entry& entry : table) {
    const QFileInfo info(capture(QString::fromLatin1(entry.name)));
    // exists() follows a link and is false for one whose target is gone, so isSymLink() is needed
    // to tell a removed link from a dangling one.
    EXPECT_EQ(!info.exists() && !info.isSymLink(), entry.removed) << entry.name;
  }
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/kept.png")));
  const std::vector<QString> notices = log.lines(LogLevel::notice);
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const QString& line) {
    return line.contains(capture(QStringLiteral(".kelvo-Ab3xZ9")));
  })) << "the removal is logged";

  // Only at start-up: a later listing leaves the fresh one alone however
  // old it gets, and a temporary made now is never listed.
  writeFile(capture(QStringLiteral(".kelvo-Nn11nn")));
  // Written after the temporary, so once b.png is listed the watcher has had the temporary to deal
  // with too.
  writeFile(capture(QStringLiteral("b.png")));
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("kelvo-Ab3xZ9")), captureURL(QStringLiteral("b.png"))}));
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral(".kelvo-Zz00zz"))));
}

TEST_F(ScreenCaptureStoreTest, AppliesReportedSetsAsTheyCame) {
  auto store = this->store();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(captureFolder()).isDir(); }, test::kWatcherTimeout));
  // The start-up listing is published: it comes before the sets below.
  ASSERT_TRUE(waitForStoreQueue());
  const QUrl stranger = QUrl::fromLocalFile(QStringLiteral("/nowhere/x.png"));
  const QUrl fresh = captureURL(QStringLiteral("new.png"));
  // Neither file exists on disk and stranger isn't in the set. The report is applied as given: the
  // new URL joins the set, and the removal of an unknown one is still published.
  store->applyChanges({fresh}, {stranger});
  const ScreenCaptureURLsGroup group = store->screenCaptureURLsGroup();
  EXPECT_EQ(group.latestUpdate, ScreenCaptureUpdateType::itemsAddedRemoved({fresh}, {stranger}));
  EXPECT_TRUE(group.urls.contains(fresh));
  EXPECT_FALSE(store->isEmpty());
}

TEST_F(ScreenCaptureStoreTest, ThousandFilesCreatedAtOnceAreAllListed) {
  auto store = this->store();
  // The folder has to be there first; the files then arrive while the watcher is running or the
  // first listing is still under way, and either route has to miss none.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(captureFolder()).isDir(); }, test::kWatcherTimeout));
  QSet<QUrl> expected;
  for (int i = 0; i < 1000; ++i) {
    const QString name = QStringLiteral("Screen Shot %1.png").arg(i);
    writeFile(capture(name));
    expected.insert(captureURL(name));
  }
  EXPECT_TRUE(waitForURLs(expected)) << store->screenCaptureURLsGroup().urls.size();
}

TEST_F(ScreenCaptureStoreTest, ChangeOfDirectoryMovesTheWatcherAndListsAfresh) {
  writeFile(capture(QStringLiteral("old.png")));
  auto store = this->store();
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("old.png"))}));

  const QString other = path(QStringLiteral("Elsewhere/Captures"));
  writeFile(other + QStringLiteral("/x.png"));
  // The new path is set first, as changeDirectory() takes no argument and has to find it in the
  // settings.
  settings_->setKelvoUserFilesDirectory(other);
  GroupRecorder recorder(*store);
  std::atomic<int> willChange{0};
  Cancellable observer = store->directoryWillChangePublisher().sink([&](const std::monostate&) { ++willChange; });
  store->changeDirectory();

  const QUrl x = QUrl::fromLocalFile(other + QStringLiteral("/x.png"));
  ASSERT_TRUE(waitForURLs({x}));
  EXPECT_EQ(willChange, 1);
  const auto afterChange = recorder.from(Kind::directoryChanged);
  ASSERT_FALSE(afterChange.empty());
  // The first value published for the new folder holds its files alone; old.png isn't carried
  // over.
  EXPECT_EQ(afterChange.front().urls, QSet<QUrl>{x});

  // The old folder is not watched any more; the new one is.
  writeFile(capture(QStringLiteral("late.png")));
  writeFile(other + QStringLiteral("/y.png"));
  const QUrl y = QUrl::fromLocalFile(other + QStringLiteral("/y.png"));
  ASSERT_TRUE(waitForURLs({x, y}));
  // A file written later in the new folder is reported after anything the
  // old folder's change would have brought.
  writeFile(other + QStringLiteral("/z.png"));
  const QUrl z = QUrl::fromLocalFile(other + QStringLiteral("/z.png"));
  EXPECT_TRUE(waitForURLs({x, y, z}));
  EXPECT_EQ(store->screenCaptureURLsGroup().urls, (QSet<QUrl>{x, y, z}));
}

TEST_F(ScreenCaptureStoreTest, FailedListingKeepsTheLastSetAndLogs) {
  writeFile(capture(QStringLiteral("kept.png")));
  auto store = this->store();
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("kept.png"))}));

  // A folder below a plain file can be neither created nor listed.
  writeFile(path(QStringLiteral("plain")));
  settings_->setKelvoUserFilesDirectory(path(QStringLiteral("plain/Kelvo")));
  LogCapture log;
  GroupRecorder recorder(*store);
  // The folder is taken from the settings again, so the reload meets plain/Kelvo, whose parent is
  // a file.
  store->reloadItems(false);
  ASSERT_TRUE(waitForStoreQueue());
  EXPECT_EQ(recorder.values().size(), 1u);  // the current value only
  EXPECT_EQ(store->screenCaptureURLsGroup().urls, QSet<QUrl>{captureURL(QStringLiteral("kept.png"))});
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't list the capture folder")));
}

TEST_F(ScreenCaptureStoreTest, FolderThatCantBeOpenedOnTheWatchersQueueKeepsTheLastSet) {
  writeFile(capture(QStringLiteral("kept.png")));
  auto store = this->store();
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("kept.png"))}));

  // The folder is there, and can be found, but not read. Root reads it
  // anyway, so as root every thread takes another user's effective id for
  // the listing (seteuid is process-wide), with the way to the folder open.
  const bool asRoot = ::geteuid() == 0;
  for (const QString& folder : {dir_.path(), path(QStringLiteral("Pictures"))}) {
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
  }
  // 0300 leaves the owner write and search but no read, so the folder is found while opening it
  // for its entries fails.
  ASSERT_EQ(::chmod(QFile::encodeName(captureFolder()).constData(), 0300), 0);
  LogCapture log;
  GroupRecorder recorder(*store);
  if (asRoot) ASSERT_EQ(::seteuid(65534), 0);
  store->reloadItems(false);
  // The outcomes are stored and checked later: a failed ASSERT here would leave the process with
  // the other user's id and the folder unreadable.
  const bool logged = QTest::qWaitFor([&] { return log.hasError(QStringLiteral("Can't list ")); }, 3000);
  const bool settled = waitForStoreQueue();
  // Possible because only the effective id was changed and the real one is still root. It comes
  // after both waits, as the listing runs on another thread under the same id.
  if (asRoot) ASSERT_EQ(::seteuid(0), 0);
  ::chmod(QFile::encodeName(captureFolder()).constData(), 0700);

  EXPECT_TRUE(logged);
  EXPECT_TRUE(settled);
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't list %1; the list stays as it was.").arg(captureFolder())));
  EXPECT_EQ(recorder.values().size(), 1u) << "no empty library is published";
  EXPECT_EQ(store->screenCaptureURLsGroup().urls, QSet<QUrl>{captureURL(QStringLiteral("kept.png"))});
}

TEST_F(ScreenCaptureStoreTest, FolderThatCannotBeCreatedIsLoggedAndShown) {
  writeFile(path(QStringLiteral("plain")));
  settings_->setKelvoUserFilesDirectory(path(QStringLiteral("plain/Kelvo")));
  LogCapture log;
  auto store = this->store();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts_->messages().empty(); }, test::kWatcherTimeout));
  EXPECT_TRUE(log.hasError(QStringLiteral("Error ensuring directories. Error: \"")));
  EXPECT_THAT(alerts_->messages().front().toStdString(), ::testing::HasSubstr("plain"));
  EXPECT_TRUE(store->isEmpty());
}

TEST_F(ScreenCaptureStoreTest, TypesItemsByTheExactExtension) {
  auto store = this->store();
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"shot.png", "Screenshot"}, {"clip.mp4", "Screencast"}, {"loop.gif", "GIF"},  {"shot.PNG", "OtherItem"},
      {"shot.jpg", "OtherItem"},  {"shot.jpeg", "OtherItem"}, {"notes", "OtherItem"}, {"a.png.zip", "OtherItem"},
  };
  // No file is written: the type comes from the name alone. Case counts, so shot.PNG is an
  // OtherItem, and only the last extension does, so a.png.zip is one too.
  for (const auto& testCase : cases) {
    const ScreenCapturePtr item = store->screenCapture(captureURL(QString::fromUtf8(testCase.name)));
    EXPECT_EQ(item->typeName(), QString::fromUtf8(testCase.type)) << testCase.name;
    EXPECT_EQ(item->fileURL(), captureURL(QString::fromUtf8(testCase.name)));
  }
  const ScreenCapturePtr clip = store->screenCapture(captureURL(QStringLiteral("c.mp4")));
  const auto* cast = dynamic_cast<const Screencast*>(clip.get());
  ASSERT_NE(cast, nullptr);
  EXPECT_FALSE(cast->thumbnailFileURL().has_value());
}

TEST_F(ScreenCaptureStoreTest, ItemModelReadsStateAndProgressOfURLsInTheSet) {
  writeFile(capture(QStringLiteral("up.mp4")));
  writeFile(capture(QStringLiteral("done.png")));
  auto store = this->store();
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("up.mp4")), captureURL(QStringLiteral("done.png"))}));
  shareStates_->setStoredState(captureURL(QStringLiteral("up.mp4")), ShareState::uploading);
  // 10485760 bytes are 10 × 1024 × 1024, shown as 10.0MB; the fraction 0.5 of it is the 5.0MB in
  // the text expected below.
  shareStates_->setProgress(captureURL(QStringLiteral("up.mp4")), {10485760, 0.5});
  shareStates_->setStoredState(captureURL(QStringLiteral("done.png")), ShareState::uploaded);
  // The same progress as for up.mp4, yet no text is expected: in the item model the state decides
  // whether progress shows.
  shareStates_->setProgress(captureURL(QStringLiteral("done.png")), {10485760, 0.5});

  const auto uploading = store->itemModel(captureURL(QStringLiteral("up.mp4")));
  ASSERT_TRUE(uploading.has_value());
  EXPECT_EQ(uploading->state, ShareState::uploading);
  EXPECT_EQ(uploading->progressText, QStringLiteral("↑ 5.0MB of 10.0MB"));
  EXPECT_EQ(uploading->screenCapture->typeName(), QStringLiteral("Screencast"));

  const auto uploaded = store->itemModel(captureURL(QStringLiteral("done.png")));
  ASSERT_TRUE(uploaded.has_value());
  EXPECT_EQ(uploaded->state, ShareState::uploaded);
  EXPECT_FALSE(uploaded->progressText.has_value());

  // A file on disk that the set does not hold has no row.
  writeFile(path(QStringLiteral("outside.png")));
  EXPECT_FALSE(store->itemModel(QUrl::fromLocalFile(path(QStringLiteral("outside.png")))).has_value());
  // No state: unknown, no progress text.
  store->applyChanges({captureURL(QStringLiteral("fresh.png"))}, {});
  EXPECT_EQ(store->itemModel(captureURL(QStringLiteral("fresh.png")))->state, ShareState::unknown);
}

TEST_F(ScreenCaptureStoreTest, ShareStateAndProgressChangesArriveOnTheMainThreadWithTheSet) {
  writeFile(capture(QStringLiteral("a.png")));
  auto store = this->store();
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png"))}));
  std::vector<ScreenCaptureStoreService::ItemUpdate> updates;
  bool offMain = false;
  // The callback takes no lock because it is expected on the main thread, the one that reads
  // updates; offMain remembers if a single call wasn't.
  Cancellable subscription = store->itemDidUpdatedPublisher().sink([&](const auto& update) {
    offMain = offMain || !MainQueue::isMainThread();
    updates.push_back(update);
  });

  const ScreenCapturePtr item = store->screenCapture(captureURL(QStringLiteral("a.png")));
  // Both changes are reported from another thread, and the join makes sure that they were made.
  // Delivery then happens while qWaitFor() runs the main thread's events.
  std::thread([&] {
    store->shareStateDidChange(item, ShareState::uploaded);
    store->progressDidChange(item, 10485760, 0.5);
  }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 2; }, test::kWatcherTimeout));
  EXPECT_FALSE(offMain);
  EXPECT_EQ(updates[0].first.updateType.kind, ScreenCaptureItemUpdateType::Kind::shareState);
  EXPECT_EQ(updates[0].first.updateType.state, ShareState::uploaded);
  EXPECT_EQ(updates[0].second, QSet<QUrl>{captureURL(QStringLiteral("a.png"))});
  // The progress report carries its text whatever the item's state.
  EXPECT_EQ(updates[1].first.updateType.kind, ScreenCaptureItemUpdateType::Kind::progressText);
  EXPECT_EQ(updates[1].first.updateType.text, QStringLiteral("↑ 5.0MB of 10.0MB"));
  EXPECT_EQ(updates[1].first.screenCapture, item);
}

TEST_F(ScreenCaptureStoreTest, RemoteCheckGoesThroughThePublicLinkAndNeverWithoutADigest) {
  writeFile(capture(QStringLiteral("a.png")), "content");
  writeFile(capture(QStringLiteral("b.png")), "other content");
  auto store = this->store();
  const ScreenCapturePtr item = store->screenCapture(captureURL(QStringLiteral("a.png")));
  const ScreenCapturePtr later = store->screenCapture(captureURL(QStringLiteral("b.png")));
  const ScreenCapturePtr missing = store->screenCapture(captureURL(QStringLiteral("gone.png")));

  store->fetchShareURL(item);  // no share service yet: nothing happens
  store->setShareService(shareService_);
  LogCapture log;
  // Nothing can be read from gone.png, so it ends as an error in the log and brings no check,
  // which is why two checks come from three requests.
  store->fetchShareURL(missing);
  store->fetchShareURL(item);
  // Links are made one after another: the check of one asked for later
  // comes after anything the two before brought.
  store->fetchShareURL(later);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shareService_->remoteChecks().size() >= 2; }, test::kWatcherTimeout));

  const auto checks = shareService_->remoteChecks();
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].second, later->fileURL());
  const QString link = checks[0].first.toString();
  EXPECT_TRUE(link.startsWith(QStringLiteral("https://links.test/")));
  EXPECT_TRUE(link.endsWith(QStringLiteral(".png")));
  // A 32-character name and the four characters of .png follow the prefix.
  EXPECT_EQ(link.size(), QStringLiteral("https://links.test/").size() + 32 + 4);
  EXPECT_EQ(checks[0].second, item->fileURL());
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't make the public link of ") + capture(QStringLiteral("gone.png"))));
  EXPECT_EQ(publicLinkFileName(std::nullopt, QStringLiteral("png")), std::nullopt);
  EXPECT_EQ(publicLinkFileName(QString(), QStringLiteral("png")), std::nullopt);
}

// Links are made again when the list next asks: the store's end drops those
// still to make and stops the digest being read, so it never waits for the
// files to be read through.
TEST_F(ScreenCaptureStoreTest, ItsEndDropsTheLinksStillToMakeAndStopsTheDigestUnderWay) {
  {
    // Sparse: read through, it would take seconds.
    writeFile(capture(QStringLiteral("big.png")), "");
    QFile big(capture(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    // 4LL << 30 is 4294967296 bytes; the LL keeps the shift from overflowing an int. resize() only
    // sets the length, so little disk space is used.
    ASSERT_TRUE(big.resize(4LL << 30));
  }
  for (const char* name : {"a.png", "b.png", "c.png"}) writeFile(capture(QString::fromLatin1(name)), name);
  std::mutex mutex;
  QStringList begun;
  // Called while links are being made, beside the test's own thread, so begun is guarded by the
  // mutex and read through begunNames().
  shareService_->fakeShareURLHelper().linkBegun = [&](const ScreenCapture& item) {
    std::lock_guard lock(mutex);
    begun.append(item.fileURL().fileName());
  };
  const auto begunNames = [&] {
    std::lock_guard lock(mutex);
    return begun;
  };
  {
    // The inner scope drops this reference, so that releasing the container's instances below ends
    // the store itself.
    auto store = this->store();
    store->setShareService(shareService_);
    for (const char* name : {"big.png", "a.png", "b.png", "c.png"}) {
      store->fetchShareURL(store->screenCapture(captureURL(QString::fromLatin1(name))));
    }
  }
  // Waits until big.png is being worked on, so the end arrives in the middle of a read and not
  // before it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !begunNames().isEmpty(); }, test::kWatcherTimeout));
  LogCapture log;
  container_.releaseInstances();

  // big.png was asked for first and was still in hand, so the other three must never have begun.
  EXPECT_EQ(begunNames(), QStringList{QStringLiteral("big.png")});
  EXPECT_TRUE(shareService_->remoteChecks().empty());
  // Being stopped isn't logged as an error, unlike the missing file in the test before.
  EXPECT_TRUE(log.lines(LogLevel::error).empty());
}

TEST_F(ScreenCaptureStoreTest, DeleteOfTheUploadedCopyIsQueuedWithTheShareServiceAsDelegate) {
  auto store = this->store();
  const ScreenCapturePtr item = store->screenCapture(captureURL(QStringLiteral("a.png")));
  store->deleteUploadedItem(item);  // no share service: nothing
  EXPECT_EQ(shareService_->lastDeleteTask, nullptr);

  store->setShareService(shareService_);
  store->deleteUploadedItem(item);
  ASSERT_NE(shareService_->lastDeleteTask, nullptr);
  // The task runs through the upload queue, so ran is read only when the queue has finished.
  shareService_->uploadQueue().operationQueue().waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(shareService_->lastDeleteTask->ran);
  EXPECT_EQ(shareService_->lastDeleteTask->delegate(),
            std::static_pointer_cast<DeleteTaskDelegate>(shareService_));

  shareService_->giveDeleteTask = false;
  // Cleared, so that a null afterwards can only mean that this call got no task.
  shareService_->lastDeleteTask.reset();
  store->deleteUploadedItem(item);
  EXPECT_EQ(shareService_->lastDeleteTask, nullptr);
}

// A refused write needs a user that permission checks apply to. Run as root,
// the test drops the thread's file-system user id (setfsuid), which also
// drops the capability to pass those checks; run as another user, it is
// that user.
class PermissionRepairTest : public LibraryTest {
 protected:
  static constexpr uid_t kNobody = 65534;

  void SetUp() override {
    LibraryTest::SetUp();
    // An ordinary user needs no preparation: the temporary home is already theirs.
    if (!asRoot_) return;
    // Let that user reach into the temporary home and create the internal folder.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    for (const QString& folder : {path(QStringLiteral("share")), path(QStringLiteral("Pictures"))}) {
      // Made and given away here, because the store, acting as that user, couldn't create them in
      // a home owned by root.
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    }
  }

  void TearDown() override {
    // Restores the id even if a test ends between becomeTheUser() and becomeRootAgain().
    if (asRoot_) ::setfsuid(0);
  }

  void becomeTheUser() {
    // Applies to the calling thread, and threads it starts from then on take the id over; those
    // already running keep theirs.
    if (asRoot_) ::setfsuid(kNobody);
  }
  void becomeRootAgain() {
    if (asRoot_) ::setfsuid(0);
  }

  // A folder the capture folder is to be created in, which refuses the write.
  // Owned by the user, it can be repaired; otherwise not ("/" for another user).
  QString lockedParent(bool ownedByTheUser, mode_t mode = 0555) {
    // Run as root, a parent beyond repair is a folder owned by root; run as another user it is
    // "/", which that user can neither write to nor change.
    QString parent = path(QStringLiteral("locked"));
    if (!asRoot_ && !ownedByTheUser) {
      parent = QStringLiteral("/");
    } else {
      EXPECT_TRUE(QDir().mkpath(parent));
      if (asRoot_) {
        const uid_t owner = ownedByTheUser ? kNobody : 0;
        EXPECT_EQ(::chown(QFile::encodeName(parent).constData(), owner, owner), 0);
      }
      // The default 0555 takes away the owner's write as well, so creating a folder in it fails
      // even for its owner.
      EXPECT_EQ(::chmod(QFile::encodeName(parent).constData(), mode), 0);
    }
    // KelvoRepairTest doesn't exist yet: creating it inside parent is the write that gets refused.
    settings_->setKelvoUserFilesDirectory(QDir(parent).filePath(QStringLiteral("KelvoRepairTest")));
    return parent;
  }

  static mode_t modeOf(const QString& path) {
    // Zeroed first, so a failed stat() gives mode 0, which none of the expected values equals.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
  }

  const bool asRoot_ = ::geteuid() == 0;
};

TEST_F(PermissionRepairTest, RefusedFolderIsMadeWritableForItsOwnerOnceAndTheFoldersCreated) {
  // A folder shared with a group: the group keeps its rights, others theirs.
  const QString parent = lockedParent(true, 0575);
  const QString folder = parent + QStringLiteral("/KelvoRepairTest");
  LogCapture log;
  becomeTheUser();
  // Creation, refusal, repair and second attempt happen inside this call, on the thread that lost
  // its rights; the checks on the folders below don't wait.
  auto store = this->store();
  becomeRootAgain();

  // 0575 plus the owner's write bit 0200 is 0775; the 7 for the group and the 5 for others are as
  // before.
  EXPECT_EQ(modeOf(parent), 0775u);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(QFileInfo(videosFolder()).isDir());
  // Only the first attempt failed.
  int failures = 0;
  for (const QString& line : log.lines(LogLevel::error)) {
    if (line.startsWith(QStringLiteral("Error ensuring directories. Error: \""))) ++failures;
  }
  EXPECT_EQ(failures, 1);

  writeFile(folder + QStringLiteral("/a.png"));
  EXPECT_TRUE(waitForURLs({QUrl::fromLocalFile(folder + QStringLiteral("/a.png"))}));
  EXPECT_TRUE(alerts_->messages().empty());
}

TEST_F(PermissionRepairTest, RepairThatFailsShowsTheAlertAndIsNotTriedAgain) {
  const QString parent = lockedParent(false);
  LogCapture log;
  becomeTheUser();
  auto store = this->store();
  // A second attempt after a failed repair. It is refused again and raises its own alert, two in
  // total, but the log must hold one repair only.
  store->ensureDirectories(false);
  becomeRootAgain();

  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts_->messages().size() == 2; }, test::kWatcherTimeout));
  EXPECT_THAT(alerts_->messages()[0].toStdString(), ::testing::HasSubstr("KelvoRepairTest"));
  std::vector<QString> repairs;
  for (const QString& line : log.lines(LogLevel::error)) {
    if (line.startsWith(QStringLiteral("Error changing permissions. Error: \""))) repairs.push_back(line);
  }
  EXPECT_EQ(repairs.size(), 1u);
  EXPECT_TRUE(store->isEmpty());
  if (asRoot_) {
    // Checked only as root, where parent is a folder made by the test and not "/".
    EXPECT_EQ(modeOf(parent), 0555u);
  }
}

}  // namespace
}  // namespace kelvo
