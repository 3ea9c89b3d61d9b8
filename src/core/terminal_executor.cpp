#include "core/terminal_executor.h"

#include "platform/logging/log.h"

#include <QProcess>
#include <QStringDecoder>

namespace kelvo {

std::optional<QString> TerminalExecutor::execute(const QString& program, const QStringList& arguments) const {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) {
    Log::error(QStringLiteral("Can't run %1. %2").arg(program, errorSuffix(process.errorString())));
    return std::nullopt;
  }

  // Drain the pipe as the program writes, so that it never blocks on a full
  // pipe, until it has exited and everything it wrote has been read.
  QByteArray output;
  while (process.waitForReadyRead(-1)) output += process.readAllStandardOutput();
  // Exited, or closed its standard output: wait for the exit, take the rest.
  process.waitForFinished(-1);
  output += process.readAllStandardOutput();

  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(output);
  if (decoder.hasError()) return QString();
  return text;
}

std::optional<QString> TerminalExecutor::execute(const QString& commandLine) const {
  QStringList pieces = commandLine.split(QLatin1Char(' '));
  const QString program = pieces.takeFirst();
  return execute(program, pieces);
}

}  // namespace kelvo
