#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <iterator>

namespace kelvo {
namespace {

// A file URL keeps every byte of the name it was made from, also bytes
// that are no UTF-8; for valid names it is the URL QUrl::fromLocalFile makes.
TEST(NativePath, FileURLsKeepTheBytesOfEveryName) {
  struct Case {
    QByteArray path;
    bool validText;
  } cases[] = {
      {"/tmp/Screen Shot 2026-01-02 at 3.04.05 PM.png", true},
      {"/tmp/caf\xc3\xa9 #1 100% ?.png", true},
      {"/tmp/M\xfc" "nchen.png", false},
      {"/tmp/\xff\xfe/a\xc3(b.gif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toHex().toStdString());
    const QUrl url = NativePath::fileURL(c.path);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(NativePath::fromURL(url), c.path);
    // Through the URL's text form too (the OCR index stores URLs as text).
    EXPECT_EQ(NativePath::fromURL(QUrl(url.toString(QUrl::FullyEncoded))), c.path);
    if (c.validText) EXPECT_EQ(url, QUrl::fromLocalFile(QString::fromUtf8(c.path)));
  }
  EXPECT_TRUE(NativePath::fromURL(QUrl(QStringLiteral("https://example.test/a.png"))).isEmpty());
}

// Keys kept as text: the plain path for a valid name, as before; for other
// names a key of their own that gives the URL back, so names that read as
// the same text (each stray byte shows as U+FFFD) never share one.
TEST(NativePath, TextKeysTellEveryNameApart) {
  const QByteArray names[] = {"/tmp/Screen Shot.png", "/tmp/caf\xc3\xa9.png", "/tmp/\xff\xfe.png", "/tmp/\xfe\xff.png",
                              "/tmp/\x80.png", "/tmp/%FF%FE.png"};
  QSet<QString> keys;
  for (const QByteArray& path : names) {
    SCOPED_TRACE(path.toHex().toStdString());
    const QUrl url = NativePath::fileURL(path);
    const QString key = NativePath::textKey(url);
    keys.insert(key);
    EXPECT_EQ(NativePath::fromURL(NativePath::fromTextKey(key)), path);
    if (QFile::encodeName(QFile::decodeName(path)) == path) EXPECT_EQ(key, url.toLocalFile());
  }
  EXPECT_EQ(keys.size(), qsizetype(std::size(names)));
  EXPECT_TRUE(NativePath::textKey(QUrl(QStringLiteral("https://example.test/a.png"))).isEmpty());
}

// The very file of such a name opens through its URL's bytes.
TEST(NativePath, AFileWhoseNameIsNoTextOpensThroughItsURL) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray path = QFile::encodeName(dir.path()) + "/Falke M\xfc" "nchen.png";
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "bytes", 5), 5);
  ::close(fd);

  QFile file;
  ASSERT_EQ(RegularFile::openForReading(NativePath::fromURL(NativePath::fileURL(path)), file), std::nullopt);
  EXPECT_EQ(file.readAll(), "bytes");
  // What a QString round trip makes of the name names no file.
  QFile lossy;
  EXPECT_NE(RegularFile::openForReading(QFile::decodeName(path), lossy), std::nullopt);
}

}  // namespace
}  // namespace kelvo
