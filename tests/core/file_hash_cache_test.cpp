/*
 * Checks a cache of file digests that reads a file again only when its recorded identity no longer
 * fits. The fixture wraps the default hasher in a counter and a hook, so a test can see how often
 * a file was read and can act at the moment of reading. Later tests attach a store on disk and use
 * further cache objects over it to play later runs of the app. The store is also tested on its
 * own: its limit, its order and the names it can hold. Files are created in a temporary directory,
 * and their dates are set by hand where a test depends on them.
 */
#include "core/file_hash_cache.h"

#include "core/hash_generator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

// An unreadable file gives an empty array, the same as an empty file.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileHashCacheTest : public ::testing::Test {
 protected:
  // Each call of the hasher is counted before the hook runs, and the hook runs before the file is
  // read. A test can therefore change the file, or hold the reader, between the cache's decision
  // to read and the reading itself.
  FileHashCacheTest()
      : cache_([this](const QUrl& url) {
          ++hasherCalls_;
          if (duringHash_) {
            duringHash_();
          }
          return FileHashCache::defaultHasher()(url);
        }) {}

  // The default mode replaces the content of an existing file, while Append adds to it. The file
  // is closed before the path is returned, so its size and date are settled when the cache looks.
  QString write(const QString& name, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(mode));
    file.write(content);
    file.close();
    return path;
  }

  // Setting a file's time needs the file open. An ASSERT in here ends only this function, not the
  // test that called it.
  static void setModificationDate(const QString& path, const QDateTime& date) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
  }

  QTemporaryDir dir_;
  std::atomic<int> hasherCalls_{0};
  std::function<void()> duringHash_;
  // Declared last, so it is destroyed before the counter and the hook that its hasher uses.
  FileHashCache cache_;
};

TEST_F(FileHashCacheTest, UnchangedFileIsReadOnce) {
  const QString path = write("a.png", "first");
  const QUrl url = QUrl::fromLocalFile(path);

  EXPECT_EQ(cache_.hash(url), HashGenerator::md5(QByteArray("first")));
  EXPECT_EQ(cache_.hash(url), HashGenerator::md5(QByteArray("first")));
  // Two calls and one read: the second answer came from the entry.
  EXPECT_EQ(hasherCalls_, 1);

  const auto entry = cache_.entry(path);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->fileSize, 5);
  EXPECT_TRUE(entry->modificationDate.has_value());
  EXPECT_EQ(entry->hash, HashGenerator::md5(QByteArray("first")));
}

TEST_F(FileHashCacheTest, ChangedDateOrSizeMakesTheNextCallReadAgain) {
  struct Change {
    const char* name;
    std::function<void(const QString&)> apply;
    QByteArray contentAfter;
  };
  // Dates are set explicitly, so a difference does not depend on how fast the test runs or how
  // finely the file system keeps time.
  const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  // Each row changes a different part of the identity. "first!" and "Second" both have six bytes,
  // so the date alone gives the first row away; in the last row the date stays fixed and the size
  // goes from six to seven.
  const Change changes[] = {
      // Same size, new content: only the date tells.
      {"content and date", [&](const QString& path) {
         write(QFileInfo(path).fileName(), "Second");
         setModificationDate(path, fixed.addSecs(60));
       }, "Second"},
      {"date only", [&](const QString& path) { setModificationDate(path, fixed.addSecs(-60)); }, "first!"},
      {"size only", [&](const QString& path) {
         write(QFileInfo(path).fileName(), "first!!");
         setModificationDate(path, fixed);
       }, "first!!"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    const QString path = write(QString::fromLatin1(change.name), "first!");
    setModificationDate(path, fixed);
    const QUrl url = QUrl::fromLocalFile(path);
    ASSERT_EQ(cache_.hash(url), HashGenerator::md5(QByteArray("first!")));
    // Counted after the first read, so the difference below belongs to this change alone.
    const int callsBefore = hasherCalls_;

    change.apply(path);

    EXPECT_EQ(cache_.hash(url), HashGenerator::md5(change.contentAfter));
    EXPECT_EQ(hasherCalls_, callsBefore + 1);
    EXPECT_EQ(cache_.entry(path)->hash, HashGenerator::md5(change.contentAfter));
    // Asked once more to show that the new digest was stored: the count stays at one extra read.
    EXPECT_EQ(cache_.hash(url), HashGenerator::md5(change.contentAfter));
    EXPECT_EQ(hasherCalls_, callsBefore + 1);
  }
}

// Entries belong to paths, not to contents, so two equal files are read once each. The digest is
// 32 characters long, MD5 in hexadecimal.
TEST_F(FileHashCacheTest, SameContentGivesSameDigestUnderEveryPath) {
  const QString one = write("one.mp4", QByteArray(3000, 'x'));
  const QString two = write("two.mp4", QByteArray(3000, 'x'));
  const auto first = cache_.hash(QUrl::fromLocalFile(one));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 32);
  EXPECT_EQ(cache_.hash(QUrl::fromLocalFile(two)), first);
  EXPECT_EQ(hasherCalls_, 2);
}

