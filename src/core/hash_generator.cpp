#include "core/hash_generator.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QCryptographicHash>
#include <QFile>

namespace kelvo {

namespace {

// The path's own bytes: a name that is not UTF-8 does not survive a QString.
QByteArray nativePath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? NativePath::fromURL(fileURL) : QFile::encodeName(fileURL.path());
}

thread_local HashGenerator::StopScope* innermostStopScope = nullptr;

}  // namespace

HashGenerator::StopScope::StopScope(std::function<bool()> stopped)
    : stopped_(std::move(stopped)), outer_(innermostStopScope) {
  innermostStopScope = this;
}

HashGenerator::StopScope::~StopScope() { innermostStopScope = outer_; }

bool HashGenerator::StopScope::stopRequested() {
  if (DispatchQueue::currentIsCancelled()) return true;
  return innermostStopScope && innermostStopScope->stopped_ && innermostStopScope->stopped_();
}

std::optional<QByteArray> HashGenerator::md5ForFile(const QUrl& fileURL) {
  // Only a regular file: a FIFO would block the read, a device never end.
  QFile file;
  if (const auto reason = RegularFile::openForReading(nativePath(fileURL), file)) {
    Log::error(QStringLiteral("Can't read %1 for its md5 hash: %2").arg(fileURL.toString(), *reason));
    return std::nullopt;
  }
  QCryptographicHash digest(QCryptographicHash::Md5);
  // One buffer for every pass: memory stays flat whatever the file size,
  // and a file of gigabytes costs no allocation per chunk (each a fresh
  // mapping where large blocks are mapped one by one).
  QByteArray chunk(chunkSize, Qt::Uninitialized);
  for (;;) {
    if (StopScope::stopRequested()) {
      Log::debug(QStringLiteral("The md5 hash of %1 is given up: its work ends").arg(fileURL.toString()));
      return std::nullopt;
    }
    const qint64 count = file.read(chunk.data(), chunk.size());
    if (count <= 0) {
      if (count < 0 || file.error() != QFileDevice::NoError) {
        Log::error(QStringLiteral("Error reading file for md5 hash: %1. Error = %2")
                       .arg(fileURL.toString(), file.errorString()));
        file.close();
        return std::nullopt;
      }
      break;
    }
    digest.addData(QByteArrayView(chunk.constData(), count));
  }
  file.close();
  return digest.result();
}

QStringList HashGenerator::hexString(const QByteArray& bytes) {
  QStringList parts;
  parts.reserve(bytes.size());
  for (const char byte : bytes) {
    parts.append(QString::asprintf("%02hhx", static_cast<unsigned char>(byte)));
  }
  return parts;
}

QString HashGenerator::md5(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString HashGenerator::md5(const QString& text) { return md5(text.toUtf8()); }

}  // namespace kelvo
