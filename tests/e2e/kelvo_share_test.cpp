// The share executable: files sent with kelvo-share wait in the app group's
// shared folder, and Kelvo offers it to the desktop.
#include "e2e/signed_in_kelvo.h"
#include "platform/urlscheme/desktop_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Runs kelvo-share, found beside the main executable, in a throwaway home and checks its exit
// code, its messages and the files that turn up in the shared folder. SetUp lays out two files of
// one name with different contents, and the tests compare mainly by content because a file may be
// renamed on its way. Each finished share() replaces output and errors, so a run's messages have
// to be checked before the next run. The shared folder is not emptied between runs within a test.
class KelvoShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"config", "data", "runtime", "cache", "one", "two"}) {
      ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(sub)));
    }
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    write(QStringLiteral("one/shot.png"), "first");
    write(QStringLiteral("two/shot.png"), "second");
  }
  void TearDown() override { EXPECT_TRUE(test::terminateCleanly(kelvo, home.filePath(QStringLiteral("data/kelvo")))); }

  void write(const QString& relative, const QByteArray& content) {
    QFile file(home.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QString sharedFolder() const { return home.filePath(QStringLiteral("data/7QM24KX8RD.KelvoShared/Library/Caches")); }
  // Lists hidden entries and folders as well, so a leftover temporary would be counted too. A
  // folder that does not exist gives an empty list, so "nothing was shared" holds whether or not
  // the folder was ever made.
  QStringList all(const QString& folder) const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  // A set has no order and holds equal contents once, so it can't tell how many files there are; a
  // test that cares checks the size of all() as well. A file that can't be opened is left out.
  QSet<QByteArray> contents(const QString& folder) const {
    QSet<QByteArray> result;
    for (const QString& name : all(folder)) {
      QFile file(QDir(folder).filePath(name));
      if (file.open(QIODevice::ReadOnly)) result.insert(file.readAll());
    }
    return result;
  }

  // Runs the program to its end and returns its exit code, or -1 if it hangs or crashes. After a
  // hang, output and errors still hold the texts of the run before. An empty workingDirectory
  // leaves the test's own in force.
  int share(const QStringList& files, const QString& workingDirectory = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).dir().filePath(QStringLiteral("kelvo-share")), files);
    if (!process.waitForFinished(20000)) {
      process.kill();
      return -1;
    }
    output = QString::fromUtf8(process.readAllStandardOutput());
    errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  void startKelvo() {
    kelvo.setProcessEnvironment(environment);
    test::endWithThisProcess(kelvo);
    kelvo.start(QStringLiteral(KELVO_EXECUTABLE), {});
    ASSERT_TRUE(kelvo.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      log += QString::fromUtf8(kelvo.readAllStandardError());
      return log.contains(QLatin1String("The app has been launched"));
    }, 20000)) << log.toStdString();
  }

  QTemporaryDir home;
  QProcessEnvironment environment;
  QProcess kelvo;
  // Only the main program's stderr; what kelvo-share prints goes to output and errors.
  QString log;
  QString output;
  QString errors;
};

TEST_F(KelvoShareTest, TwoFilesOfTheSameNameAreBothHandedOver) {
  ASSERT_EQ(share({home.filePath(QStringLiteral("one/shot.png")), home.filePath(QStringLiteral("two/shot.png"))}), 0)
      << output.toStdString();
  EXPECT_TRUE(output.contains(QLatin1String("Share extension: Try to copy to ")));
  const QStringList waiting = all(sharedFolder());
  // Both sources are called shot.png, so two entries here mean that the second neither replaced
  // the first nor was dropped. The loop below leaves open how the names are told apart and asks
  // only for the beginning "shot" and the ending ".png".
  ASSERT_EQ(waiting.size(), 2) << waiting.join(QLatin1Char(' ')).toStdString();
  for (const QString& name : waiting) {
    EXPECT_TRUE(name.startsWith(QLatin1String("shot")) && name.endsWith(QLatin1String(".png"))) << name.toStdString();
  }
  // The parentheses around the set keep the comma inside its braces from splitting the macro's
  // arguments.
  EXPECT_EQ(contents(sharedFolder()), (QSet<QByteArray>{"first", "second"}));
  // The originals stay where they were, and no other copy is kept.
  EXPECT_EQ(contents(home.filePath(QStringLiteral("one"))), QSet<QByteArray>{"first"});
  EXPECT_TRUE(all(home.filePath(QStringLiteral("cache"))).isEmpty()) << all(home.filePath(QStringLiteral("cache"))).join(u' ').toStdString();
}