TEST_F(FileHashCacheTest, FileChangedWhileHashingGetsAHashButNoEntry) {
  const QString path = write("growing.mov", "start");
  const QUrl url = QUrl::fromLocalFile(path);
  // Appends after the cache has taken the file's identity but before the hasher reads it, so the
  // digest covers "start-more" while the recorded size would be that of "start".
  duringHash_ = [&] {
    write("growing.mov", "-more", QIODevice::Append);
    // Stands last because it destroys the closure that is running. It also leaves the second
    // hash() call undisturbed.
    duringHash_ = nullptr;
  };

  const auto digest = cache_.hash(url);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, HashGenerator::md5(QByteArray("start-more")));
  // Storing the digest under an identity that no longer fits would be wrong, so the caller gets
  // the hash but the cache keeps nothing, and the next call reads again.
  EXPECT_FALSE(cache_.entry(path).has_value());

  EXPECT_EQ(cache_.hash(url), digest);
  EXPECT_EQ(hasherCalls_, 2);
  EXPECT_TRUE(cache_.entry(path).has_value());
}

TEST_F(FileHashCacheTest, MissingFileGivesNothingAndIsTriedAgain) {
  const QString path = dir_.filePath("missing.png");
  EXPECT_FALSE(cache_.hash(QUrl::fromLocalFile(path)).has_value());
  EXPECT_FALSE(cache_.hash(QUrl::fromLocalFile(path)).has_value());
  // A failure is not remembered; a file that appears later would be found at the next call.
  EXPECT_EQ(hasherCalls_, 2);
  EXPECT_FALSE(cache_.entry(path).has_value());
}

TEST_F(FileHashCacheTest, ConcurrentCallersAllGetTheDigest) {
  std::vector<QString> paths;
  for (int i = 0; i < 4; ++i) {
    // The files are 1000 to 1003 bytes long, so their digests differ and an answer for the wrong
    // path is noticed.
    paths.push_back(write(QStringLiteral("file%1").arg(i), QByteArray(1000 + i, 'a')));
  }
  // The threads only count mismatches and the main thread judges them after joining. In all there
  // are 8 × 50 × 4 = 1600 calls.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 4; ++i) {
          if (cache_.hash(QUrl::fromLocalFile(paths[i])) != HashGenerator::md5(QByteArray(1000 + i, 'a'))) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  for (const auto& path : paths) {
    EXPECT_TRUE(cache_.entry(path).has_value());
  }
}

