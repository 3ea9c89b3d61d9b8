/*
 * Sends each message to stderr, to the systemd journal where built in, and to an optional sink.
 * The level functions all pass through Log::write(), which formats the line and chooses the
 * outlets. The sink is the one piece of changeable shared state and is guarded by a mutex.
 */
#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef KELVO_HAVE_JOURNAL
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

namespace kelvo {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold sinkMutex() while using the reference. Being a local static, the sink exists on first use,
// even when something logs during static initialisation.
Log::Sink& sink() {
  static Log::Sink value;
  return value;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about a level left out.
  return "default";
}

// Debug traces are kept out of stderr unless asked for; the journal gets all.
bool stderrWants(LogLevel level) {
  // Read once, at the first message. Only presence counts, so KELVO_DEBUG=0 also turns debug lines
  // on.
  static const bool verbose = qEnvironmentVariableIsSet("KELVO_DEBUG");
  return verbose || level != LogLevel::debug;
}

#ifdef KELVO_HAVE_JOURNAL
int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
  }
  return LOG_NOTICE;
}
#endif

}  // namespace

// The application id is organisation domain + application name, as main()
// sets them; a process without them (tools, tests) logs as "Main app".
QString Log::subsystem() {
  const QString domain = QCoreApplication::organizationDomain();
  const QString name = QCoreApplication::applicationName();
  if (domain.isEmpty() || name.isEmpty()) return QStringLiteral("Main app");
  return domain + QLatin1Char('.') + name;
}

void Log::write(LogLevel level, const QString& message) {
  const QByteArray text = message.toUtf8();
  if (stderrWants(level)) {
    const QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    // The message is passed as an argument, not as the format, so percent signs in it are printed
    // as they are.
    std::fprintf(stderr, "%s [%s] %s: %s\n", time.constData(), levelName(level), "Kelvo app", text.constData());
  }
#ifdef KELVO_HAVE_JOURNAL
  const QByteArray subsystemField = "SUBSYSTEM_ID=" + subsystem().toUtf8();
  // The closing nullptr is required: it marks the end of the variable list of fields.
  sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", journalPriority(level),
                  subsystemField.constData(), "CATEGORY=Kelvo app", "SYSLOG_IDENTIFIER=kelvo", nullptr);
#endif
  Sink current;
  {
    std::lock_guard lock(sinkMutex());
    // A copy is called after the lock is released, so a sink may itself log or call setSink()
    // without deadlock. A sink replaced at that moment may still get this line.
    current = sink();
  }
  if (current) current(level, message);
}

void Log::debug(const QString& message) { write(LogLevel::debug, message); }
void Log::info(const QString& message) { write(LogLevel::info, message); }
void Log::notice(const QString& message) { write(LogLevel::notice, message); }
void Log::error(const QString& message) { write(LogLevel::error, message); }
void Log::fault(const QString& message) { write(LogLevel::fault, message); }

void Log::setSink(Sink newSink) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(newSink);
}

QString Log::masked(const QString& secret) {
  // Equal secrets give equal prefixes, so log lines can be matched. Eight hex digits are four
  // bytes of the digest; the length counts UTF-16 units, not bytes.
  const QByteArray digest = QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("<masked length=%1 sha256=%2>").arg(secret.size()).arg(QString::fromLatin1(digest.left(8)));
}

QString errorSuffix(const QString& description) {
  return QStringLiteral("Error: \"%1\"").arg(description);
}

void fatalError(const QString& message) {
  Log::fault(QStringLiteral("Fatal error: %1").arg(message));
  // abort() runs no destructors or exit handlers, so output has to be pushed out before it.
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelvo
