#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kelvo {

// MD5 digests (RFC 1321) of files, bytes and text. Stateless; callable from
// any thread.
class HashGenerator {
 public:
  // Files are read in chunks of this size.
  static constexpr qint64 chunkSize = 1024 * 1024;

  // The 16-byte digest of the file's contents; none when the file cannot be
  // opened (silently) or a read fails (logged at error level).
  static std::optional<QByteArray> md5ForFile(const QUrl& fileURL);

  // One text per byte, each exactly two lower-case hex digits. Join with no
  // separator for the usual digest text.
  static QStringList hexString(const QByteArray& bytes);

  // The digest of `bytes` as 32 lower-case hex characters.
  static QString md5(const QByteArray& bytes);
  // The same over the text's UTF-8 bytes.
  static QString md5(const QString& text);
};

}  // namespace kelvo