// One file asked for by two threads while the first is still reading it:
// the second waits for that digest, except where the first reads at a lower
// priority, gives up, or the second's own work is stopped meanwhile.
TEST_F(FileHashCacheTest, AFileAskedForWhileAnotherThreadReadsItIsReadOnlyWhereTheReaderServesTheAsker) {
  const QByteArray content(300000, 'm');
  const QString expected = HashGenerator::md5(content);
  enum class Reader { asFavoured, lowerPriority, givesUp };
  // reads is the number of hasher calls by both threads together. Waiting costs one read and not
  // waiting costs two; a reader that gives up also leads to two, because the asker has to start
  // over.
  const struct {
    const char* name;
    Reader reader;
    bool askerStops;
    int reads;
    bool askerGetsIt;
  } cases[] = {
      {"the asker waits for the reading", Reader::asFavoured, false, 1, true},
      {"a lower-priority reader is not waited for", Reader::lowerPriority, false, 2, true},
      {"a reader that gives up leaves the asker to read", Reader::givesUp, false, 2, true},
      {"the asker's own stop ends its wait", Reader::asFavoured, true, 1, false},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case has a path of its own, numbered by its row, so no digest from an earlier case is
    // found.
    const QString path = write(QStringLiteral("movie-%1.mp4").arg(int(&testCase - cases)), content);
    const QUrl url = QUrl::fromLocalFile(path);
    hasherCalls_ = 0;
    // The first read is held until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    bool entered = false;
    // Holds only the first read. A second reader finds entered set and goes straight on, which it
    // must, since in the lower-priority case it finishes while the first is still held.
    duringHash_ = [&] {
      std::unique_lock lock(mutex);
      if (entered) return;
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return !held; });
    };
    // Some of what is waited for (a caller starting to wait) tells no one:
    // looked at every millisecond, for at most a bound no run comes near.
    const auto until = [&](const std::function<bool()>& condition) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::unique_lock lock(mutex);
      while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        changed.wait_for(lock, std::chrono::milliseconds(1));
      }
      return true;
    };

    std::atomic<bool> readerStops{false};
    std::optional<QString> read;
    std::thread reader([&] {
      if (testCase.reader == Reader::lowerPriority) {
        // On Linux, setpriority() with a thread ID changes that thread alone. A higher nice value
        // means a lower priority, so 5 puts this reader below the asker.
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5), 0);
      }
      // The stop condition applies to work done on this thread while the scope lives, so each
      // thread is stopped by its own flag.
      const HashGenerator::StopScope scope([&] { return readerStops.load(); });
      read = cache_.hash(url);
    });
    // The asker may start only once the reader is inside the hasher; otherwise the asker could
    // become the reader itself.
    ASSERT_TRUE(until([&] { return entered; }));

    std::atomic<bool> askerStops{false};
    std::atomic<bool> askerDone{false};
    std::optional<QString> asked;
    std::thread asker([&] {
      const HashGenerator::StopScope scope([&] { return askerStops.load(); });
      asked = cache_.hash(url);
      // The flag is set before the notification, so a woken until() finds it.
      askerDone = true;
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    // The asker is waiting, or (not waited for) reading the file itself.
    EXPECT_TRUE(until([&] {
      return testCase.reader == Reader::lowerPriority ? askerDone.load() : cache_.waitingCount() == 1;
    })) << "the asker neither waits nor reads";
    if (testCase.askerStops) {
      // Nothing wakes the asker here and the reader is still held, so the waiting thread has to
      // look at its own stop condition from time to time.
      askerStops = true;
      EXPECT_TRUE(until([&] { return askerDone.load(); })) << "the stopped asker still waits";
    }
    // Set before the read is released, so the reader finds the stop as soon as it goes on.
    if (testCase.reader == Reader::givesUp) readerStops = true;
    {
      std::lock_guard lock(mutex);
      held = false;
      changed.notify_all();
    }
    // Both threads are joined before the hook is cleared and the results are read, as they use all
    // of these.
    reader.join();
    asker.join();
    duringHash_ = nullptr;

    EXPECT_EQ(hasherCalls_, testCase.reads);
    EXPECT_EQ(read, testCase.reader == Reader::givesUp ? std::nullopt : std::optional<QString>(expected));
    EXPECT_EQ(asked, testCase.askerGetsIt ? std::optional<QString>(expected) : std::nullopt);
    // Whichever way a wait ends, by a digest, by a reader giving up or by a stop, the waiter must
    // be taken off the count.
    EXPECT_EQ(cache_.waitingCount(), 0);
  }
}

// A cache of another run over the same store: it counts the files it reads.
struct LaterRun {
  explicit LaterRun(const QString& store)
      : cache([this](const QUrl& url) {
          ++reads;
          return FileHashCache::defaultHasher()(url);
        }) {
    cache.attachStore(store);
  }
  // Declared before the cache, so it is ready before the hasher that counts in it and outlives it.
  std::atomic<int> reads{0};
  FileHashCache cache;
};

