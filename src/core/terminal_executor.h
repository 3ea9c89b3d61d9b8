#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

// Runs another program and returns what it printed on standard output.
//
// No shell is involved: the program gets its arguments as a list, so blanks,
// quotes, "$", ";" and the like reach it unchanged. Its standard error goes to
// ours, its standard input is empty. Output is read while the program runs,
// so any amount of it is fine. The call blocks its caller until the program
// has exited; keep it off the main thread unless the program is quick.
class TerminalExecutor {
 public:
  // The program's standard output decoded as UTF-8 (the empty text when it
  // is not valid UTF-8), whatever its exit status; none when the program
  // cannot be started.
  std::optional<QString> execute(const QString& program, const QStringList& arguments) const;

  // The one-line form: the line is split at every blank (two blanks in a
  // row give an empty argument); the first piece is the program, the others
  // its arguments. No piece can hold a blank.
  std::optional<QString> execute(const QString& commandLine) const;
};

}  // namespace kelvo
