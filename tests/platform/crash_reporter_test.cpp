/*
 * Runs the crash reporter against real files, signal handlers and process deaths. One fixture
 * points it at a folder in a temporary directory, records errors and reads the JSON lines back to
 * check format, concurrent writing, rotation and reset. A parameterised suite lets a child process
 * crash, then has the parent read the report left on disk. The reporter and the log sink are
 * process-wide, so the fixture resets the one and the capturing object removes the other before
 * what they point to goes away.
 */
#include "platform/crashreports/crash_reporter.h"

#include "platform/logging/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

namespace kelvo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Collects the error-level messages logged while the object lives. The sink holds a pointer to
// this object, so the destructor has to take it out before the vector and the mutex are destroyed.
class LogCapture {
 public:
  LogCapture() {
    Log::setSink([this](LogLevel level, const QString& message) {
      if (level != LogLevel::error) return;
      // Threads may log while a test reads. errors() takes the same lock and returns a copy, so no
      // reference to the guarded vector gets out.
      std::lock_guard lock(mutex_);
      errors_.push_back(message.toStdString());
    });
  }
  ~LogCapture() { Log::setSink(nullptr); }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
};

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so callers see a missing file and an empty one
  // alike.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Each line of a non-fatal file, decoded; a line that is not a JSON object
// fails the test.
std::vector<QJsonObject> records(const QString& path) {
  std::vector<QJsonObject> result;
  const QByteArray bytes = readFile(path);
  // A record cut off in the middle of writing would leave the file without its last newline. This
  // is EXPECT because ASSERT needs a function that returns void.
  EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n')) << path.toStdString();
  for (const QByteArray& line : bytes.split('\n')) {
    // Splitting leaves an empty piece after the final newline: two records give three pieces.
    if (line.isEmpty()) continue;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_TRUE(document.isObject()) << line.toStdString();
    result.push_back(document.object());
  }
  return result;
}

// Gives each test a reporter configured on a fresh folder. TearDown() resets the reporter while
// dir_ still exists; the directory is deleted afterwards, with the fixture.
class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    CrashReporter::configure(folder());
  }
  void TearDown() override { CrashReporter::reset(); }

  // Lies below the temporary directory and does not exist at first, so configure() has to create
  // it and the mode checked later is its own choice.
  QString folder() const { return dir_.path() + "/internal"; }
  QString nonFatalPath() const { return folder() + "/non_fatal_errors.jsonl"; }

  QTemporaryDir dir_;
};

TEST_F(CrashReporterTest, ConfigureCreatesAPrivateFolderWithTheFatalReportFile) {
  EXPECT_EQ(CrashReporter::folder(), folder());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
  // The mask drops the file type from st_mode but keeps setuid, setgid and sticky, so a match
  // means owner access and nothing else.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(CrashReporter::fatalReportPath(), folder() + "/fatal_errors.log");
  EXPECT_TRUE(QFileInfo::exists(CrashReporter::fatalReportPath()));
  EXPECT_EQ(CrashReporter::nonFatalReportPath(), nonFatalPath());
}

TEST_F(CrashReporterTest, RecordsOneJsonLinePerError) {
  struct Case {
    QString domain;
    qint64 code;
    QString message;
  };
  // The values are those that could break a one-line format: quotes, backslashes, line breaks, a
  // control character, non-ASCII text, empty strings and both ends of the 64-bit range.
  const std::vector<Case> cases{
      {"NSCocoaErrorDomain", 513, "plain"},
      {"quotes", -1, "say \"hi\" and \\ back"},
      {"lines", 0, "first\nsecond\r\n\ttabbed \x01 control"},
      {"unicode ✓", std::numeric_limits<qint64>::max(), "Grüße 😀 中文"},
      {"", std::numeric_limits<qint64>::min(), ""},
  };
  // A millisecond of slack on both sides keeps timestamps at the edges inside the range.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  LogCapture log;
  for (const Case& c : cases) CrashReporter::recordError(c.domain, c.code, c.message);
  const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

  const std::vector<QJsonObject> lines = records(nonFatalPath());
  ASSERT_EQ(lines.size(), cases.size());
  const QRegularExpression isoUtcMs("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const QJsonObject& line = lines[i];
    // QJsonObject returns its keys sorted, so this says nothing about their order in the file.
    EXPECT_THAT(line.keys(), ElementsAre("code", "domain", "message", "time"));
    EXPECT_EQ(line.value("domain").toString(), cases[i].domain);
    // Read as a 64-bit integer, because a double cannot hold 9223372036854775807 exactly.
    EXPECT_EQ(line.value("code").toInteger(), cases[i].code);
    EXPECT_EQ(line.value("message").toString(), cases[i].message);
    const QString time = line.value("time").toString();
    EXPECT_TRUE(isoUtcMs.match(time).hasMatch()) << time.toStdString();
    const QDateTime parsed = QDateTime::fromString(time, Qt::ISODateWithMs);
    EXPECT_TRUE(parsed >= before && parsed <= after) << time.toStdString();
  }
  EXPECT_EQ(log.errors().size(), cases.size());
  EXPECT_THAT(log.errors(), Contains(HasSubstr("NSCocoaErrorDomain")));
}

