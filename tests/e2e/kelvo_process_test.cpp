// The whole program on the test desktop: start-up, the second instance
// handing over a kelvo: link, desktop entries and a clean stop.
#include "e2e/signed_in_kelvo.h"
#include "platform/defaults/user_defaults.h"
#include "platform/urlscheme/desktop_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

namespace kelvo {
namespace {

// Runs the real executable as a child process in a throwaway home and judges it from outside: by
// its stderr, its exit code, its settings file, its socket and the desktop entries it writes.
// SetUp builds one environment for the launches, so a second process looks for the socket and
// settings in the same place as the first. A test that needs settings writes them before the
// start, then waits for the launch line. What is read from the primary's stderr gathers in one
// log, which later waits and checks search as a whole.
class KelvoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"config", "data", "runtime", "cache"}) {
      ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(sub)));
    }
    // Mode 0700: the XDG base directory specification wants the runtime directory to be open to
    // its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    // The test's own environment may hold this variable, and the started program must not inherit
    // it.
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    // From here on the home and the XDG folders point into the temporary directory, so a run
    // starts from empty folders and leaves the settings and autostart entries of the person
    // running the tests alone.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
  }

  void TearDown() override { EXPECT_TRUE(test::terminateCleanly(primary, home.filePath(QStringLiteral("data/kelvo")))); }

  QString defaultsPath() const { return home.filePath(QStringLiteral("config/Kelvo/defaults.json")); }

  // Writes the program's settings file from this process, through an object that is gone when the
  // function returns. The tests call it before the program starts, so that two processes do not
  // write the file at once.
  void markSignInPending() {
    UserDefaults defaults(defaultsPath());
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }

  // Builds a new object for each call, so that a poll sees what the running program has saved
  // since the last one.
  bool signInPending() const {
    return UserDefaults(defaultsPath()).contains(QStringLiteral("signInPendingSince"));
  }

  void startPrimary(const QStringList& arguments = {}) {
    primary.setProcessEnvironment(environment);
    // Keeps stderr apart from stdout, since waitForLog reads stderr alone.
    primary.setProcessChannelMode(QProcess::SeparateChannels);
    test::endWithThisProcess(primary);
    primary.start(QStringLiteral(KELVO_EXECUTABLE), arguments);
    ASSERT_TRUE(primary.waitForStarted(10000));
    ASSERT_TRUE(waitForLog("The app has been launched")) << log.toStdString();
  }

  // Each poll takes what has newly arrived and searches the whole log, not just the new piece. So
  // a line that comes in two reads, "The app has" and then " been launched", is still found, and
  // so is one logged before the call.
  bool waitForLog(const char* text, int timeoutMs = 20000) {
    return QTest::qWaitFor(
        [&] {
          log += QString::fromUtf8(primary.readAllStandardError());
          return log.contains(QString::fromUtf8(text));
        },
        timeoutMs);
  }

  // Whether the running instance's main loop comes to answer a second one
  // (an empty hand-over, which it takes and does nothing with).
  bool primaryAnswers() const {
    return QTest::qWaitFor(
        [&] { return SingleInstance::send(home.filePath(QStringLiteral("runtime/kelvo.socket")), {}, 1000); }, 15000);
  }

  // Returns -1 for a run that hangs as well as for one that crashes, so neither can pass for the
  // exit code 0 the tests expect. Blocking here does not hold up the primary, which is a process
  // of its own.
  int runSecond(const QStringList& arguments) {
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KELVO_EXECUTABLE), arguments);
    if (!second.waitForFinished(20000)) {
      second.kill();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // Declared first and therefore destroyed last: the directory outlives the process that works in
  // it.
  QTemporaryDir home;
  QProcessEnvironment environment;
  QProcess primary;
  QString log;
};

TEST_F(KelvoProcessTest, SecondInstanceHandsTheLinkToTheRunningOne) {
  markSignInPending();
  startPrimary();
  ASSERT_TRUE(primaryAnswers()) << log.toStdString();
  ASSERT_EQ(primary.state(), QProcess::Running) << "it keeps running without windows";

  // Exit code 0 tells only how the second instance ended. That the first one used the key shows in
  // the settings, where the pending mark has to go.
  EXPECT_EQ(runSecond({QStringLiteral("kelvo://setup?key=firstKey123")}), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !signInPending(); }, 10000)) << "the running instance took the key";

  // The sign-in is over: another link is refused, with the key masked.
  EXPECT_EQ(runSecond({QStringLiteral("kelvo://setup?key=secondKey456")}), 0);
  ASSERT_TRUE(waitForLog("no sign-in is pending")) << log.toStdString();
  // The wait above has already read the refusal into the log, so this looks at a text in which the
  // key could have appeared.
  EXPECT_FALSE(log.contains(QStringLiteral("secondKey456")));
  EXPECT_EQ(primary.state(), QProcess::Running);
}