// Takes the access time first and the modification time second, with nanoseconds, which lets a
// test copy another file's times exactly. Returns 0 on success.
int setTimes(const QString& path, const timespec (&times)[2]) {
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

TEST_F(FileHashCacheTest, ALaterRunReadsOnlyTheFilesThatAreNewOrChanged) {
  const QString store = dir_.filePath("file_digests");
  cache_.attachStore(store);
  const QStringList names{"a.png", "b.png", "c.mp4", "d.png", "e.png", "f.png"};
  // Dated long ago, so a change now gives another date.
  const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
  for (const QString& name : names) ASSERT_EQ(setTimes(write(name, name.toUtf8() + " content"), old), 0);
  for (const QString& name : names) ASSERT_TRUE(cache_.hash(QUrl::fromLocalFile(dir_.filePath(name))));
  // New digests stay in memory until save(), and the flag tells whether saving is worthwhile.
  ASSERT_TRUE(cache_.hasUnsavedDigests());
  cache_.save();
  EXPECT_FALSE(cache_.hasUnsavedDigests());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &info), 0);
  // The store lists the paths of the user's files, so only its owner may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  LaterRun second(store);
  for (const QString& name : names) {
    EXPECT_EQ(second.cache.hash(QUrl::fromLocalFile(dir_.filePath(name))), HashGenerator::md5(name.toUtf8() + " content"));
  }
  EXPECT_EQ(second.reads, 0) << "every file is known";
  // Digests that came from the store unchanged are not counted as unsaved.
  EXPECT_FALSE(second.cache.hasUnsavedDigests());

  // Attributes that leave size and modification time alone change nothing;
  // a new date, a new content or another file under the name do.
  const timespec accessNow[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  const timespec bothNow[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  struct Change {
    const char* name;
    std::function<void(const QString&)> apply;
    int reads;
  };
  // reads says whether the change must be noticed. chmod and a new access time also move the
  // inode's change time, so that time must not be part of the identity. The replacement for e.png
  // copies size and dates, which leaves the file's inode number to tell the two apart.
  const Change changes[] = {
      {"a.png", [](const QString& path) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0); }, 0},
      {"b.png", [&](const QString& path) { ASSERT_EQ(setTimes(path, accessNow), 0); }, 0},
      {"c.mp4", [&](const QString& path) { ASSERT_EQ(setTimes(path, bothNow), 0); }, 1},
      {"d.png", [&](const QString& path) {
         write(QFileInfo(path).fileName(), "D.PNG CONTENT");  // same size
       }, 1},
      {"e.png", [&](const QString& path) {
         // Another file in its place, with the old one's size and dates.
         struct stat old {};
         ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &old), 0);
         const QString other = write("e.png.new", "E.PNG CONTENT");
         const timespec same[2] = {old.st_atim, old.st_mtim};
         ASSERT_EQ(setTimes(other, same), 0);
         ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
       }, 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const QString path = dir_.filePath(change.name);
    const int before = second.reads;
    change.apply(path);
    // Compared with the content as it is now, so a stale digest fails even if the number of reads
    // were right.
    EXPECT_EQ(second.cache.hash(QUrl::fromLocalFile(path)), HashGenerator::md5(contents(path)));
    EXPECT_EQ(second.reads - before, change.reads);
    // Known from then on, in this run and the next.
    EXPECT_EQ(second.cache.hash(QUrl::fromLocalFile(path)), HashGenerator::md5(contents(path)));
    EXPECT_EQ(second.reads - before, change.reads);
  }
  second.cache.save();
  // The third run starts from what the second saved and has to know the five untouched or changed
  // digests as well as the new ones, without reading a file.
  LaterRun third(store);
  for (const QString& name : names) ASSERT_TRUE(third.cache.hash(QUrl::fromLocalFile(dir_.filePath(name))));
  EXPECT_EQ(third.reads, 0);
}

