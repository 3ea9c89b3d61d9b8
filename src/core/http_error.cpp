/*
 * Maps HTTP methods to their wire text and back through one table, and turns a failed exchange
 * into readable text. The error's constructor parses the body once and fills both the description
 * and the server's messages, so later reads cost no parsing.
 */
#include "core/http_error.h"

#include "core/pretty_printed_json_string.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace kelvo {
namespace {

struct MethodName {
  HTTPMethod method;
  const char* text;
};

constexpr std::array<MethodName, 9> methodNames{{
    {HTTPMethod::options, "OPTIONS"},
    {HTTPMethod::get, "GET"},
    {HTTPMethod::head, "HEAD"},
    {HTTPMethod::post, "POST"},
    {HTTPMethod::put, "PUT"},
    {HTTPMethod::patch, "PATCH"},
    {HTTPMethod::delete_, "DELETE"},
    {HTTPMethod::trace, "TRACE"},
    {HTTPMethod::connect, "CONNECT"},
}};

}  // namespace

QString rawValue(HTTPMethod method) {
  for (const MethodName& name : methodNames) {
    if (name.method == method) return QString::fromLatin1(name.text);
  }
  // Reached only by a value outside the table; a new method needs its row there.
  return {};
}

std::optional<HTTPMethod> httpMethodFromRawValue(const QString& text) {
  for (const MethodName& name : methodNames) {
    if (text == QLatin1String(name.text)) return name.method;
  }
  return std::nullopt;
}

HTTPError::HTTPError(Kind errorKind, int status, std::optional<QByteArray> body)
    : kind(errorKind), statusCode(status), data(std::move(body)) {
  switch (kind) {
    case Kind::invalidResponse: description_ = QStringLiteral("Invalid response"); return;
    case Kind::cancelledTask: description_ = QStringLiteral("Request is cancelled"); return;
    case Kind::badResponse: break;
  }
  description_ = QStringLiteral("Bad response");
  // Reads the member, as the parameter has been moved from.
  if (!data) return;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
  // An empty body, malformed JSON or a top-level array keeps "Bad response".
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return;
  const QJsonObject object = document.object();
  // A missing or non-array "errors" gives an empty array here, and entries that are not strings
  // are skipped.
  for (const QJsonValue& message : object.value(QStringLiteral("errors")).toArray()) {
    if (message.isString()) serverMessages << message.toString();
  }
  const QJsonValue error = object.value(QStringLiteral("error"));
  if (error.isString()) {
    description_ = error.toString();
    // The "errors" list wins: with "errors" ["a"] and "error" "b", the description is "b" and the
    // messages stay ["a"].
    if (serverMessages.isEmpty()) serverMessages << description_;
    return;
  }
  description_ = prettyPrintedJSONString(*data).value_or(description_);
}

}  // namespace kelvo
