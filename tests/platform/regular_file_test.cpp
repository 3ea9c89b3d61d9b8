/*
 * Checks on real files that RegularFile reads plain files and refuses everything else without
 * blocking. Each test first fills a temporary directory with files, FIFOs or links, then calls
 * readAll, whose result holds either bytes or a ReadError, or openForReading, which opens a QFile
 * of the caller and returns nullopt on success.
 */
#include "platform/files/regular_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  // An ASSERT in a helper leaves the helper alone, not the test that called it. The QFile closes
  // at the end of the scope, so the bytes are on disk before anything reads them.
  void write(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // GoogleTest builds a new fixture for each test, so no file carries over from one to the next.
  QTemporaryDir dir_;
};

// A FIFO without a writer, a link to an endless device and a missing file
// are each refused at once with their reason; nothing blocks or grows.
TEST_F(RegularFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
  write("plain.json", "{\"a\":1}");
  // Twice the 1024 bytes that readAll is allowed below; plain.json has 7.
  write("large.json", QByteArray(2048, 'x'));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.json")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.json")));
  ASSERT_TRUE(QFile::link(path("plain.json"), path("link.json")));

  struct Case {
    const char* name;
    std::optional<RegularFile::ReadError::Kind> error;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"plain.json", std::nullopt, "{\"a\":1}"},
      {"link.json", std::nullopt, "{\"a\":1}"},
      {"large.json", RegularFile::ReadError::Kind::tooLarge, {}},
      {"fifo.json", RegularFile::ReadError::Kind::notRegular, {}},
      {"zero.json", RegularFile::ReadError::Kind::notRegular, {}},
      {"missing.json", RegularFile::ReadError::Kind::notFound, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RegularFile::readAll(path(c.name), 1024);
    if (c.error) {
      // Checked first because std::get throws on the wrong alternative.
      ASSERT_TRUE(std::holds_alternative<RegularFile::ReadError>(result));
      const auto& error = std::get<RegularFile::ReadError>(result);
      EXPECT_EQ(error.kind, *c.error);
      EXPECT_FALSE(error.reason.isEmpty());
    } else {
      ASSERT_TRUE(std::holds_alternative<QByteArray>(result));
      EXPECT_EQ(std::get<QByteArray>(result), c.bytes);
    }
  }
}

TEST_F(RegularFileTest, OpensRegularFilesAndRefusesOthersWithoutBlocking) {
  write("plain.png", "PNG");
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
  // A name whose bytes are not UTF-8 is opened by its bytes.
  const QByteArray odd = QFile::encodeName(dir_.path()) + "/caf\xe9.png";
  // Created through the C library, so the name never passes through a QString.
  FILE* raw = std::fopen(odd.constData(), "wb");
  ASSERT_NE(raw, nullptr);
  std::fputs("odd", raw);
  std::fclose(raw);

  QFile plain;
  EXPECT_EQ(RegularFile::openForReading(path("plain.png"), plain), std::nullopt);
  EXPECT_EQ(plain.readAll(), QByteArray("PNG"));

  QFile fifo;
  EXPECT_NE(RegularFile::openForReading(path("fifo.png"), fifo), std::nullopt);
  EXPECT_FALSE(fifo.isOpen());

  QFile oddFile;
  EXPECT_EQ(RegularFile::openForReading(odd, oddFile), std::nullopt);
  EXPECT_EQ(oddFile.readAll(), QByteArray("odd"));
}

}  // namespace
}  // namespace kelvo
