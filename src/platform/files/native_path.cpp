#include "platform/files/native_path.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace kelvo::NativePath {

namespace {

// The path as text when every byte of it is UTF-8.
std::optional<QString> asText(const QByteArray& path) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(path);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QUrl fileURL(const QByteArray& path) {
  if (const auto text = asText(path)) return QUrl::fromLocalFile(*text);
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

QString textKey(const QUrl& fileURL) {
  const QByteArray path = fromURL(fileURL);
  if (path.isEmpty()) return {};
  if (auto text = asText(path)) return *text;
  return NativePath::fileURL(path).toString(QUrl::FullyEncoded);
}

QUrl fromTextKey(const QString& key) {
  return key.startsWith(u'/') ? QUrl::fromLocalFile(key) : QUrl(key, QUrl::StrictMode);
}

}  // namespace kelvo::NativePath
