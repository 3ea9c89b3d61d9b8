/*
 * Runs a directory watcher against a real folder in a temporary directory and checks what it
 * reports. Reports arrive on a dispatch queue's thread, where the recorder folds them into a set
 * of present entries under a mutex. The test thread changes the folder and polls that set until it
 * equals the expected one. What the folder held before the start is not reported, so tests that
 * need those entries seed them by hand, after starting and before the first change. That something
 * is not reported is shown by waiting for a later change, or by draining the queue.
 */
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/watcher/directory_watcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace kelvo {
namespace {

// Milliseconds, as QTest::qWaitFor takes them. It bounds a failing wait only; a condition that
// comes true ends the wait early.
constexpr int kTimeout = 10000;

// Collects what the watcher reports: the entries now known to be there, and
// every report as it came.
class Recorder final : public DirectoryWatcherDelegate {
 public:
  explicit Recorder(const DispatchQueue* queue) : queue_(queue) {}

  // Called on the watcher's queue while the test thread reads, hence the lock. Removals are
  // applied before additions, so a URL in both sets of one report ends up present. The two "ever"
  // sets only grow, which lets a test see an entry that came and went between two polls.
  void directoryWatcherDidChange(const QSet<QUrl>& added, const QSet<QUrl>& removed) override {
    std::lock_guard lock(mutex_);
    // The flag stays set once a single report came from elsewhere, so one check at the end of a
    // test covers all its reports.
    if (DispatchQueue::current() != queue_) offQueue_ = true;
    reports_.push_back({added, removed});
    for (const QUrl& url : removed) present_.remove(url);
    for (const QUrl& url : added) present_.insert(url);
    for (const QUrl& url : added) everAdded_.insert(url);
    for (const QUrl& url : removed) everRemoved_.insert(url);
  }

  QSet<QUrl> present() const {
    std::lock_guard lock(mutex_);
    return present_;
  }
  QSet<QUrl> everAdded() const {
    std::lock_guard lock(mutex_);
    return everAdded_;
  }
  QSet<QUrl> everRemoved() const {
    std::lock_guard lock(mutex_);
    return everRemoved_;
  }
  size_t reportCount() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
  }
  bool offQueue() const {
    std::lock_guard lock(mutex_);
    return offQueue_;
  }
  // Replaces the present set and leaves the reports and the "ever" sets alone, so seeded entries
  // do not count as reported. A report that came earlier would be overwritten; seed before
  // changing the folder.
  void seed(const QSet<QUrl>& present) {
    std::lock_guard lock(mutex_);
    present_ = present;
  }

 private:
  // Compared as an address, not dereferenced.
  const DispatchQueue* queue_;
  mutable std::mutex mutex_;
  std::vector<std::pair<QSet<QUrl>, QSet<QUrl>>> reports_;
  QSet<QUrl> present_;
  QSet<QUrl> everAdded_;
  QSet<QUrl> everRemoved_;
  bool offQueue_ = false;
};

// WriteOnly truncates, so writing an existing path replaces its content. The file is closed when
// the function returns. A failed ASSERT leaves this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content = "x") {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

class DirectoryWatcherTest : public ::testing::Test {
 protected:
  // The watched folder lies two levels below the temporary root, so a test can remove its parent
  // or rename it to a sibling while the root stays.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    folder_ = root_.filePath(QStringLiteral("Pictures/Kelvo"));
    ASSERT_TRUE(QDir().mkpath(folder_));
  }

  void TearDown() override {
    // Null in tests that build their own watchers and do not call startWatcher().
    if (watcher_) watcher_->stop();
  }

  void startWatcher() {
    watcher_ = std::make_unique<DirectoryWatcher>(folder_, queue_);
    // Set before the start, so the first report already has a receiver.
    watcher_->setDelegate(recorder_);
    ASSERT_TRUE(watcher_->start());
  }

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(QDir(folder_).filePath(name)); }
  QString path(const QString& name) const { return QDir(folder_).filePath(name); }

  // Waits for equality, not for a subset: one entry too many fails it just as a missing one does.
  // How many reports it took does not matter.
  bool waitForPresent(const QSet<QUrl>& expected) {
    return QTest::qWaitFor([&] { return recorder_->present() == expected; }, kTimeout);
  }

  QTemporaryDir root_;
  QString folder_;
  // Declared before the recorder, whose initializer takes its address, and before the watcher.
  // Members go in reverse order, so the watcher is destroyed first and the temporary directory
  // last.
  DispatchQueue queue_{QString::fromUtf8(kDirectoryWatcherQueueLabel), QoS::background};
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>(&queue_);
  std::unique_ptr<DirectoryWatcher> watcher_;
};

