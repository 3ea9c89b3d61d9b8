/*
 * Tests a storage class that lists files from a shared folder beneath a data home. The fixture
 * supplies a fresh home, a storage object bound to it and a log sink; its write() plants files
 * with chosen modification times. The tests then check folder permissions, the order of the
 * listing, and which entries are passed over and with what notice. POSIX calls set up what Qt
 * doesn't offer directly, such as pipes and foreign owners.
 */
#include "core/file_storage.h"

#include "platform/logging/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace kelvo {
namespace {

class FileStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    Log::setSink([this](LogLevel level, const QString& message) {
      std::lock_guard lock(mutex);
      lines.push_back({level, message});
    });
  }
  // The sink's lambda points to the fixture, so it has to be cleared before the fixture's members
  // are destroyed.
  void TearDown() override { Log::setSink(nullptr); }

  // Spelled out by hand instead of asked from the storage, so a change in the folder layout makes
  // tests fail.
  QString folder() const { return home.filePath(QStringLiteral("7QM24KX8RD.KelvoShared/Library/Caches")); }
  QString file(const QString& name) const { return QDir(folder()).filePath(name); }

  // Creates the folder itself, so files can be planted before the storage is first used.
  void write(const QString& name, const QDateTime& modified) {
    QDir().mkpath(folder());
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("x");
    // Closed before the time is set; a buffered byte flushed later would move the modification
    // time to the present.
    out.close();
    struct utimbuf times {};
    // utime works in whole seconds, so dates meant to differ must be at least one second apart.
    times.actime = times.modtime = modified.toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(file(name)).constData(), &times), 0);
  }

  std::vector<QString> errors() {
    std::lock_guard lock(mutex);
    std::vector<QString> result;
    for (const auto& [level, line] : lines) {
      if (level == LogLevel::error) result.push_back(line);
    }
    return result;
  }
  std::vector<QString> notices() {
    std::lock_guard lock(mutex);
    std::vector<QString> result;
    for (const auto& [level, line] : lines) {
      if (level == LogLevel::notice) result.push_back(line);
    }
    return result;
  }

  // Must stay declared above storage, whose initializer reads its path.
  QTemporaryDir home;
  FileStorage storage{FileStorage::defaultSharedAppGroup, home.path()};
  std::mutex mutex;
  std::vector<std::pair<LogLevel, QString>> lines;
  // A fixed UTC time keeps the dates independent of the machine's clock and time zone.
  const QDateTime ten = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
};

