#pragma once

#include "core/localized_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kelvo {

// The verbs of HTTP requests; the raw value is the verb sent on the wire.
enum class HTTPMethod { options, get, head, post, put, patch, delete_, trace, connect };

QString rawValue(HTTPMethod method);
// The method whose raw value is exactly `text` (case-sensitive); none for
// any other text.
std::optional<HTTPMethod> httpMethodFromRawValue(const QString& text);

// One answered HTTP exchange: its status and its body as delivered (absent
// or empty stays so).
struct HTTPResponse {
  int statusCode = 0;
  std::optional<QByteArray> data;
};

// The outcome of an HTTP exchange that is not a success.
struct HTTPError final : LocalizedError {
  enum class Kind { badResponse, cancelledTask, invalidResponse };

  static HTTPError badResponse(int statusCode, std::optional<QByteArray> data) {
    return HTTPError(Kind::badResponse, statusCode, std::move(data));
  }
  static HTTPError cancelledTask() { return HTTPError(Kind::cancelledTask); }
  static HTTPError invalidResponse() { return HTTPError(Kind::invalidResponse); }

  // badResponse: the body's "error" text, else the body as pretty-printed
  // JSON, else "Bad response". Never the status code.
  QString errorDescription() const { return description_; }
  QString localizedDescription() const override { return errorDescription(); }

  Kind kind;
  int statusCode = 0;
  std::optional<QByteArray> data;
  // badResponse: the server's own texts in its body (its "errors" list, or
  // its "error" text), for what the user reads.
  QStringList serverMessages;

 private:
  // The body is read once, here: where the error is made, off the main
  // thread.
  explicit HTTPError(Kind errorKind, int status = 0, std::optional<QByteArray> body = std::nullopt);

  QString description_;
};

// A transfer that failed before any reply arrived (time-out, no connection,
// refused...), passed on as the network layer reported it.
struct TransportError final : LocalizedError {
  TransportError(int networkErrorCode, QString text) : code(networkErrorCode), message(std::move(text)) {}
  QString localizedDescription() const override { return message; }

  // The QNetworkReply::NetworkError value.
  int code;
  QString message;
};

// A value or the error that took its place; exactly one of the two is set.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(ErrorRef error) : value_(std::move(error)) {}

  bool isSuccess() const { return std::holds_alternative<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  const ErrorRef& error() const { return std::get<ErrorRef>(value_); }

 private:
  std::variant<T, ErrorRef> value_;
};

}  // namespace kelvo
