/*
 * Keeps two records of errors in one folder: a text report written from inside a signal handler,
 * and JSON lines appended by ordinary code. configure() prepares what the handler needs (an open
 * descriptor, a ready-made path line, the saved previous actions), so that the handler opens no
 * file and builds its text in fixed buffers. On a fatal signal the handler writes its report, puts
 * the previous action back and lets the signal strike again. The ordinary side shares State under
 * its mutex; the handler never takes that mutex and reads only the globals.
 */
#include "platform/crashreports/crash_reporter.h"

#include "platform/logging/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace kelvo {
namespace {

const QString fatalFileName = QStringLiteral("fatal_errors.log");
const QString nonFatalFileName = QStringLiteral("non_fatal_errors.jsonl");

// A signal's position here is also its index in previousActions.
constexpr int handledSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int handledSignalCount = int(sizeof(handledSignals) / sizeof(handledSignals[0]));
constexpr int maxFrames = 128;

// State shared with the signal handler: written only while the handlers are
// not installed, or through atomics.
std::atomic<int> fatalFd{-1};
std::atomic<int> handlingFatalSignal{0};
struct sigaction previousActions[handledSignalCount];
// Not null-terminated: reportPathLineLength says how many bytes count.
char reportPathLine[4096];
std::atomic<size_t> reportPathLineLength{0};
alignas(16) char alternateStack[64 * 1024];

// State of the non-signal side.
struct State {
  std::mutex mutex;
  QString folder;
  bool handlersInstalled = false;
};

State& state() {
  static State value;
  return value;
}

// ---- Signal handler. Only async-signal-safe calls from here on. ----------

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "unknown";
  }
}

// A fixed buffer that formats without allocating.
struct Line {
  // Not null-terminated either; text past 256 bytes is dropped, so a long line is cut rather than
  // overrun.
  char text[256];
  size_t length = 0;

  void add(const char* s) {
    while (*s && length < sizeof(text)) text[length++] = *s++;
  }
  // Digits come out lowest first, are padded with zeros and then copied backwards: 7 with
  // minDigits 3 is collected as 7, 0, 0 and added as "007". The do loop runs once even for zero,
  // which gives "0".
  void addNumber(unsigned long long value, int minDigits = 1, int base = 10) {
    char digits[32];
    int count = 0;
    do {
      const int digit = int(value % unsigned(base));
      digits[count++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
      value /= unsigned(base);
    } while (value != 0 && count < int(sizeof(digits)));
    while (count < minDigits && count < int(sizeof(digits))) digits[count++] = '0';
    while (count > 0 && length < sizeof(text)) text[length++] = digits[--count];
  }
  // ISO 8601 UTC with milliseconds, from the days-from-civil inverse.
  void addTime(const timespec& now) {
    const long long seconds = now.tv_sec < 0 ? 0 : now.tv_sec;
    const long long days = seconds / 86400;
    const long long secondOfDay = seconds % 86400;
    // Shifts the count to start at 1 March of year 0, so that a leap day ends its year. For day 0,
    // z is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10, which gives 1
    // January 1970.
    const long long z = days + 719468;
    const long long era = z / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0; (153 * mp + 2) / 5 is the number of days before month mp,
    // 306 for January (mp 10).
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, hence the added one: 369 +
    // 1600 + 1 = 1970.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    addNumber(static_cast<unsigned long long>(year), 4);
    add("-");
    addNumber(static_cast<unsigned long long>(month), 2);
    add("-");
    addNumber(static_cast<unsigned long long>(day), 2);
    add("T");
    addNumber(static_cast<unsigned long long>(secondOfDay / 3600), 2);
    add(":");
    addNumber(static_cast<unsigned long long>(secondOfDay / 60 % 60), 2);
    add(":");
    addNumber(static_cast<unsigned long long>(secondOfDay % 60), 2);
    add(".");
    addNumber(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
    add("Z");
  }
};

// write() may take only part of the data, so the rest is offered again. Errors other than an
// interruption end the attempt quietly, as the handler has nowhere to report them.
void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= size_t(written);
  }
}