TEST_F(DirectoryWatcherTest, ReportsCreatedRenamedAndRemovedEntriesOnItsQueue) {
  writeFile(path(QStringLiteral("before.png")));
  startWatcher();
  recorder_->seed({url(QStringLiteral("before.png"))});

  writeFile(path(QStringLiteral("shot.png")));
  ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("subfolder"))));
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("before.png")), url(QStringLiteral("shot.png")),
                              url(QStringLiteral("subfolder"))}));

  ASSERT_TRUE(QFile::rename(path(QStringLiteral("shot.png")), path(QStringLiteral("renamed.png"))));
  ASSERT_TRUE(QFile::remove(path(QStringLiteral("before.png"))));
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("renamed.png")), url(QStringLiteral("subfolder"))}));

  // A rename counts as the old name removed and the new one added.
  EXPECT_TRUE(recorder_->everRemoved().contains(url(QStringLiteral("shot.png"))));
  EXPECT_FALSE(recorder_->offQueue());
}

// A name that is no UTF-8 is reported by a URL that keeps its bytes, when
// it comes and when it goes.
TEST_F(DirectoryWatcherTest, ANameThatIsNoTextKeepsItsBytes) {
  startWatcher();
  // The byte fc on its own is not valid UTF-8. The path is put together as bytes and handed to
  // open() directly, as a QString on the way might not give the same byte back.
  const QByteArray name = QFile::encodeName(folder_) + "/Falke M\xfc" "nchen.png";
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(waitForPresent({NativePath::fileURL(name)}));
  EXPECT_EQ(NativePath::fromURL(*recorder_->present().begin()), name);
  ASSERT_EQ(::unlink(name.constData()), 0);
  ASSERT_TRUE(waitForPresent({}));
  EXPECT_TRUE(recorder_->everRemoved().contains(NativePath::fileURL(name)));
}

TEST_F(DirectoryWatcherTest, IgnoresHiddenEntriesAndEntriesInsideSubfolders) {
  // Made before the start, so the folder itself is not expected among the additions.
  ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("sub"))));
  startWatcher();
  writeFile(path(QStringLiteral(".hidden.png")));
  writeFile(path(QStringLiteral("sub/inner.png")));
  writeFile(path(QStringLiteral("visible.png")));

  ASSERT_TRUE(waitForPresent({url(QStringLiteral("visible.png"))}));
  // A file written after them is reported after anything they brought.
  writeFile(path(QStringLiteral("later.png")));
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("visible.png")), url(QStringLiteral("later.png"))}));
  // Compares everything ever added, so an entry reported and then withdrawn would show too.
  // Writing sub/inner.png also moves the modification date of "sub"; the exact match shows that
  // this does not report "sub" again.
  EXPECT_EQ(recorder_->everAdded(), (QSet<QUrl>{url(QStringLiteral("visible.png")), url(QStringLiteral("later.png"))}));
}

TEST_F(DirectoryWatcherTest, EntryCreatedAndGoneWithinOneBatchIsNotReported) {
  startWatcher();
  // A writer that saves through a temporary file and renames it.
  writeFile(path(QStringLiteral("clip.mp4.tmp")));
  ASSERT_TRUE(QFile::rename(path(QStringLiteral("clip.mp4.tmp")), path(QStringLiteral("clip.mp4"))));

  ASSERT_TRUE(waitForPresent({url(QStringLiteral("clip.mp4"))}));
  // Had the temporary name been reported as added, a removal would have had to follow before the
  // present set could equal clip.mp4 alone. Looking at the removals is therefore enough.
  EXPECT_FALSE(recorder_->everRemoved().contains(url(QStringLiteral("clip.mp4.tmp"))));
}

