#include "core/http_error.h"

#include "core/pretty_printed_json_string.h"

#include <QJsonDocument>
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
  return {};
}

std::optional<HTTPMethod> httpMethodFromRawValue(const QString& text) {
  for (const MethodName& name : methodNames) {
    if (text == QLatin1String(name.text)) return name.method;
  }
  return std::nullopt;
}

QString HTTPError::errorDescription() const {
  switch (kind) {
    case Kind::invalidResponse: return QStringLiteral("Invalid response");
    case Kind::cancelledTask: return QStringLiteral("Request is cancelled");
    case Kind::badResponse: break;
  }
  const QString fallback = QStringLiteral("Bad response");
  if (!data) return fallback;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return fallback;
  const QJsonValue error = document.object().value(QStringLiteral("error"));
  if (error.isString()) return error.toString();
  return prettyPrintedJSONString(*data).value_or(fallback);
}

}  // namespace kelvo