TEST_F(CrashReporterTest, RecordingWithoutConfigurationOnlyLogs) {
  CrashReporter::reset();
  EXPECT_THAT(CrashReporter::folder().toStdString(), IsEmpty());
  // SetUp() has already created the folder, so this is the state that the unconfigured call must
  // leave untouched.
  const QStringList before = QDir(folder()).entryList(QDir::Files);

  LogCapture log;
  CrashReporter::recordError("domain", 7, "not configured");
  EXPECT_THAT(log.errors(), ElementsAre(HasSubstr("not configured")));
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), before);
}

TEST_F(CrashReporterTest, ConcurrentRecordsStayWholeLines) {
  constexpr int threadCount = 8;
  constexpr int recordsPerThread = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([t] {
      // Message lengths cycle from 50 to 230 characters in steps of 30, and neighbouring threads
      // use different letters, so records of mixed sizes compete for the file.
      for (int i = 0; i < recordsPerThread; ++i)
        CrashReporter::recordError(QStringLiteral("thread%1").arg(t), i, QString(50 + (i % 7) * 30, QChar('x' + t % 3)));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::pair<QString, qint64>> seen;
  for (const QJsonObject& line : records(nonFatalPath()))
    seen.emplace(line.value("domain").toString(), line.value("code").toInteger());
  // No two calls share both thread and index, so 8 * 100 = 800 distinct pairs mean that no record
  // was lost. Lines torn by another thread fail in records().
  EXPECT_EQ(seen.size(), size_t(threadCount * recordsPerThread));
}

TEST_F(CrashReporterTest, RotatesPastTheSizeLimitKeepingOneOlderFile) {
  const QString message(4000, QChar('m'));
  auto recordBatch = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) CrashReporter::recordError("rotation", i, message);
  };
  auto codes = [](const QString& path) {
    std::vector<qint64> result;
    for (const QJsonObject& line : records(path)) result.push_back(line.value("code").toInteger());
    return result;
  };
  // About 4 KiB a record: 300 of them are past the limit once, not twice.
  recordBatch(0, 300);
  const QString older = nonFatalPath() + ".1";
  EXPECT_LE(QFileInfo(nonFatalPath()).size(), CrashReporter::rotationSize);
  EXPECT_LE(QFileInfo(older).size(), CrashReporter::rotationSize);
  // With the older file first, the joined codes must run from 0 to 299, which shows that rotation
  // neither lost, repeated nor reordered a record.
  std::vector<qint64> all = codes(older);
  const std::vector<qint64> current = codes(nonFatalPath());
  ASSERT_FALSE(all.empty());
  ASSERT_FALSE(current.empty());
  all.insert(all.end(), current.begin(), current.end());
  std::vector<qint64> expected(300);
  for (int i = 0; i < 300; ++i) expected[i] = i;
  EXPECT_EQ(all, expected);

  // The next rotation replaces the older file; there is never a third one.
  recordBatch(300, 300);
  // Record 0 was at the front of the first older file. A higher code there now shows that this
  // file was replaced, while the newest record is in the current one.
  EXPECT_GT(codes(older).front(), 0);
  EXPECT_EQ(codes(nonFatalPath()).back(), 599);
  EXPECT_THAT(QDir(folder()).entryList(QDir::Files),
              ElementsAre("fatal_errors.log", "non_fatal_errors.jsonl", "non_fatal_errors.jsonl.1"));
}

TEST_F(CrashReporterTest, ResetPutsBackThePreviousHandlers) {
  // SetUp() has already installed the reporter's handlers, so they are taken out first to read the
  // ones from before.
  CrashReporter::reset();
  struct sigaction original {};
  ASSERT_EQ(sigaction(SIGILL, nullptr, &original), 0);

  CrashReporter::configure(folder());
  struct sigaction installed {};
  sigaction(SIGILL, nullptr, &installed);
  EXPECT_NE(installed.sa_sigaction, original.sa_sigaction);
  EXPECT_TRUE(installed.sa_flags & SA_SIGINFO);

  CrashReporter::reset();
  struct sigaction restored {};
  sigaction(SIGILL, nullptr, &restored);
  EXPECT_EQ(restored.sa_handler, original.sa_handler);
  EXPECT_EQ(restored.sa_flags, original.sa_flags);
}