TEST_F(DirectoryWatcherTest, FileWrittenAgainIsReportedAddedAgain) {
  writeFile(path(QStringLiteral("note.txt")));
  startWatcher();
  recorder_->seed({url(QStringLiteral("note.txt"))});

  // Seven bytes replace one, so the size differs even if both writes fall on the same timestamp.
  // The wait looks at everAdded() because the seeded present set holds the name already and would
  // not change.
  writeFile(path(QStringLiteral("note.txt")), "changed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_->everAdded().contains(url(QStringLiteral("note.txt"))); },
                              kTimeout));
  EXPECT_FALSE(recorder_->everRemoved().contains(url(QStringLiteral("note.txt"))));
}

// A change of attributes that leaves the size and the modification time as
// they were is no new file; a touch that moves the date is. Each change is
// followed by a file made afterwards, whose report comes with or after that
// of the change.
TEST_F(DirectoryWatcherTest, OnlyAnAttributeChangeThatMovesSizeOrDateReportsTheFileAgain) {
  // The change returns 0 on success, like the system calls it wraps. The name also becomes the
  // file's name, so each case works on a file of its own.
  struct Case {
    const char* name;
    std::function<int(const QByteArray&)> change;
    bool reported;
  };
  const timespec bothNow[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  // Index 0 is the access time, index 1 the modification time, which UTIME_OMIT leaves untouched.
  const timespec accessOnly[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  const Case cases[] = {
      {"chmod", [](const QByteArray& file) { return ::chmod(file.constData(), 0644); }, false},
      {"access time", [&](const QByteArray& file) { return ::utimensat(AT_FDCWD, file.constData(), accessOnly, 0); },
       false},
      {"touch -r itself", [](const QByteArray& file) {
         struct stat info {};
         if (::stat(file.constData(), &info) != 0) return -1;
         // Writes back the times just read, nanoseconds included. Only the inode's change time
         // moves, which must not count as a new file.
         const timespec same[2] = {info.st_atim, info.st_mtim};
         return ::utimensat(AT_FDCWD, file.constData(), same, 0);
       }, false},
      {"touch", [&](const QByteArray& file) { return ::utimensat(AT_FDCWD, file.constData(), bothNow, 0); }, true},
  };
  QSet<QUrl> files;
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.name) + QStringLiteral(".png");
    writeFile(path(name), "content");
    // An old date, so "now" is another one.
    const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), old, 0), 0);
    // Usual umasks create files as 0644, the very mode the chmod case sets later. Starting from
    // 0600 makes that a real change.
    ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0600), 0);
    files.insert(url(name));
  }
  startWatcher();
  recorder_->seed(files);

  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name) + QStringLiteral(".png");
    ASSERT_EQ(c.change(QFile::encodeName(path(name))), 0);
    const QString marker = QStringLiteral("after %1.png").arg(++round);
    writeFile(path(marker));
    // The marker's arrival is what makes the next check meaningful: an absent report can only be
    // told from a late one once a later change has come through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_->everAdded().contains(url(marker)); }, kTimeout));
    EXPECT_EQ(recorder_->everAdded().contains(url(name)), c.reported);
  }
  EXPECT_TRUE(recorder_->everRemoved().isEmpty());
}

TEST_F(DirectoryWatcherTest, ThousandFilesCreatedAtOnceAreAllReported) {
  startWatcher();
  QSet<QUrl> expected;
  for (int i = 0; i < 1000; ++i) {
    const QString name = QStringLiteral("Screen Shot %1.png").arg(i);
    writeFile(path(name));
    expected.insert(url(name));
  }
  // The present set adds up over reports, so the thousand files may come in any number of batches.
  // On failure the count that did arrive is printed.
  EXPECT_TRUE(waitForPresent(expected)) << recorder_->present().size();
}