TEST_F(FileHashCacheTest, AStoreThatCantBeReadIsKeptAsideAndRebuilt) {
  const QString store = dir_.filePath("file_digests");
  const QString shot = write("shot.png", "pixels");
  const QByteArray header = "kelvo file digests 1\n";
  // A well-formed record: the digest, four numbers and the path, percent-encoded so that a space
  // or a newline in a name cannot break the line. It names another path than shot.png, so it could
  // not spare that file's read.
  const QByteArray line = HashGenerator::md5(QByteArray("pixels")).toLatin1() + " 6 1 2 3 %2Fx.png\n";
  // Each row spoils the store in one way. Cutting five bytes takes ".png" and the newline off the
  // only record, so a last line without its end counts as damage too. In the fourth row a good
  // record precedes the bad one, and the store is still set aside as a whole.
  const QByteArray bad[] = {
      "not a store at all",
      header + "0123 6 1 2 3 %2Fx.png\n",                 // no digest
      header + line.left(line.size() - 5),                // cut short
      header + line + QByteArray(line).replace(" 6 ", " six "),  // a number that is none
      header + QByteArray(70000, 'x') + "\n",             // a line longer than any
  };
  for (const QByteArray& content : bad) {
    SCOPED_TRACE(content.left(40).toStdString());
    // Clears the whole directory, because a store set aside by the previous case would otherwise
    // be counted again below. The picture has to be written anew for the same reason.
    QDir(dir_.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir_.path()));
    write("shot.png", "pixels");
    write("file_digests", content);

    LaterRun run(store);
    // A damaged store costs only the known digests: the file is read again and the right answer
    // still comes back.
    EXPECT_EQ(run.cache.hash(QUrl::fromLocalFile(shot)), HashGenerator::md5(QByteArray("pixels")));
    EXPECT_EQ(run.reads, 1);
    const QStringList aside = QDir(dir_.path()).entryList({"file_digests.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir_.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content) << "the old store is kept as it was";
    // Writes a new store under the usual name, which the next run then reads.
    run.cache.save();

    LaterRun next(store);
    EXPECT_TRUE(next.cache.hash(QUrl::fromLocalFile(shot)));
    EXPECT_EQ(next.reads, 0) << "the store is whole again";
  }
}

TEST(FileDigestStoreTest, AFullStoreDropsTheOldestAndARoundTripKeepsEveryField) {
  FileDigestStore::Digests digests;
  // Seven more than the store may hold, so exactly seven have to go.
  const int count = FileDigestStore::maximumCount + 7;
  for (int index = 0; index < count; ++index) {
    // The sequence number is index + 1, so the entries with the lowest index are the oldest.
    digests.insert("/pictures/shot " + QByteArray::number(index) + ".png",
                   {FileIdentity{7, quint64(index), index, qint64(index) * 1000000007},
                    HashGenerator::md5(QByteArray::number(index)), quint64(index + 1)});
  }
  FileDigestStore::trim(digests);
  ASSERT_EQ(digests.size(), FileDigestStore::maximumCount);
  // Entries 0 to 6 are the seven that are dropped, and 7 is the oldest one left.
  for (int index = 0; index < 7; ++index) EXPECT_FALSE(digests.contains("/pictures/shot " + QByteArray::number(index) + ".png"));
  EXPECT_TRUE(digests.contains("/pictures/shot 7.png"));

  // Names are bytes: one that is no UTF-8, with a space and a newline.
  digests.remove("/pictures/shot 8.png");
  // The negative number checks that the sign survives. The sequence number is far above the
  // others, which makes this entry the newest.
  digests.insert("/pictures/M\xfcnchen\n 1.png", {FileIdentity{1, 2, 3, -4}, HashGenerator::md5(QByteArray("m")), 1u << 30});
  QTemporaryDir dir;
  const QString path = dir.filePath("file_digests");
  ASSERT_TRUE(FileDigestStore::save(path, digests));
  const FileDigestStore::Digests loaded = FileDigestStore::load(path);
  ASSERT_EQ(loaded.size(), digests.size());
  for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
    // Looked up by the exact bytes of the path, so a name changed by the encoding on its way to
    // the disk and back is not found.
    const auto found = loaded.constFind(it.key());
    ASSERT_NE(found, loaded.constEnd()) << it.key().toStdString();
    EXPECT_EQ(found->identity, it->identity);
    EXPECT_EQ(found->hash, it->hash);
  }
  // The order of arrival survives: the newest stays newest.
  const auto newest = std::max_element(loaded.cbegin(), loaded.cend(),
                                       [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
  EXPECT_EQ(newest.key(), QByteArray("/pictures/M\xfcnchen\n 1.png"));
}

TEST(FileHashCacheShared, IsOneInstanceHashingMd5Hex) {
  QTemporaryDir dir;
  const QString path = dir.filePath("shot.png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("The quick brown fox jumps over the lazy dog");
  file.close();

  // The same object every time, so digests found by one part of the app are known to the others.
  EXPECT_EQ(&FileHashCache::shared(), &FileHashCache::shared());
  // Compared with the widely known MD5 digest of this sentence instead of HashGenerator's own
  // result, so a mistake in the generator would show as well.
  EXPECT_EQ(FileHashCache::shared().hash(QUrl::fromLocalFile(path)),
            QStringLiteral("9e107d9d372bb6826bd81d3542a419d6"));
}

}  // namespace
}  // namespace kelvo
