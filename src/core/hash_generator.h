#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace kelvo {

// MD5 digests (RFC 1321) of files, bytes and text. Stateless; callable from
// any thread.
class HashGenerator {
 public:
  // Files are read in chunks of this size.
  static constexpr qint64 chunkSize = 1024 * 1024;

  // The 16-byte digest of the file's contents; none when the file cannot be
  // opened (silently) or a read fails (logged at error level), or when a
  // StopScope of the calling thread asks to stop, or the dispatch queue it
  // runs on was cancelled.
  static std::optional<QByteArray> md5ForFile(const QUrl& fileURL);

  // While one lives on a thread, the file digests made there give up, with
  // none, as soon as `stopped` says so (asked between chunks): the work of
  // a service that ends. Scopes nest; the innermost is asked. A cancelled
  // queue's thread is stopped whatever its scopes say.
  class StopScope {
   public:
    explicit StopScope(std::function<bool()> stopped);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
    static bool stopRequested();

   private:
    std::function<bool()> stopped_;
    StopScope* outer_;
  };

  // One text per byte, each exactly two lower-case hex digits. Join with no
  // separator for the usual digest text.
  static QStringList hexString(const QByteArray& bytes);

  // The digest of `bytes` as 32 lower-case hex characters.
  static QString md5(const QByteArray& bytes);
  // The same over the text's UTF-8 bytes.
  static QString md5(const QString& text);
};

}  // namespace kelvo