TEST_F(KelvoShareTest, KelvoOffersItInTheDesktopsOpenWithChoices) {
  startKelvo();
  // Written a moment after the launch, once the icon is up.
  const QString entry = home.filePath(QStringLiteral("data/applications/kelvo-share.desktop"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(entry); }, 5000));
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("Name")), QStringLiteral("Send to Kelvo"));
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("MimeType")),
            QStringLiteral("image/*;video/*;application/octet-stream;"));
  const QString program = QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).canonicalFilePath();
  // The share program is expected next to the resolved main executable. In a desktop entry %F
  // stands for a list of files, so several chosen files go to one run.
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("Exec")),
            desktop_entry::quoteExecArgument(QFileInfo(program).dir().filePath(QStringLiteral("kelvo-share"))) +
                QStringLiteral(" %F"));
}

TEST_F(KelvoShareTest, NothingToSendIsAnError) {
  const QString missing = home.filePath(QStringLiteral("missing.png"));
  // The exit codes differ by cause: 1 for a file that could not be shared, 2 further down for a
  // call that names no file at all.
  EXPECT_EQ(share({missing}), 1);
  EXPECT_TRUE(errors.contains(QStringLiteral("\"%1\" is not shared: No such file or directory").arg(missing)))
      << errors.toStdString();
  EXPECT_FALSE(errors.contains(QStringLiteral("Item's URL is absent")));
  EXPECT_EQ(share({}), 2);
  // startsWith holds only because errors was replaced by this run; the message about the missing
  // file is no longer in it.
  EXPECT_TRUE(errors.startsWith(QStringLiteral("Usage: kelvo-share [--] FILE..."))) << errors.toStdString();
  EXPECT_TRUE(all(sharedFolder()).isEmpty());
}

TEST_F(KelvoShareTest, DoubleDashEndsTheOptionsSoANameMayBeginWithADash) {
  write(QStringLiteral("one/-x.png"), "dashed");
  write(QStringLiteral("one/--"), "named --");
  // The working directory is what lets the name be given bare: as a full path it would begin with
  // a slash and not put the dash to the test.
  EXPECT_EQ(share({QStringLiteral("--"), QStringLiteral("-x.png")}, home.filePath(QStringLiteral("one"))), 0)
      << errors.toStdString();
  EXPECT_EQ(errors, QString());
  EXPECT_EQ(contents(sharedFolder()), QSet<QByteArray>{"dashed"});

  // Only the first one: a second is a file's name.
  EXPECT_EQ(share({QStringLiteral("--"), QStringLiteral("--")}, home.filePath(QStringLiteral("one"))), 0)
      << errors.toStdString();
  // The file from the first run is still waiting, so the set holds both contents.
  EXPECT_EQ(contents(sharedFolder()), (QSet<QByteArray>{"dashed", "named --"}));

  // Nothing after it is nothing to send.
  EXPECT_EQ(share({QStringLiteral("--")}), 2);
  EXPECT_TRUE(errors.startsWith(QStringLiteral("Usage: kelvo-share [--] FILE..."))) << errors.toStdString();
}

TEST_F(KelvoShareTest, ExitZeroOnlyWhenEveryFileWasHandedOver) {
  const QString missing = home.filePath(QStringLiteral("missing.png"));
  // The missing file comes second, so one success does not hide the failure: the code is 1
  // although shot.png went through.
  EXPECT_EQ(share({home.filePath(QStringLiteral("one/shot.png")), missing}), 1);
  EXPECT_EQ(contents(sharedFolder()), QSet<QByteArray>{"first"}) << "the good file is still handed over";
  EXPECT_TRUE(errors.contains(missing)) << errors.toStdString();
}

TEST_F(KelvoShareTest, ANameThatIsNotUtf8IsReadByItsBytes) {
  // The byte e9 followed by a dot is not valid UTF-8, so a QString can't be relied on to carry
  // this name unchanged. The path is therefore put together as bytes.
  const QByteArray raw = QFile::encodeName(home.filePath(QStringLiteral("one/"))) + "caf\xe9.png";
  {
    // The system call takes the name's bytes as they are, where QFile would start from a QString.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
  }
  // share() is no help here, because it passes its arguments as QStrings. In the shell's command
  // $0 is the path of kelvo-share and $1 the home folder, and printf turns the octal \351 into 3 *
  // 64 + 5 * 8 + 1 = 233, the same byte as e9 above.
  QProcess process;
  process.setProcessEnvironment(environment);
  // The argument goes through a shell so its bytes arrive as they are.
  process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%s/one/caf\\351.png' \"$1\")\""),
                                           QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).dir().filePath(QStringLiteral("kelvo-share")),
                                           home.path()});
  ASSERT_TRUE(process.waitForFinished(20000));
  // exec puts kelvo-share in the shell's place, so this is the program's own exit code.
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QStringList waiting = all(sharedFolder());
  ASSERT_EQ(waiting.size(), 1);
  // The unreadable byte becomes an underscore in the waiting file's name, while the content below
  // must arrive unchanged.
  EXPECT_TRUE(waiting[0].startsWith(QStringLiteral("caf_"))) << waiting[0].toStdString();
  EXPECT_EQ(contents(sharedFolder()), QSet<QByteArray>{"latin"});
}

}  // namespace
}  // namespace kelvo