TEST_F(DirectoryWatcherTest, SurvivesTheFolderBeingRemovedAndCreatedAgain) {
  writeFile(path(QStringLiteral("a.png")));
  startWatcher();
  recorder_->seed({url(QStringLiteral("a.png"))});

  // The folder goes with its parent and comes back later.
  ASSERT_TRUE(QDir(root_.filePath(QStringLiteral("Pictures"))).removeRecursively());
  // Waiting here makes the watcher notice the loss before the folder is back, so the two are seen
  // as separate events.
  ASSERT_TRUE(waitForPresent({}));

  ASSERT_TRUE(QDir().mkpath(folder_));
  writeFile(path(QStringLiteral("b.png")));
  // b.png may be written before the watcher has found the new folder, and has to be reported all
  // the same. c.png below then shows that the new folder is really being watched.
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("b.png"))}));

  writeFile(path(QStringLiteral("c.png")));
  EXPECT_TRUE(waitForPresent({url(QStringLiteral("b.png")), url(QStringLiteral("c.png"))}));
}

TEST_F(DirectoryWatcherTest, FolderRenamedAwayCountsAsRemoved) {
  writeFile(path(QStringLiteral("a.png")));
  startWatcher();
  recorder_->seed({url(QStringLiteral("a.png"))});

  ASSERT_TRUE(QDir().rename(folder_, root_.filePath(QStringLiteral("Pictures/Elsewhere"))));
  ASSERT_TRUE(waitForPresent({}));
  // Changes in the moved folder are not ours any more: the folder made
  // again under the watched name is reported after them.
  writeFile(root_.filePath(QStringLiteral("Pictures/Elsewhere/late.png")));
  ASSERT_TRUE(QDir().mkpath(folder_));
  writeFile(path(QStringLiteral("new.png")));
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("new.png"))}));
  // The name is looked up under the watched path, which is where a watcher still following the
  // moved folder would place it.
  EXPECT_FALSE(recorder_->everAdded().contains(url(QStringLiteral("late.png"))));
}

TEST_F(DirectoryWatcherTest, DoesNotStartOnAMissingFolderOrAFile) {
  DirectoryWatcher missing(root_.filePath(QStringLiteral("nowhere")), queue_);
  EXPECT_FALSE(missing.start());
  EXPECT_FALSE(missing.isRunning());

  writeFile(root_.filePath(QStringLiteral("plain")));
  DirectoryWatcher onFile(root_.filePath(QStringLiteral("plain")), queue_);
  EXPECT_FALSE(onFile.start());
}

TEST_F(DirectoryWatcherTest, NothingIsReportedAfterStopAndAStartGoesOnFromThen) {
  startWatcher();
  writeFile(path(QStringLiteral("first.png")));
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("first.png"))}));
  const size_t reports = recorder_->reportCount();

  // Stopping on the delivery queue itself, as the store does.
  queue_.sync([&] { watcher_->stop(); });
  EXPECT_FALSE(watcher_->isRunning());
  writeFile(path(QStringLiteral("second.png")));
  // An empty block queued behind whatever was pending: once it has run, a report still under way
  // would have been counted.
  queue_.sync([] {});
  EXPECT_EQ(recorder_->reportCount(), reports);

  // Started again, it goes on from what the folder holds then; a report of
  // the change while it was stopped would have come before the next one.
  ASSERT_TRUE(watcher_->start());
  writeFile(path(QStringLiteral("third.png")));
  // The recorder was not reset, so first.png is still present from before the stop. second.png
  // lies in the folder too but belongs to the new starting point, so it is missing here.
  ASSERT_TRUE(waitForPresent({url(QStringLiteral("first.png")), url(QStringLiteral("third.png"))}));
  EXPECT_FALSE(recorder_->everAdded().contains(url(QStringLiteral("second.png"))));
}

TEST_F(DirectoryWatcherTest, AGoneDelegateIsNotCalled) {
  startWatcher();
  std::weak_ptr<Recorder> weak = recorder_;
  // Drops the fixture's reference. The weak pointer can expire below only if the watcher does not
  // keep the delegate alive.
  recorder_.reset();
  writeFile(path(QStringLiteral("x.png")));
  // There is no report to wait for, so the test allows twice the longest delay and then drains the
  // queue. Any reference a delivery held for its duration is gone by then.
  QTest::qWait(2 * DirectoryWatcher::kMaxDelayMilliseconds);
  queue_.sync([] {});
  EXPECT_TRUE(weak.expired());
  recorder_ = std::make_shared<Recorder>(&queue_);  // for TearDown's sake
}

}  // namespace
}  // namespace kelvo
