/*
 * Parses the bytes as JSON and prints the parsed document, so the layout is Qt's and not the
 * input's.
 */
#include "core/pretty_printed_json_string.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelvo {

std::optional<QString> prettyPrintedJSONString(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || (!document.isObject() && !document.isArray())) {
    return std::nullopt;
  }
  QByteArray printed = document.toJson(QJsonDocument::Indented);
  // Indented output ends with a newline; it is dropped so that the text ends at its closing
  // bracket.
  if (printed.endsWith('\n')) {
    printed.chop(1);
  }
  return QString::fromUtf8(printed);
}

}  // namespace kelvo
