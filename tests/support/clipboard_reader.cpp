/*
 * Reads and sets the clipboard from a second process, so that tests see what another X client
 * would see. The parent starts this same test executable with a filter for one test and passes the
 * request in an environment variable. The two tests at the end are the child's half and skip
 * themselves when their variable is not set. The reader answers with one marked line of JSON on
 * standard output, and the writer with its test result. The parent runs an event loop while it
 * waits, for at most 30 seconds, and a lock file keeps test processes from disturbing each other's
 * clipboard.
 */
#include "support/clipboard_reader.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace kelvo::test {
namespace {

const char* const readerVariable = "KELVO_CLIPBOARD_READER_FORMATS";
const char* const writerVariable = "KELVO_CLIPBOARD_WRITER_TEXT";
// Tells the result from the lines googletest prints to the same output.
const QByteArray resultMarker = "KELVO-CLIPBOARD-CONTENTS:";

}  // namespace

std::optional<ClipboardContents> readClipboardFromAnotherProcess(const QStringList& formats) {
  QProcess reader;
  // Starts from the parent's environment, so that the child connects to the same display.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A list that is never empty, so that "set" is told from "not set".
  environment.insert(QString::fromLatin1(readerVariable), QStringLiteral("|") + formats.join(QLatin1Char('|')));
  reader.setProcessEnvironment(environment);
  // Only standard output is captured for parsing; the child's errors appear among the parent's
  // own.
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  reader.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ClipboardReaderProcess.PrintsTheClipboard")});

  // This process owns the clipboard: its loop has to answer the reader.
  QEventLoop loop;
  QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  // A start that failed before the signals were connected would no longer end the loop, which
  // would then wait out the full 30 seconds.
  if (reader.state() != QProcess::NotRunning) loop.exec();
  if (reader.state() != QProcess::NotRunning) {
    reader.kill();
    reader.waitForFinished();
    ADD_FAILURE() << "The clipboard reader did not finish";
    return std::nullopt;
  }

  for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
    if (!line.startsWith(resultMarker)) continue;
    const QJsonObject object = QJsonDocument::fromJson(line.mid(resultMarker.size())).object();
    ClipboardContents contents;
    for (const QJsonValue& format : object.value(QStringLiteral("formats")).toArray()) {
      contents.formats << format.toString();
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // The data crosses as base64, since JSON strings cannot carry arbitrary bytes.
    for (auto it = data.begin(); it != data.end(); ++it) {
      contents.data.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return contents;
  }
  ADD_FAILURE() << "The clipboard reader printed no contents";
  return std::nullopt;
}

bool writeClipboardFromAnotherProcess(const QString& text) {
  QProcess writer;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(writerVariable), text);
  writer.setProcessEnvironment(environment);
  writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  writer.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ClipboardWriterProcess.TakesTheClipboard")});
  QEventLoop loop;
  QObject::connect(&writer, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&writer, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  if (writer.state() != QProcess::NotRunning) loop.exec();
  if (writer.state() != QProcess::NotRunning) {
    writer.kill();
    writer.waitForFinished();
    return false;
  }
  // The exit code is also 0 when the test was skipped, so the summary must say that one test
  // really passed.
  return writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0 &&
         writer.readAllStandardOutput().contains("[  PASSED  ] 1 test");
}

ClipboardTestLock::ClipboardTestLock()
    : lock_(std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("kelvo-test-clipboard.lock")))) {
  // With 0 a lock never counts as stale through its age, so a long test keeps it.
  lock_->setStaleLockTime(0);
  // A timeout marks the test as failed but does not stop it.
  if (!lock_->tryLock(60000)) ADD_FAILURE() << "The clipboard lock was not free within a minute";
  // Catch up with what others did to the clipboard meanwhile: X11 refuses a
  // new owner whose last seen server time is older than the last change.
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
}

ClipboardTestLock::~ClipboardTestLock() { lock_->unlock(); }

// The reader mode of a gui test executable; does nothing in a normal run.
TEST(ClipboardReaderProcess, PrintsTheClipboard) {
  if (!qEnvironmentVariableIsSet(readerVariable)) GTEST_SKIP() << "only run as the clipboard reader";
  // The leading bar leaves an empty part that is dropped: "|a|b" gives a and b, and "|" alone
  // gives an empty list, which then means every offered format.
  QStringList wanted = qEnvironmentVariable(readerVariable).split(QLatin1Char('|'), Qt::SkipEmptyParts);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(mime, nullptr);
  const QStringList formats = mime->formats();
  if (wanted.isEmpty()) wanted = formats;
  QJsonObject data;
  for (const QString& format : wanted) {
    // A wanted format that is not offered is left out of the data, while the list of formats still
    // names all that are offered.
    if (formats.contains(format)) data.insert(format, QString::fromLatin1(mime->data(format).toBase64()));
  }
  const QJsonObject result{{QStringLiteral("formats"), QJsonArray::fromStringList(formats)},
                           {QStringLiteral("data"), data}};
  // Compact JSON has no line breaks, so the whole answer fits on the one line the parent looks
  // for.
  const QByteArray line = resultMarker + QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
}

// The writer mode of a gui test executable; does nothing in a normal run.
TEST(ClipboardWriterProcess, TakesTheClipboard) {
  if (!qEnvironmentVariableIsSet(writerVariable)) GTEST_SKIP() << "only run as the clipboard writer";
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(qEnvironmentVariable(writerVariable));
  // Owned for real only when the server agrees.
  ASSERT_EQ(clipboard->text(), qEnvironmentVariable(writerVariable));
}

}  // namespace kelvo::test
