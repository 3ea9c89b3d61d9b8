#include "core/file_hash_cache.h"

#include "core/hash_generator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

class FileHashCacheTest : public ::testing::Test {
 protected:
  FileHashCacheTest()
      : cache_([this](const QUrl& url) {
          ++hasherCalls_;
          if (duringHash_) {
            duringHash_();
          }
          return FileHashCache::defaultHasher()(url);
        }) {}

  QString write(const QString& name, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(mode));
    file.write(content);
    file.close();
    return path;
  }

  static void setModificationDate(const QString& path, const QDateTime& date) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
  }

  QTemporaryDir dir_;
  std::atomic<int> hasherCalls_{0};
  std::function<void()> duringHash_;
  FileHashCache cache_;
};

TEST_F(FileHashCacheTest, UnchangedFileIsReadOnce) {
  const QString path = write("a.png", "first");
  const QUrl url = QUrl::fromLocalFile(path);

  EXPECT_EQ(cache_.hash(url), HashGenerator::md5(QByteArray("first")));
  EXPECT_EQ(cache_.hash(url), HashGenerator::md5(QByteArray("first")));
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
  const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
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
    const int callsBefore = hasherCalls_;

    change.apply(path);

    EXPECT_EQ(cache_.hash(url), HashGenerator::md5(change.contentAfter));
    EXPECT_EQ(hasherCalls_, callsBefore + 1);
    EXPECT_EQ(cache_.entry(path)->hash, HashGenerator::md5(change.contentAfter));
    EXPECT_EQ(cache_.hash(url), HashGenerator::md5(change.contentAfter));
    EXPECT_EQ(hasherCalls_, callsBefore + 1);
  }
}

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
  duringHash_ = [&] {
    write("growing.mov", "-more", QIODevice::Append);
    duringHash_ = nullptr;
  };

  const auto digest = cache_.hash(url);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, HashGenerator::md5(QByteArray("start-more")));
  EXPECT_FALSE(cache_.entry(path).has_value());

  EXPECT_EQ(cache_.hash(url), digest);
  EXPECT_EQ(hasherCalls_, 2);
  EXPECT_TRUE(cache_.entry(path).has_value());
}

TEST_F(FileHashCacheTest, MissingFileGivesNothingAndIsTriedAgain) {
  const QString path = dir_.filePath("missing.png");
  EXPECT_FALSE(cache_.hash(QUrl::fromLocalFile(path)).has_value());
  EXPECT_FALSE(cache_.hash(QUrl::fromLocalFile(path)).has_value());
  EXPECT_EQ(hasherCalls_, 2);
  EXPECT_FALSE(cache_.entry(path).has_value());
}

TEST_F(FileHashCacheTest, ConcurrentCallersAllGetTheDigest) {
  std::vector<QString> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(write(QStringLiteral("file%1").arg(i), QByteArray(1000 + i, 'a')));
  }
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

TEST(FileHashCacheShared, IsOneInstanceHashingMd5Hex) {
  QTemporaryDir dir;
  const QString path = dir.filePath("shot.png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("The quick brown fox jumps over the lazy dog");
  file.close();

  EXPECT_EQ(&FileHashCache::shared(), &FileHashCache::shared());
  EXPECT_EQ(FileHashCache::shared().hash(QUrl::fromLocalFile(path)),
            QStringLiteral("9e107d9d372bb6826bd81d3542a419d6"));
}

}  // namespace
}  // namespace kelvo
