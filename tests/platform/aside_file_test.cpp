#include "platform/files/aside_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kelvo {
namespace {

class AsideFileTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  void write(const QString& name, const QByteArray& bytes) const {
    QSaveFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
  }
  QByteArray read(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
  }
  QTemporaryDir dir_;
};

// Each copy kept under the same base gets a name of its own; nothing there
// before, not even a link that points nowhere, is replaced.
TEST_F(AsideFileTest, EveryFileKeptAsideGetsANameOfItsOwn) {
  ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("x.bad-3"))));
  const QString base = path(QStringLiteral("x.bad"));
  QStringList names;
  for (const QByteArray content : {"one", "two", "three", "four"}) {
    write(QStringLiteral("x"), content);
    const AsideFile::Kept kept = AsideFile::moveAside(path(QStringLiteral("x")), base);
    ASSERT_TRUE(kept) << kept.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
    names << QFileInfo(kept.path).fileName();
  }
  EXPECT_EQ(names, (QStringList{"x.bad", "x.bad-2", "x.bad-4", "x.bad-5"}));
  EXPECT_EQ(read(QStringLiteral("x.bad")), "one");
  EXPECT_EQ(read(QStringLiteral("x.bad-2")), "two");
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("x.bad-3"))).isSymLink());
  EXPECT_EQ(read(QStringLiteral("x.bad-5")), "four");

  // A FIFO is moved as it is, never opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
  const AsideFile::Kept fifo = AsideFile::moveAside(path(QStringLiteral("fifo")), base);
  ASSERT_TRUE(fifo);
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(fifo.path).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  const AsideFile::Kept missing = AsideFile::moveAside(path(QStringLiteral("missing")), base);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.error.isEmpty());
}

// The copy keeps the content the file has now, also after the file is
// replaced the way the program saves it.
TEST_F(AsideFileTest, ACopyKeepsTheContentThroughTheNextSave) {
  write(QStringLiteral("states.json"), "as it was");
  write(QStringLiteral("states.json.bad"), "an earlier copy");
  const AsideFile::Kept kept = AsideFile::copyAside(path(QStringLiteral("states.json")), path(QStringLiteral("states.json.bad")));
  ASSERT_TRUE(kept) << kept.error.toStdString();
  EXPECT_EQ(QFileInfo(kept.path).fileName(), QStringLiteral("states.json.bad-2"));
  write(QStringLiteral("states.json"), "saved anew");
  EXPECT_EQ(read(QStringLiteral("states.json.bad-2")), "as it was");
  EXPECT_EQ(read(QStringLiteral("states.json.bad")), "an earlier copy");
  EXPECT_EQ(read(QStringLiteral("states.json")), "saved anew");
}

}  // namespace
}  // namespace kelvo