void writeReport(int signal, const siginfo_t* info) {
  // The handler can return to the interrupted code, which must find its errno unchanged.
  const int savedErrno = errno;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);

  Line header;
  header.add("Fatal signal ");
  header.addNumber(static_cast<unsigned long long>(signal));
  header.add(" (");
  header.add(signalName(signal));
  header.add(") at ");
  header.addTime(now);
  header.add("\n");

  Line details;
  details.add("Process ");
  details.addNumber(static_cast<unsigned long long>(getpid()));
  details.add("\n");
  // si_addr holds an address only when the kernel raised the fault; for a signal sent by a process
  // those bytes mean something else.
  if (info && info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS)) {
    details.add("Fault address 0x");
    details.addNumber(reinterpret_cast<uintptr_t>(info->si_addr), 1, 16);
    details.add("\n");
  }
  details.add("Backtrace:\n");

  writeAll(STDERR_FILENO, header.text, header.length);
  const int fd = fatalFd.load();
  // Without an open report file only the header line goes out, to standard error.
  if (fd >= 0) {
    writeAll(fd, header.text, header.length);
    writeAll(fd, details.text, details.length);
    void* frames[maxFrames];
    const int frameCount = backtrace(frames, maxFrames);
    // Writes straight to the descriptor; backtrace_symbols() would allocate its result.
    backtrace_symbols_fd(frames, frameCount, fd);
    writeAll(fd, "\n", 1);
    writeAll(STDERR_FILENO, reportPathLine, reportPathLineLength.load());
  }
  errno = savedErrno;
}

int handledSignalIndex(int signal) {
  for (int i = 0; i < handledSignalCount; ++i)
    if (handledSignals[i] == signal) return i;
  return -1;
}

void fatalSignalHandler(int signal, siginfo_t* info, void*) {
  // One report per process: a second fault (in another thread, or in here)
  // goes straight on to the previous handler.
  if (handlingFatalSignal.exchange(1) == 0) writeReport(signal, info);

  const int index = handledSignalIndex(signal);
  struct sigaction next {};
  if (index >= 0) next = previousActions[index];
  // An ignored signal would be lost when sent again and the program would run on, so the default
  // action takes its place.
  if (index < 0 || next.sa_handler == SIG_IGN) {
    next = {};
    next.sa_handler = SIG_DFL;
    sigemptyset(&next.sa_mask);
  }
  sigaction(signal, &next, nullptr);

  // A fault raised by the kernel comes back when the instruction runs again
  // on return; one sent by a process (raise, abort, kill) must be sent again.
  // It stays blocked until this handler returns.
  const bool kernelFault = info && info->si_code > 0 && signal != SIGABRT;
  if (!kernelFault) raise(signal);
}

// ---- End of the signal handler. --------------------------------------------

void installHandlersLocked(State& s) {
  // A second installation would save fatalSignalHandler as its own previous action, and a signal
  // would then come back to it without end.
  if (s.handlersInstalled) return;

  // Load the unwinder now: the first backtrace() call may allocate.
  void* frames[4];
  backtrace(frames, 4);

  // Reports of stack overflows need a stack of their own. A sanitizer may
  // have set one up already.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
  }

  for (int i = 0; i < handledSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = fatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(handledSignals[i], &action, &previousActions[i]);
  }
  s.handlersInstalled = true;
}

void resetLocked(State& s) {
  // The handlers come off first, so that no new signal starts one while the descriptor and path
  // line are being cleared. The alternate stack stays registered, and a later configure() on that
  // thread keeps it.
  if (s.handlersInstalled) {
    for (int i = 0; i < handledSignalCount; ++i) sigaction(handledSignals[i], &previousActions[i], nullptr);
    s.handlersInstalled = false;
  }
  const int fd = fatalFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  reportPathLineLength = 0;
  handlingFatalSignal = 0;
  s.folder.clear();
}

}  // namespace