TEST_F(FileStorageTest, FoldersAreCreatedPrivateUnderTheDataHome) {
  // Ten characters, a dot and eleven more make 22.
  EXPECT_EQ(FileStorage::defaultSharedAppGroup.size(), 22);
  ASSERT_TRUE(storage.containerURL());
  EXPECT_EQ(storage.containerURL()->toLocalFile(), home.filePath(QStringLiteral("7QM24KX8RD.KelvoShared/")));
  ASSERT_TRUE(storage.sharedStorageURL());
  EXPECT_EQ(storage.sharedStorageURL()->toLocalFile(), folder() + QLatin1Char('/'));
  for (const QString& path : {home.filePath(QStringLiteral("7QM24KX8RD.KelvoShared")), folder()}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask strips the file type bits; 0700 leaves access to the owner alone, on the outer
    // folder as well as the inner one.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << path.toStdString();
  }
  // A wider folder left by someone is narrowed.
  ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
  // Asking for the URL again is what resets the mode from 0755 to 0700, so this call has to come
  // before stat.
  ASSERT_TRUE(storage.sharedStorageURL());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A link in place of the container makes both URLs empty. In the second half the container is
// usable but a file sits where Caches should be, so containerURL() still succeeds and just the
// deeper folder is refused.
TEST_F(FileStorageTest, AContainerThatIsALinkOrAFileIsNotUsed) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), home.filePath(QStringLiteral("7QM24KX8RD.KelvoShared"))));
  EXPECT_FALSE(storage.containerURL());
  EXPECT_FALSE(storage.sharedStorageURL());
  EXPECT_TRUE(storage.sharedStorageFiles().isEmpty());
  // This folder would exist if creating the subfolders had followed the link.
  EXPECT_FALSE(QDir(elsewhere.filePath(QStringLiteral("Library"))).exists());

  FileStorage other(QStringLiteral("Other.Group"), home.path());
  QDir().mkpath(home.filePath(QStringLiteral("Other.Group/Library")));
  QFile blocker(home.filePath(QStringLiteral("Other.Group/Library/Caches")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_TRUE(other.containerURL());
  EXPECT_FALSE(other.sharedStorageURL());
  EXPECT_TRUE(other.sharedStorageFiles().isEmpty());
}

// Nothing was written beforehand, so having no files, even on first use, must not count as an
// error.
TEST_F(FileStorageTest, EmptyFolderListsNothingSilently) {
  EXPECT_TRUE(storage.sharedStorageFiles().isEmpty());
  EXPECT_TRUE(errors().empty());
}

// The times are 10:05 for b, 10:01 for c and 10:00 for both a and d, which gives b, c and then the
// tied pair.
TEST_F(FileStorageTest, FilesComeNewestFirstAndEqualDatesKeepListingOrder) {
  write(QStringLiteral("a.png"), ten);
  write(QStringLiteral("b.png"), ten.addSecs(5 * 60));
  write(QStringLiteral("c.png"), ten.addSecs(60));
  write(QStringLiteral("d.png"), ten);
  const QList<QUrl> files = storage.sharedStorageFiles();
  ASSERT_EQ(files.size(), 4);
  EXPECT_EQ(files[0].fileName(), QStringLiteral("b.png"));
  EXPECT_EQ(files[1].fileName(), QStringLiteral("c.png"));
  // a and d share a date: the folder listing decides.
  const QStringList listing = QDir(folder()).entryList(QDir::Files, QDir::Unsorted);
  // The unsorted order depends on the file system, so the expected order of the tied pair is read
  // at run time instead of being fixed.
  const bool aFirst = listing.indexOf(QStringLiteral("a.png")) < listing.indexOf(QStringLiteral("d.png"));
  EXPECT_EQ(files[2].fileName(), aFirst ? QStringLiteral("a.png") : QStringLiteral("d.png"));
  EXPECT_EQ(files[3].fileName(), aFirst ? QStringLiteral("d.png") : QStringLiteral("a.png"));
}

// Of the planted entries only shot.png may be returned. Dot files and the subfolder are skipped
// without a word, while the link, the pipe and a foreign file are each reported in a notice.
TEST_F(FileStorageTest, OnlyVisibleRegularFilesOfTheUserAreListed) {
  write(QStringLiteral("shot.png"), ten);
  write(QStringLiteral(".hidden.png"), ten);
  write(QStringLiteral(".shot.png.part"), ten);
  ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("sub")));
  QTemporaryDir outside;
  const QString secret = outside.filePath(QStringLiteral("id_rsa"));
  QFile secretFile(secret);
  ASSERT_TRUE(secretFile.open(QIODevice::WriteOnly));
  secretFile.close();
  // The target is a regular file of the same user, so a check that followed the link would accept
  // it.
  ASSERT_TRUE(QFile::link(secret, file(QStringLiteral("link.png"))));
  // Opening a pipe for reading can block until a writer appears, so it has to be recognised
  // without being opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(file(QStringLiteral("pipe.mp4"))).constData(), 0600), 0);
  // A file of another user (the tests may run as root, who can give it away).
  write(QStringLiteral("foreign.png"), ten);
  const bool gaveAway = ::geteuid() == 0 && ::chown(QFile::encodeName(file(QStringLiteral("foreign.png"))).constData(), 65534, 65534) == 0;
  // Without root the file still belongs to the user and would be listed as a second result, so it
  // is removed.
  if (!gaveAway) QFile::remove(file(QStringLiteral("foreign.png")));

  const QList<QUrl> files = storage.sharedStorageFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0], QUrl::fromLocalFile(file(QStringLiteral("shot.png"))));
  const std::vector<QString> logged = notices();
  ASSERT_EQ(logged.size(), gaveAway ? 3u : 2u);
  // The notices may come in any order; each line has to match one of the three reasons.
  for (const QString& line : logged) {
    EXPECT_TRUE(line.contains(QLatin1String("link.png\" is left alone: a symbolic link")) ||
                line.contains(QLatin1String("pipe.mp4\" is left alone: not a regular file")) ||
                line.contains(QLatin1String("foreign.png\" is left alone: owned by another user")))
        << line.toStdString();
  }
  // Nothing is removed or changed by listing.
  EXPECT_TRUE(QFileInfo(file(QStringLiteral("link.png"))).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral(".hidden.png"))));
}

// An empty result means the path may be handed over; otherwise it holds the reason. The link
// points to an acceptable file and is still refused, so the link itself is judged, not its target.
// A missing path is refused too, with its wording left open.
TEST(FileStorageRefusal, TellsWhyAPathIsNotHandedOver) {
  QTemporaryDir dir;
  const QString regular = dir.filePath(QStringLiteral("a"));
  QFile out(regular);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.close();
  ASSERT_TRUE(QFile::link(regular, dir.filePath(QStringLiteral("l"))));
  EXPECT_FALSE(FileStorage::handOverRefusal(regular));
  EXPECT_EQ(FileStorage::handOverRefusal(dir.filePath(QStringLiteral("l"))), QStringLiteral("a symbolic link"));
  EXPECT_EQ(FileStorage::handOverRefusal(dir.path()), QStringLiteral("not a regular file"));
  EXPECT_TRUE(FileStorage::handOverRefusal(dir.filePath(QStringLiteral("missing"))));
}

}  // namespace
}  // namespace kelvo
