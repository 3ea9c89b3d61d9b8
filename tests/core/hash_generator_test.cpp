/*
 * Checks MD5 digests of files, byte arrays and text, and the cases in which a file digest is given
 * up. Files are read in chunks, and between chunks a digest can be stopped by a scope on the
 * current thread or by the cancellation of the queue it runs on; the result is then an empty
 * optional, as it is for a file that can't be hashed. The tests write their files to a temporary
 * directory and compare with fixed digests.
 */
#include "core/hash_generator.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Taken as the size of one read chunk; the file sizes below are multiples of it, so they must
// change together with the chunk size of the generator.
constexpr qint64 kMiB = 1024 * 1024;

class HashGeneratorTest : public ::testing::Test {
 protected:
  // Closes the file before handing out its URL, so that the buffered content is on disk when the
  // digest opens it by name.
  QUrl writeFile(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    return QUrl::fromLocalFile(path);
  }

  QTemporaryDir dir_;
};

struct FileDigestCase {
  const char* name;
  QByteArray content;
  const char* md5;
};

TEST_F(HashGeneratorTest, FileDigestsMatchKnownValuesAcrossChunkBoundaries) {
  // The sizes sit on the edges of the chunk loop: no data, less than a chunk, exactly 1 MiB, where
  // no partial chunk follows, and 1 MiB plus 4 bytes, where the second read is short.
  const FileDigestCase cases[] = {
      {"empty", QByteArray(), "d41d8cd98f00b204e9800998ecf8427e"},
      {"fox", QByteArray("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6"},
      {"exactly one chunk", QByteArray(kMiB, 'k'), "145e74438ada759bab8fa09c3c5383ed"},
      {"one chunk and a bit", QByteArray(kMiB, 'k') + "tail", "aee7984d66a9cdbcce52f46b39c5e109"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const QUrl url = writeFile(QString::fromLatin1(testCase.name), testCase.content);
    const auto digest = HashGenerator::md5ForFile(url);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size(), 16);
    EXPECT_EQ(HashGenerator::hexString(*digest).join(QString()), QString::fromLatin1(testCase.md5));
    // Hashing the same bytes from memory must agree with the chunked read.
    EXPECT_EQ(HashGenerator::md5(testCase.content), QString::fromLatin1(testCase.md5));
  }
}

// A service that ends stops the digest it is making between two chunks;
// an inner scope is asked before the outer one, and a scope that is gone
// stops nothing.
TEST_F(HashGeneratorTest, AStopScopeEndsTheDigestBetweenChunks) {
  const QUrl url = writeFile(QStringLiteral("three chunks"), QByteArray(3 * kMiB, 'k'));
  int asked = 0;
  {
    const HashGenerator::StopScope outer([] { return false; });
    {
      // The counter becomes 1, 2 and 3 on successive questions, and only 3 is over 2, so the third
      // question ends the digest.
      const HashGenerator::StopScope stopsAfterTwoChunks([&asked] { return ++asked > 2; });
      EXPECT_FALSE(HashGenerator::md5ForFile(url).has_value());
      EXPECT_EQ(asked, 3);
    }
    // The inner scope is gone here, and the outer one always answers false, so the same file is
    // hashed to its end.
    EXPECT_TRUE(HashGenerator::md5ForFile(url).has_value());
  }
  EXPECT_TRUE(HashGenerator::md5ForFile(url).has_value());
}

// On a queue that was cancelled (its owner ends) a digest gives up too,
// whatever the thread's scopes say; elsewhere it is made.
TEST_F(HashGeneratorTest, ADigestOnACancelledQueueGivesUp) {
  const QUrl url = writeFile(QStringLiteral("two chunks"), QByteArray(2 * kMiB, 'k'));
  DispatchQueue queue(QStringLiteral("test.digests"));
  std::optional<QByteArray> before;
  // The block writes to a local that is read on the next line, so this relies on sync returning
  // after the block has run.
  queue.sync([&] { before = HashGenerator::md5ForFile(url); });
  EXPECT_TRUE(before.has_value());

  std::promise<void> started;
  std::promise<void> cancelled;
  std::promise<std::optional<QByteArray>> after;
  auto result = after.get_future();
  // The block announces that it runs, then waits until the queue has been cancelled. This fixes
  // the order: the digest begins inside a running block, on a queue already cancelled.
  queue.async([&, waitForCancel = cancelled.get_future().share()] {
    started.set_value();
    waitForCancel.wait();
    // A scope that never stops anything must not override the cancellation.
    const HashGenerator::StopScope never([] { return false; });
    after.set_value(HashGenerator::md5ForFile(url));
  });
  started.get_future().wait();
  queue.cancel();
  cancelled.set_value();
  // The time limit turns a digest that hangs into a failure instead of blocking on get().
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(result.get().has_value());
  // The test's own thread is not on the cancelled queue, so the same file is hashed here.
  EXPECT_TRUE(HashGenerator::md5ForFile(url).has_value());
}

TEST_F(HashGeneratorTest, UnreadableFilesGiveNothing) {
  EXPECT_FALSE(HashGenerator::md5ForFile(QUrl::fromLocalFile(dir_.filePath("missing"))).has_value());
  // A directory exists and has a valid URL, but has no content to hash.
  EXPECT_FALSE(HashGenerator::md5ForFile(QUrl::fromLocalFile(dir_.path())).has_value());
}

// A FIFO without a writer would block the read for good, a link to
// /dev/zero never end it; neither is hashed. A name that is not UTF-8 is.
TEST_F(HashGeneratorTest, OnlyRegularFilesAreHashedByTheirOwnNames) {
  const QByteArray fifo = QFile::encodeName(dir_.filePath(QStringLiteral("x.png")));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  EXPECT_FALSE(HashGenerator::md5ForFile(NativePath::fileURL(fifo)).has_value());
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir_.filePath(QStringLiteral("zero.mp4"))));
  EXPECT_FALSE(HashGenerator::md5ForFile(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("zero.mp4")))).has_value());

  // The byte 0xFC alone is not valid UTF-8. The name is therefore built and opened as raw bytes,
  // since a trip through QString could not keep it.
  const QByteArray odd = QFile::encodeName(dir_.path()) + "/M\xfc" "nchen.png";
  const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "The quick brown fox jumps over the lazy dog", 43), 43);
  ::close(fd);
  const auto digest = HashGenerator::md5ForFile(NativePath::fileURL(odd));
  ASSERT_TRUE(digest.has_value());
  // The same text as in the "fox" case above, so the same digest shows that the right file was
  // read.
  EXPECT_EQ(HashGenerator::hexString(*digest).join(QString()), QStringLiteral("9e107d9d372bb6826bd81d3542a419d6"));
}

TEST(HashGenerator, HexStringIsTwoLowerCaseDigitsPerByte) {
  // 00 and 0a keep their leading zero, and the upper-case A0 of the input comes out as a0.
  EXPECT_EQ(HashGenerator::hexString(QByteArray::fromHex("00ff0aA0")),
            (QStringList{"00", "ff", "0a", "a0"}));
  EXPECT_TRUE(HashGenerator::hexString(QByteArray()).isEmpty());
}

TEST(HashGenerator, TextIsHashedAsItsUtf8Bytes) {
  // Five characters but seven bytes, since ü and ß take two each in UTF-8; a Latin-1 conversion
  // would give another digest.
  const QString text = QStringLiteral("Grüße");
  EXPECT_EQ(HashGenerator::md5(text), QStringLiteral("49c5f675b49037b6044b803ac9d1a6d7"));
  EXPECT_EQ(HashGenerator::md5(text), HashGenerator::md5(text.toUtf8()));
  EXPECT_EQ(HashGenerator::md5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

}  // namespace
}  // namespace kelvo
