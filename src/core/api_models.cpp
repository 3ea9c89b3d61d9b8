/*
 * Turns JSON bytes into typed replies, and request structs into JSON objects. decodeJSON() first
 * calls parse() and then the type's decode(), which reads its keys through an ObjectReader. The
 * reader keeps the first fault, and from then on its reads return empty, false or zero values, so
 * a decode() can read several keys in a row and check ok() once before it returns. The result is
 * either the filled struct or the text of that fault.
 */
#include "core/api_models.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace kelvo {
namespace {

// The wording carries its article so that it fits into "expected a string but found null".
QString typeName(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
  }
  return QStringLiteral("nothing");
}

// Reads the keys of one object, remembering the first fault.
class ObjectReader {
 public:
  ObjectReader(const QJsonValue& json, const char* model) : model_(QString::fromLatin1(model)) {
    if (!json.isObject()) {
      // object_ stays empty here, but the recorded fault makes required() return before it looks
      // any key up.
      fail(QStringLiteral("Expected %1 as an object but found %2").arg(model_, typeName(json)));
    } else {
      object_ = json.toObject();
    }
  }

  QString string(const char* key) {
    const QJsonValue value = required(key, QJsonValue::String);
    return value.toString();
  }

  bool boolean(const char* key) { return required(key, QJsonValue::Bool).toBool(); }

  qint64 integer(const char* key) {
    const QJsonValue value = required(key, QJsonValue::Double);
    // A failed lookup yields a null value, so this leaves before a 0 could pass for a number that
    // was read.
    if (!fault_.isEmpty() || !value.isDouble()) return 0;
    // JSON numbers arrive as doubles, and 9007199254740992 is 2^53, beyond which a double skips
    // whole numbers. 12.0 is returned as 12, while 3.5 is a fault.
    const double number = value.toDouble();
    // Whole numbers that a 64-bit integer holds exactly.
    if (std::floor(number) != number || std::fabs(number) > 9007199254740992.0) {
      fail(QStringLiteral("%1.%2: expected an integer but found %3").arg(model_, QLatin1String(key)).arg(number));
      return 0;
    }
    return static_cast<qint64>(number);
  }

  QJsonArray array(const char* key) { return required(key, QJsonValue::Array).toArray(); }

  void fail(const QString& fault) {
    // Later faults are dropped, because they may merely follow from the first.
    if (fault_.isEmpty()) fault_ = fault;
  }
  bool ok() const { return fault_.isEmpty(); }
  const QString& fault() const { return fault_; }
  const QString& model() const { return model_; }

 private:
  QJsonValue required(const char* key, QJsonValue::Type type) {
    if (!fault_.isEmpty()) return {};
    const QString name = QString::fromLatin1(key);
    // A missing key and a key holding null are told apart: the second passes this test and fails
    // the type test below as "found null".
    if (!object_.contains(name)) {
      fail(QStringLiteral("%1: the required key \"%2\" is missing").arg(model_, name));
      return {};
    }
    const QJsonValue value = object_.value(name);
    if (value.type() != type) {
      // QJsonValue(type) makes a default value of the wanted type, so that typeName() can word
      // both the expected and the found side.
      fail(QStringLiteral("%1.%2: expected %3 but found %4")
               .arg(model_, name, typeName(QJsonValue(type)), typeName(value)));
      return {};
    }
    return value;
  }

  QString model_;
  QJsonObject object_;
  QString fault_;
};

}  // namespace

std::variant<QJsonValue, QString> json_decoding::parse(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError) {
    return QStringLiteral("The data isn't valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset);
  }
  if (document.isArray()) return QJsonValue(document.array());
  if (document.isObject()) return QJsonValue(document.object());
  // Reached when the parser reports no error but the document holds neither an array nor an
  // object.
  return QStringLiteral("The data isn't valid JSON");
}

QJsonObject StartUploadRequest::encode() const {
  return {{QStringLiteral("content_type"), contentType},
          {QStringLiteral("file_size"), fileSize},
          {QStringLiteral("key"), key}};
}

QJsonObject CompleteUploadRequest::encode() const { return {{QStringLiteral("key"), key}}; }

QJsonObject DeleteUploadRequest::encode() const { return {{QStringLiteral("key"), key}}; }

Decoded<StartUploadResponse> StartUploadResponse::decode(const QJsonValue& json) {
  ObjectReader reader(json, "StartUploadResponse");
  // Braced initialisers are evaluated left to right, so when both keys are missing the fault names
  // "key".
  StartUploadResponse response{reader.string("key"), reader.string("signed_put")};
  if (!reader.ok()) return reader.fault();
  return response;
}

Decoded<ProfileResponse> ProfileResponse::decode(const QJsonValue& json) {
  ObjectReader reader(json, "ProfileResponse");
  ProfileResponse response;
  response.email = reader.string("email");
  response.isActive = reader.boolean("is_active");
  response.isEmailConfirmed = reader.boolean("is_email_confirmed");
  response.isPellan = reader.boolean("is_pellan");
  if (!reader.ok()) return reader.fault();
  return response;
}

Decoded<ViewCount> ViewCount::decode(const QJsonValue& json) {
  ObjectReader reader(json, "ViewCount");
  ViewCount view{reader.string("id"), reader.integer("count")};
  if (!reader.ok()) return reader.fault();
  return view;
}

Decoded<ViewsResponse> ViewsResponse::decode(const QJsonValue& json) {
  ObjectReader reader(json, "ViewsResponse");
  const QJsonArray views = reader.array("views");
  // Checked before the loop, because a failed array() returns an empty array that would otherwise
  // decode as a reply without views.
  if (!reader.ok()) return reader.fault();
  ViewsResponse response;
  for (qsizetype i = 0; i < views.size(); ++i) {
    Decoded<ViewCount> view = ViewCount::decode(views.at(i));
    // One bad element fails the whole reply. The index is put in front of the element's own fault,
    // as in: views[2]: ViewCount: the required key "count" is missing.
    if (auto* fault = std::get_if<QString>(&view)) return QStringLiteral("views[%1]: %2").arg(i).arg(*fault);
    response.views.append(std::get<ViewCount>(view));
  }
  return response;
}

Decoded<ModelErrorResponse> ModelErrorResponse::decode(const QJsonValue& json) {
  ObjectReader reader(json, "ModelErrorResponse");
  const QJsonArray errors = reader.array("errors");
  if (!reader.ok()) return reader.fault();
  ModelErrorResponse response;
  for (qsizetype i = 0; i < errors.size(); ++i) {
    if (!errors.at(i).isString()) {
      return QStringLiteral("ModelErrorResponse.errors[%1]: expected a string but found %2").arg(i).arg(typeName(errors.at(i)));
    }
    response.errors.append(errors.at(i).toString());
  }
  return response;
}

}  // namespace kelvo