// ---- Fatal signals. --------------------------------------------------------

struct FatalCase {
  const char* name;
  int signal;
  const char* signalName;
  void (*crash)();
  bool kernelFault = false;
};
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

void raiseSegv() { raise(SIGSEGV); }
void raiseBus() { raise(SIGBUS); }
void raiseFpe() { raise(SIGFPE); }
void raiseIll() { raise(SIGILL); }
void callAbort() { std::abort(); }
void writeToUnmappedPage() {
  // A non-null, aligned address in the unmapped first page: a real fault,
  // not one the compiler or the sanitizers can see coming.
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

class CrashReporterDeathTest : public ::testing::TestWithParam<FatalCase> {};

// The death test runs in a fresh copy of this test binary (the "threadsafe"
// style), which starts this test again from the top. The parent passes its
// folder down in the environment so both sides look at the same place.
constexpr char folderVariable[] = "KELVO_CRASH_REPORTER_DEATH_TEST_FOLDER";

TEST_P(CrashReporterDeathTest, WritesAReportAndStillDiesOfTheSignal) {
  const FatalCase& c = GetParam();
  // Filled in the parent only. The child finds the folder in the environment and leaves this
  // empty, so it does not delete the report that the parent still has to read.
  std::optional<QTemporaryDir> ownFolder;
  QString folder = qEnvironmentVariable(folderVariable);
  if (folder.isEmpty()) {
    ownFolder.emplace();
    folder = ownFolder->path();
    qputenv(folderVariable, QFile::encodeName(folder));
  }

  // Under AddressSanitizer the SIGSEGV, SIGBUS and SIGFPE handlers are
  // ASan's before configure(); ours passes the signal on to it, and ASan
  // ends the process with its own report and exit code instead.
  struct sigaction before {};
  sigaction(c.signal, nullptr, &before);
  const bool passedToPrevious = before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
  const int signal = c.signal;
  // Judges the child's wait status. Death by a signal must be by the same signal; a normal exit
  // counts only if another handler was installed before and the exit code is not 0.
  auto endedAsExpected = [passedToPrevious, signal](int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
    return passedToPrevious && WIFEXITED(status) && WEXITSTATUS(status) != 0;
  };

  // EXPECT_EXIT matches this as a regular expression against the child's standard error, so the
  // parentheses are escaped and the header has to appear there as well as in the file.
  const std::string header = std::string("Fatal signal ") + std::to_string(c.signal) + " \\(" + c.signalName + "\\)";
  EXPECT_EXIT(
      {
        CrashReporter::configure(folder);
        c.crash();
      },
      endedAsExpected, header);
  // Cleared so that the next parameter finds no folder in the environment and makes its own.
  qunsetenv(folderVariable);

  const QString report = QString::fromUtf8(readFile(folder + "/fatal_errors.log"));
  const QRegularExpression expected(QStringLiteral("^Fatal signal %1 \\(%2\\) at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\n"
                                                   "Process \\d+\n")
                                        .arg(c.signal)
                                        .arg(QString::fromLatin1(c.signalName)));
  EXPECT_TRUE(expected.match(report).hasMatch()) << report.toStdString();
  // The faulting case writes to address 16, which is 0x10. The comparison works both ways: a
  // raised signal must not report that address.
  EXPECT_EQ(report.contains("Fault address 0x10\n"), c.kernelFault) << report.toStdString();
  // At least the handler's own frame and the one that crashed.
  const qsizetype backtraceStart = report.indexOf("Backtrace:\n");
  ASSERT_GE(backtraceStart, 0) << report.toStdString();
  // The heading's own newline counts too, so 3 means the heading and two frames.
  EXPECT_GE(report.mid(backtraceStart).count('\n'), 3) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterDeathTest,
                         ::testing::Values(FatalCase{"RaisedSegv", SIGSEGV, "SIGSEGV", raiseSegv},
                                           FatalCase{"SegvFault", SIGSEGV, "SIGSEGV", writeToUnmappedPage, true},
                                           FatalCase{"Abort", SIGABRT, "SIGABRT", callAbort},
                                           FatalCase{"RaisedBus", SIGBUS, "SIGBUS", raiseBus},
                                           FatalCase{"RaisedFpe", SIGFPE, "SIGFPE", raiseFpe},
                                           FatalCase{"RaisedIll", SIGILL, "SIGILL", raiseIll}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo
