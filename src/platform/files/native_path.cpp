#include "platform/files/native_path.h"

#include <QFile>
#include <QStringDecoder>

namespace kelvo::NativePath {

QUrl fileURL(const QByteArray& path) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(path);
  if (!decoder.hasError()) return QUrl::fromLocalFile(text);
  // Only the bytes that are no character stay percent-encoded in the URL.
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray fromURL(const QUrl& fileURL) {
  if (!fileURL.isLocalFile()) return {};
  const QByteArray encoded = fileURL.path(QUrl::FullyEncoded).toLatin1();
  const QByteArray path = QByteArray::fromPercentEncoding(encoded);
  // A URL with a host (file://server/...) names what toLocalFile names.
  if (!fileURL.host().isEmpty()) return QFile::encodeName(fileURL.toLocalFile());
  return path;
}

}  // namespace kelvo::NativePath
