#pragma once

#include <QString>
#include <QtGlobal>

namespace kelvo {

// The crash-reporting client. Everything stays on this machine, in one
// folder (the program passes its internal folder):
//
//   fatal_errors.log          one report per fatal signal, appended:
//                             "Fatal signal <n> (<name>) at <ISO time>", the
//                             process id, the fault address when the kernel
//                             gave one, and a backtrace
//   non_fatal_errors.jsonl    one JSON object per recorded error and line:
//                             {"time","domain","code","message"}
//   non_fatal_errors.jsonl.1  the previous non-fatal file, once the current
//                             one would grow past rotationSize
//
// The fatal handlers cover SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. After
// writing its report a handler puts back whatever handler was installed
// before configure() (the default one, or a sanitizer's) and lets the signal
// happen again, so the process still ends by that signal, or a sanitizer
// still prints its own report.
//
// All members are safe to call from any thread.
class CrashReporter {
 public:
  static constexpr qint64 rotationSize = 1024 * 1024;

  // Call first at launch. Creates the folder (0700 when it is new), opens the
  // fatal report file and installs the signal handlers. Calling it again
  // moves the reporter to the new folder.
  static void configure(const QString& folder);

  // Logs the error and appends it to the non-fatal file; before configure()
  // (or when configure() failed) only the log line is written.
  static void recordError(const QString& domain, qint64 code, const QString& message);

  // The configured folder; empty before configure() and after reset().
  static QString folder();
  static QString fatalReportPath();
  static QString nonFatalReportPath();

  // Puts back the handlers that were there before configure(), closes the
  // files and forgets the folder. For tests.
  static void reset();
};

}  // namespace kelvo
