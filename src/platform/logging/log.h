#pragma once

#include <QString>

#include <functional>

namespace kelvo {

enum class LogLevel { debug, info, notice, error, fault };

// The program's one logger: subsystem = the application id (fallback
// "Main app"), category "Kelvo app". Lines go to stderr and, where present,
// to the systemd journal. Safe from any thread.
class Log {
 public:
  static void debug(const QString& message);
  static void info(const QString& message);
  // The platform's "default" level.
  static void notice(const QString& message);
  static void error(const QString& message);
  static void fault(const QString& message);
  static void write(LogLevel level, const QString& message);

  // "Main app" when the application has no identifier.
  static QString subsystem();
  static QString category() { return QStringLiteral("Kelvo app"); }

  // Text to log instead of a secret: its length and a short SHA-256 prefix,
  // never the value itself.
  static QString masked(const QString& secret);

  // Tests capture lines here; pass nullptr to stop. Lines still reach stderr.
  using Sink = std::function<void(LogLevel, const QString&)>;
  static void setSink(Sink sink);
};

// "Error: \"<description>\"" as the program's messages append errors.
QString errorSuffix(const QString& description);

// Logs the message at fault level and aborts: a programming error.
[[noreturn]] void fatalError(const QString& message);

}  // namespace kelvo
