// The whole program started over its own stored files turned into things
// that are no files: a FIFO, a link to /dev/zero. It starts as always,
// keeps them aside, and its text index is built again.
#include "library/ocr_items_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

enum class Kind { fifo, zeroLink };

class StoredFilesE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) GTEST_SKIP() << "convert is missing";
  }

  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(5000);
    }
  }

  struct Home {
    QTemporaryDir dir;
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString defaults() const { return path(QStringLiteral("config/Kelvo/defaults.json")); }
    QString index() const { return path(QStringLiteral("data/kelvo/ocr_menu_items_data.json")); }
    QString capture() const { return path(QStringLiteral("Pictures/Kelvo/words.png")); }
  };

  // A home with one capture that shows a word, and `kind` at `file`.
  static ::testing::AssertionResult prepare(const Home& home, const QString& file, Kind kind) {
    for (const char* sub : {"config/Kelvo", "data/kelvo", "runtime", "cache", "Pictures/Kelvo"}) {
      if (!QDir(home.dir.path()).mkpath(QString::fromUtf8(sub))) return ::testing::AssertionFailure() << sub;
    }
    QFile::setPermissions(home.path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(home.path(QStringLiteral("data/kelvo")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int drawn = QProcess::execute(
        QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("900x240"), QStringLiteral("xc:white"), QStringLiteral("-fill"),
         QStringLiteral("black"), QStringLiteral("-pointsize"), QStringLiteral("96"), QStringLiteral("-draw"),
         QStringLiteral("text 40,160 'LIGHTHOUSE'"), home.capture()});
    if (drawn != 0) return ::testing::AssertionFailure() << "no capture drawn";
    const QByteArray native = QFile::encodeName(file);
    const int made = kind == Kind::fifo ? ::mkfifo(native.constData(), 0600) : ::symlink("/dev/zero", native.constData());
    if (made != 0) return ::testing::AssertionFailure() << "no odd file at " << file.toStdString();
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult start(const Home& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    environment.insert(QStringLiteral("HOME"), home.dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("KELVO_API_URL"), QStringLiteral("http://127.0.0.1:9"));
    // The status checked at the end is the program's own: the text engine
    // it used is still held when it quits, which the leak checker would turn
    // into status 1 (the recognition queues' shutdown is tested on its own).
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    log_.clear();
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::SeparateChannels);
    program_.start(QStringLiteral(KELVO_EXECUTABLE), {});
    if (!program_.waitForStarted(10000)) return ::testing::AssertionFailure() << "did not start";
    if (!waitForLog("The app has been launched", 30000)) return ::testing::AssertionFailure() << log_.toStdString();
    return ::testing::AssertionSuccess();
  }

  bool waitForLog(const char* text, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
          log_ += QString::fromUtf8(program_.readAllStandardError());
          return log_.contains(QString::fromUtf8(text));
        },
        timeoutMs);
  }

  // SIGTERM ends it by itself, promptly, with status 0.
  void stopAndExpectACleanExit() {
    ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
    ASSERT_TRUE(program_.waitForFinished(5000)) << "it did not end by itself";
    log_ += QString::fromUtf8(program_.readAllStandardError());
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << log_.right(4000).toStdString();
    EXPECT_EQ(program_.exitCode(), 0) << log_.right(4000).toStdString();
  }

  // The odd file was moved, as it was, to the one name matching `pattern`,
  // and the log gives that name.
  void expectKeptAside(const QString& file, const QString& pattern, Kind kind) {
    const QFileInfo info(file);
    const QStringList aside = QDir(info.path()).entryList({pattern}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1) << log_.toStdString();
    const QString kept = QDir(info.path()).filePath(aside.first());
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &status), 0);
    if (kind == Kind::fifo) EXPECT_TRUE(S_ISFIFO(status.st_mode));
    else EXPECT_EQ(QFileInfo(kept).symLinkTarget(), QStringLiteral("/dev/zero"));
    // The line may still be on its way through the pipe.
    EXPECT_TRUE(waitForLog(kept.toUtf8().constData(), 10000)) << log_.toStdString();
  }

  // The index file holds the capture's word again: the search finds it.
  bool indexedAgain(const Home& home) {
    return QTest::qWaitFor(
        [&] {
          QFile file(home.index());
          if (!QFileInfo(home.index()).isFile() || QFileInfo(home.index()).isSymLink() || !file.open(QIODevice::ReadOnly)) {
            return false;
          }
          const auto items = OCRStorage::decode(file.readAll());
          if (!items) return false;
          for (const OCRItem& item : *items) {
            if (item.url == QUrl::fromLocalFile(home.capture()) && item.matches(QStringLiteral("lighthouse"))) return true;
          }
          return false;
        },
        60000);
  }

  QProcess program_;
  QString log_;
};

TEST_F(StoredFilesE2ETest, OddDefaultsFileIsKeptAsideAndTheProgramStarts) {
  for (const Kind kind : {Kind::fifo, Kind::zeroLink}) {
    SCOPED_TRACE(kind == Kind::fifo ? "a FIFO" : "a link to /dev/zero");
    Home home;
    ASSERT_TRUE(prepare(home, home.defaults(), kind));
    ASSERT_TRUE(start(home));
    expectKeptAside(home.defaults(), QStringLiteral("defaults.json.corrupt-*"), kind);
    // The settings are written afresh, to a file of their own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(home.defaults()).isFile() && !QFileInfo(home.defaults()).isSymLink(); },
                                10000));
    EXPECT_TRUE(indexedAgain(home)) << log_.toStdString();
    stopAndExpectACleanExit();
  }
}

TEST_F(StoredFilesE2ETest, OddTextIndexIsKeptAsideAndBuiltAgain) {
  for (const Kind kind : {Kind::fifo, Kind::zeroLink}) {
    SCOPED_TRACE(kind == Kind::fifo ? "a FIFO" : "a link to /dev/zero");
    Home home;
    ASSERT_TRUE(prepare(home, home.index(), kind));
    ASSERT_TRUE(start(home));
    EXPECT_TRUE(indexedAgain(home)) << log_.toStdString();
    expectKeptAside(home.index(), QStringLiteral("ocr_menu_items_data.json.corrupt-*"), kind);
    stopAndExpectACleanExit();
  }
}

}  // namespace
}  // namespace kelvo
