#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kelvo {

// The bodies of the account service's web API. Keys are snake_case; every
// key listed for a reply is required and must have exactly its JSON type
// (integers must be whole numbers); keys beyond those are ignored. A reply
// that breaks a rule fails to decode with a description of the first fault.
template <class T>
using Decoded = std::variant<T, QString>;

// Parses `data` as JSON and decodes it as T (T::decode of the top-level
// value).
template <class T>
Decoded<T> decodeJSON(const QByteArray& data);

struct StartUploadRequest {
  QString contentType;
  qint64 fileSize = 0;
  QString key;
  QJsonObject encode() const;
};

struct StartUploadResponse {
  QString key;
  QString signedPut;
  static Decoded<StartUploadResponse> decode(const QJsonValue& json);
};

struct CompleteUploadRequest {
  QString key;
  QJsonObject encode() const;
};

struct DeleteUploadRequest {
  QString key;
  QJsonObject encode() const;
};

// Any well-formed JSON document, an empty object included.
struct CompleteUploadResponse {
  static Decoded<CompleteUploadResponse> decode(const QJsonValue&) { return CompleteUploadResponse{}; }
};

struct DeleteUploadResponse {
  static Decoded<DeleteUploadResponse> decode(const QJsonValue&) { return DeleteUploadResponse{}; }
};

struct ProfileResponse {
  QString email;
  bool isActive = false;
  bool isEmailConfirmed = false;
  bool isPellan = false;
  static Decoded<ProfileResponse> decode(const QJsonValue& json);
};

struct ViewCount {
  QString id;
  qint64 count = 0;
  static Decoded<ViewCount> decode(const QJsonValue& json);
};

struct ViewsResponse {
  QList<ViewCount> views;
  static Decoded<ViewsResponse> decode(const QJsonValue& json);
};

// The service's error body: its messages, in order.
struct ModelErrorResponse {
  QStringList errors;
  static Decoded<ModelErrorResponse> decode(const QJsonValue& json);
};

namespace json_decoding {
// The parsed document as a value, or the parser's description.
std::variant<QJsonValue, QString> parse(const QByteArray& data);
}  // namespace json_decoding

template <class T>
Decoded<T> decodeJSON(const QByteArray& data) {
  std::variant<QJsonValue, QString> parsed = json_decoding::parse(data);
  if (auto* failure = std::get_if<QString>(&parsed)) return *failure;
  return T::decode(std::get<QJsonValue>(parsed));
}

}  // namespace kelvo