void CrashReporter::configure(const QString& folder) {
  State& s = state();
  // Carried out of the locked block so that logging runs with the mutex free; it is not recursive,
  // and a call back into this class would deadlock.
  QString failure;
  {
    std::lock_guard lock(s.mutex);
    resetLocked(s);

    const QString path = QDir::cleanPath(folder);
    // Must be asked before mkpath(), after which the folder exists either way. The permissions of
    // a folder that was already there are left alone.
    const bool existed = QFileInfo(path).isDir();
    if (path.isEmpty() || !QDir().mkpath(path)) {
      failure = QStringLiteral("Can't create the crash reports folder %1.").arg(folder);
    } else {
      if (!existed) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      // Set before the fatal file is opened: if that fails, non-fatal errors are still recorded
      // and the handlers are still installed.
      s.folder = path;

      const QByteArray fatalPath = QFile::encodeName(path + QLatin1Char('/') + fatalFileName);
      const int fd = ::open(fatalPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) {
        failure = QStringLiteral("Can't open the fatal error report %1: %2")
                      .arg(QFile::decodeName(fatalPath), QString::fromLocal8Bit(std::strerror(errno)));
      } else {
        const QByteArray line = "Crash report written to " + fatalPath + '\n';
        const size_t length = std::min(size_t(line.size()), sizeof(reportPathLine));
        std::memcpy(reportPathLine, line.constData(), length);
        // The length follows the bytes and the descriptor comes last, since the handler uses the
        // path line only once fatalFd is valid.
        reportPathLineLength = length;
        fatalFd = fd;
      }
      installHandlersLocked(s);
    }
  }
  if (!failure.isEmpty()) Log::error(failure);
}

void CrashReporter::recordError(const QString& domain, qint64 code, const QString& message) {
  Log::error(QStringLiteral("Recorded non-fatal error (domain \"%1\", code %2): %3").arg(domain).arg(code).arg(message));

  const QJsonObject record{
      {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
      {QStringLiteral("domain"), domain},
      {QStringLiteral("code"), code},
      {QStringLiteral("message"), message},
  };
  // Compact JSON escapes line breaks inside strings, so a record stays on one line.
  const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';

  State& s = state();
  QString failure;
  {
    // Held from the size check to the append, so that two threads can't both rotate the file.
    std::lock_guard lock(s.mutex);
    if (s.folder.isEmpty()) return;
    const QString path = s.folder + QLatin1Char('/') + nonFatalFileName;
    const qint64 size = QFileInfo(path).size();
    // With a limit of 1048576, a file of 1048500 bytes takes a 76-byte line but is rotated for a
    // 77-byte one. An empty or absent file is not rotated, so an oversized record is still
    // written.
    if (size > 0 && size + line.size() > rotationSize) {
      const QString older = path + QStringLiteral(".1");
      // QFile::rename() does not replace an existing file. If the rename fails, the record still
      // goes into the current file.
      QFile::remove(older);
      if (!QFile::rename(path, older)) failure = QStringLiteral("Can't rotate the non-fatal error file %1.").arg(path);
    }
    // Unbuffered append: each record reaches the file in one write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        file.write(line) != line.size()) {
      failure = QStringLiteral("Can't record a non-fatal error in %1. %2").arg(path, errorSuffix(file.errorString()));
    }
  }
  if (!failure.isEmpty()) Log::error(failure);
}

QString CrashReporter::folder() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.folder;
}

QString CrashReporter::fatalReportPath() {
  // folder() takes the mutex itself, so this must not be called with it held.
  const QString base = folder();
  return base.isEmpty() ? QString() : base + QLatin1Char('/') + fatalFileName;
}

QString CrashReporter::nonFatalReportPath() {
  const QString base = folder();
  return base.isEmpty() ? QString() : base + QLatin1Char('/') + nonFatalFileName;
}

void CrashReporter::reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  resetLocked(s);
}

}  // namespace kelvo