TEST_F(KelvoProcessTest, LinkThatStartsTheProgramIsNotLostNorLeftInItsCommandLine) {
  markSignInPending();
  startPrimary({QStringLiteral("kelvo://setup?key=startKey789")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !signInPending(); }, 10000)) << log.toStdString();

  // Every local user can read a process's command line.
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(primary.processId()));
  ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
  const QByteArray arguments = commandLine.readAll();
  // Also proves that something was read: an empty command line would pass both of the checks for
  // absence below.
  EXPECT_TRUE(arguments.startsWith(QFile::encodeName(QStringLiteral(KELVO_EXECUTABLE))));
  EXPECT_FALSE(arguments.contains("startKey789"));
  EXPECT_FALSE(arguments.contains("kelvo://"));
}

TEST_F(KelvoProcessTest, FileSizeLimitDoesNotKillTheProgram) {
  // Settings larger than the limit: their next rewrite fails with an error
  // instead of the SIGXFSZ that would end the program.
  {
    UserDefaults defaults(defaultsPath());
    // 64 * 1024 is 65536 characters, four times the 16384 bytes the program may write to a file
    // below.
    defaults.setString(QStringLiteral("padding"), QString(64 * 1024, u'x'));
  }
  primary.setProcessEnvironment(environment);
  test::endWithThisProcess(primary);
  // prlimit sets the limit on itself and then becomes the program, so the process id, stderr and
  // state of primary are the program's own. startPrimary can't be used here, as it starts the
  // executable directly.
  primary.start(QStringLiteral("prlimit"), {QStringLiteral("--fsize=16384"), QStringLiteral("--"),
                                           QStringLiteral(KELVO_EXECUTABLE)});
  ASSERT_TRUE(primary.waitForStarted(10000));
  ASSERT_TRUE(waitForLog("The app has been launched")) << log.toStdString();
  EXPECT_TRUE(waitForLog("Can't save user defaults to ", 5000)) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("File too large"))) << log.toStdString();
  // Its main loop goes on after the failed save.
  EXPECT_TRUE(primaryAnswers()) << log.toStdString();
  EXPECT_EQ(primary.state(), QProcess::Running) << log.toStdString();
}

TEST_F(KelvoProcessTest, WithoutAnX11DisplayItSaysSoInOneLineAndFails) {
  struct Case {
    const char* name;
    // No value means that DISPLAY is taken out of the environment, which is not the same as
    // setting it to an empty text.
    std::optional<QString> display;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"no DISPLAY", std::nullopt, QStringLiteral("Kelvo needs an X11 display, and DISPLAY is not set")},
      {"a dead server", QStringLiteral(":93"), QStringLiteral("Kelvo needs an X11 display, and none answers at DISPLAY=:93")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so that one case's DISPLAY does not reach the next case or the fixture's
    // environment.
    QProcessEnvironment withoutDisplay = environment;
    withoutDisplay.remove(QStringLiteral("DISPLAY"));
    if (c.display) withoutDisplay.insert(QStringLiteral("DISPLAY"), *c.display);
    QProcess program;
    program.setProcessEnvironment(withoutDisplay);
    program.start(QStringLiteral(KELVO_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort, no core dump";
    EXPECT_EQ(program.exitCode(), 1);
    const QString output = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(output.contains(c.expected)) << output.toStdString();
    // Qt's own message for a display it can't open speaks of the platform plugin. The program has
    // to notice first and put its own line in that place.
    EXPECT_FALSE(output.contains(QStringLiteral("platform plugin"))) << output.toStdString();
  }
}

TEST_F(KelvoProcessTest, WritesItsDesktopEntriesAndStopsCleanlyOnSigterm) {
  startPrimary();
  // The entries are expected to name the resolved path, so a build folder reached through a
  // symbolic link has to be resolved here too.
  const QString program = QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).canonicalFilePath();

  const QString autostart = home.filePath(QStringLiteral("config/autostart/kelvo.desktop"));
  // Read without a wait: this entry has to be on disk by the time the launch line is logged,
  // unlike the ones polled for below.
  EXPECT_EQ(desktop_entry::readValue(autostart, QStringLiteral("Exec")),
            desktop_entry::quoteExecArgument(program) + QStringLiteral(" --login-item"));
  // Written by the settings' own thread, a moment after the change.
  EXPECT_TRUE(QTest::qWaitFor([&] { return UserDefaults(defaultsPath()).boolForKey(QStringLiteral("autoLogin")) == true; },
                              5000));

  // Brought up to date a moment after the launch, once the icon is up.
  const QString handler = home.filePath(QStringLiteral("data/applications/kelvo.desktop"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(handler); }, 5000));
  EXPECT_EQ(desktop_entry::readValue(handler, QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/kelvo;"));
  // In a desktop entry %u stands for a single URL, here the clicked link.
  EXPECT_EQ(desktop_entry::readValue(handler, QStringLiteral("Exec")),
            desktop_entry::quoteExecArgument(program) + QStringLiteral(" %u"));

  // Ends by itself, as every test's SIGTERM asks.
  ASSERT_TRUE(test::terminateCleanly(primary, home.filePath(QStringLiteral("data/kelvo"))));
  // Means something only after the stop above, since the socket is there while the program runs.
  EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("runtime/kelvo.socket"))));
}

}  // namespace
}  // namespace kelvo
