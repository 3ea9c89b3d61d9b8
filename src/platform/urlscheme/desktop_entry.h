#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

// Helpers for freedesktop desktop entries (autostart and application entries).
namespace desktop_entry {

// One argument of an Exec line, quoted as the Desktop Entry rules ask:
// arguments with reserved characters are put in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash.
QString quoteExecArgument(const QString& argument);

// Escapes a string value for a desktop file (backslash, newline, tab, ...).
// Exec lines need this on top of quoteExecArgument.
QString escapeValue(const QString& value);

// An Exec line for the program followed by its arguments (fields such as
// %u are passed through unquoted).
QString execLine(const QString& program, const QStringList& arguments);

// Writes the file atomically unless it already holds exactly these bytes.
// Returns false and fills `error` on failure; `changed` tells whether it wrote.
bool writeIfChanged(const QString& path, const QByteArray& contents, QString* error, bool* changed = nullptr);

// The value of `key` in the [Desktop Entry] group, unescaped; nothing when
// the file or key is missing.
std::optional<QString> readValue(const QString& path, const QString& key);

// The absolute path of the running program.
QString currentExecutablePath();

}  // namespace desktop_entry
}  // namespace kelvo
