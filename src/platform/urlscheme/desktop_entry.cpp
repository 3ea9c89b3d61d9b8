/*
 * Builds, writes and reads the text of desktop entry files. An Exec line goes through two layers:
 * each argument is quoted for the command line, then the joined line is escaped as a string value.
 * Reading a value undoes only the second layer, so an Exec value read back still has its quotes.
 * Files are rewritten only when their bytes differ.
 */
#include "platform/urlscheme/desktop_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kelvo::desktop_entry {

QString quoteExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument becomes "", since without quotes it would vanish from the line.
  bool needsQuotes = argument.isEmpty();
  for (const QChar c : argument) {
    if (reserved.contains(c)) {
      needsQuotes = true;
      break;
    }
  }
  if (!needsQuotes) return argument;
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    // Inside the quotes only these four need a backslash: a b$c becomes "a b\$c".
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  quoted += QLatin1Char('"');
  return quoted;
}

QString escapeValue(const QString& value) {
  QString escaped;
  escaped.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '\\': escaped += QStringLiteral("\\\\"); break;
      case '\n': escaped += QStringLiteral("\\n"); break;
      case '\t': escaped += QStringLiteral("\\t"); break;
      case '\r': escaped += QStringLiteral("\\r"); break;
      default: escaped += c;
    }
  }
  return escaped;
}

static QString unescapeValue(const QString& value) {
  QString result;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. Before an unknown character
    // the backslash is dropped, which also turns a doubled one into a single one.
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      switch (next.unicode()) {
        case 'n': result += QLatin1Char('\n'); break;
        case 't': result += QLatin1Char('\t'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case 's': result += QLatin1Char(' '); break;
        default: result += next;
      }
    } else {
      result += value[i];
    }
  }
  return result;
}

QString execLine(const QString& program, const QStringList& arguments) {
  QStringList parts{quoteExecArgument(program)};
  for (const QString& argument : arguments) {
    // Two characters starting with a percent sign count as a field code. In other arguments the
    // sign is doubled to stay literal: 50% becomes 50%%.
    const bool fieldCode = argument.size() == 2 && argument[0] == QLatin1Char('%');
    parts << (fieldCode ? argument : quoteExecArgument(argument).replace(QLatin1Char('%'), QStringLiteral("%%")));
  }
  // Escaping comes last because a reader undoes it first: the quoted "a\$b" is stored as "a\\$b".
  return escapeValue(parts.join(QLatin1Char(' ')));
}

bool writeIfChanged(const QString& path, const QByteArray& contents, QString* error, bool* changed) {
  if (changed) *changed = false;
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents) return true;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    if (error) *error = QStringLiteral("Can't create the folder of %1").arg(path);
    return false;
  }
  QSaveFile file(path);
  // A short write counts as a failure. Without commit() the temporary file is discarded and the
  // old file stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  if (changed) *changed = true;
  return true;
}

std::optional<QString> readValue(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  bool inMainGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inMainGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips lines without an equals sign or with nothing before it.
    if (equals <= 0) continue;
    // The first match wins, and only the first equals sign divides, so a value may contain more.
    // Trimming before unescaping keeps spaces written as \s.
    if (line.left(equals).trimmed() == key) return unescapeValue(line.mid(equals + 1).trimmed());
  }
  return std::nullopt;
}

QString currentExecutablePath() {
  const QString fromProc = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  // The canonical path is empty when the link can't be resolved to an existing file; Qt's own path
  // then serves.
  if (!fromProc.isEmpty()) return fromProc;
  return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

}  // namespace kelvo::desktop_entry
