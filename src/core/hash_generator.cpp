#include "core/hash_generator.h"

#include "platform/logging/log.h"

#include <QCryptographicHash>
#include <QFile>

namespace kelvo {

namespace {

QString localPath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.path();
}

}  // namespace

std::optional<QByteArray> HashGenerator::md5ForFile(const QUrl& fileURL) {
  QFile file(localPath(fileURL));
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  QCryptographicHash digest(QCryptographicHash::Md5);
  for (;;) {
    // A fresh buffer per pass, released at the end of it, so memory stays
    // flat whatever the file size.
    const QByteArray chunk = file.read(chunkSize);
    if (chunk.isEmpty()) {
      if (file.error() != QFileDevice::NoError) {
        Log::error(QStringLiteral("Error reading file for md5 hash: %1. Error = %2")
                       .arg(fileURL.toString(), file.errorString()));
        file.close();
        return std::nullopt;
      }
      break;
    }
    digest.addData(chunk);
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
