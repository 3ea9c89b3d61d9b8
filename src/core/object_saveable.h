#pragma once

#include "core/localized_error.h"
#include "platform/defaults/user_defaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace kelvo {

// The errors of storing coded values in the user defaults. The raw value of
// each case is its message.
class ObjectSaveableError final : public LocalizedError {
 public:
  enum Case { unableToEncode, noValue, unableToDecode };

  ObjectSaveableError(Case errorCase) : case_(errorCase) {}  // NOLINT: implicit on purpose
  // The case whose message is `message`, or none.
  static std::optional<ObjectSaveableError> fromRawValue(const QString& message);

  Case errorCase() const { return case_; }
  QString rawValue() const;
  QString localizedDescription() const override { return rawValue(); }

  bool operator==(const ObjectSaveableError& other) const { return case_ == other.case_; }

 private:
  Case case_;
};

// A decoded value or the error that prevented it.
template <class T>
class ObjectSaveableResult {
 public:
  ObjectSaveableResult(T value) : storage_(std::move(value)) {}                 // NOLINT
  ObjectSaveableResult(ObjectSaveableError error) : storage_(std::move(error)) {}  // NOLINT

  bool hasValue() const { return std::holds_alternative<T>(storage_); }
  explicit operator bool() const { return hasValue(); }
  const T& value() const { return std::get<T>(storage_); }
  std::optional<ObjectSaveableError> error() const {
    if (hasValue()) return std::nullopt;
    return std::get<ObjectSaveableError>(storage_);
  }

 private:
  std::variant<T, ObjectSaveableError> storage_;
};

// How a type is coded as JSON: encode(value) -> QJsonValue, decode(json) ->
// optional value (none when the JSON has another shape). Provided for bool,
// int, qint64, double, QString, QJsonValue, lists, string-keyed maps,
// optionals and any type with `QJsonValue toJson() const` and
// `static std::optional<T> fromJson(const QJsonValue&)`.
template <class T>
struct JsonCoding;

template <class T>
concept JsonCodableMembers = requires(const T& value, const QJsonValue& json) {
  { value.toJson() } -> std::convertible_to<QJsonValue>;
  { T::fromJson(json) } -> std::same_as<std::optional<T>>;
};

template <JsonCodableMembers T>
struct JsonCoding<T> {
  static QJsonValue encode(const T& value) { return value.toJson(); }
  static std::optional<T> decode(const QJsonValue& json) { return T::fromJson(json); }
};

template <>
struct JsonCoding<QJsonValue> {
  static QJsonValue encode(const QJsonValue& value) { return value; }
  static std::optional<QJsonValue> decode(const QJsonValue& json) { return json; }
};

template <>
struct JsonCoding<bool> {
  static QJsonValue encode(bool value) { return value; }
  static std::optional<bool> decode(const QJsonValue& json) {
    if (!json.isBool()) return std::nullopt;
    return json.toBool();
  }
};

template <>
struct JsonCoding<double> {
  static QJsonValue encode(double value) { return value; }
  static std::optional<double> decode(const QJsonValue& json) {
    if (!json.isDouble()) return std::nullopt;
    return json.toDouble();
  }
};

// Integers decode only from numbers without a fraction inside their range.
template <class T>
  requires(std::same_as<T, int> || std::same_as<T, qint64>)
struct JsonCoding<T> {
  static QJsonValue encode(T value) { return static_cast<qint64>(value); }
  static std::optional<T> decode(const QJsonValue& json) {
    if (!json.isDouble()) return std::nullopt;
    const double number = json.toDouble();
    if (std::trunc(number) != number) return std::nullopt;
    // Above 2^53 a double no longer holds every integer; keep to the range
    // in which JSON numbers are exact.
    constexpr double exactLimit = 9007199254740992.0;
    if (number < std::max(-exactLimit, static_cast<double>(std::numeric_limits<T>::min())) ||
        number > std::min(exactLimit, static_cast<double>(std::numeric_limits<T>::max()))) {
      return std::nullopt;
    }
    return static_cast<T>(number);
  }
};

template <>
struct JsonCoding<QString> {
  static QJsonValue encode(const QString& value) { return value; }
  static std::optional<QString> decode(const QJsonValue& json) {
    if (!json.isString()) return std::nullopt;
    return json.toString();
  }
};

template <class T>
struct JsonCoding<std::optional<T>> {
  static QJsonValue encode(const std::optional<T>& value) {
    return value ? JsonCoding<T>::encode(*value) : QJsonValue(QJsonValue::Null);
  }
  static std::optional<std::optional<T>> decode(const QJsonValue& json) {
    if (json.isNull()) return std::optional<T>();
    auto value = JsonCoding<T>::decode(json);
    if (!value) return std::nullopt;
    return std::optional<T>(std::move(*value));
  }
};

namespace json_coding_detail {
template <class List>
QJsonValue encodeList(const List& list) {
  QJsonArray array;
  for (const auto& element : list) array.append(JsonCoding<typename List::value_type>::encode(element));
  return array;
}
template <class List>
std::optional<List> decodeList(const QJsonValue& json) {
  if (!json.isArray()) return std::nullopt;
  List list;
  for (const QJsonValue& element : json.toArray()) {
    auto value = JsonCoding<typename List::value_type>::decode(element);
    if (!value) return std::nullopt;
    list.push_back(std::move(*value));
  }
  return list;
}
}  // namespace json_coding_detail

template <class T>
struct JsonCoding<std::vector<T>> {
  static QJsonValue encode(const std::vector<T>& value) { return json_coding_detail::encodeList(value); }
  static std::optional<std::vector<T>> decode(const QJsonValue& json) {
    return json_coding_detail::decodeList<std::vector<T>>(json);
  }
};

template <class T>
struct JsonCoding<QList<T>> {
  static QJsonValue encode(const QList<T>& value) { return json_coding_detail::encodeList(value); }
  static std::optional<QList<T>> decode(const QJsonValue& json) {
    return json_coding_detail::decodeList<QList<T>>(json);
  }
};

template <class T>
struct JsonCoding<std::map<QString, T>> {
  static QJsonValue encode(const std::map<QString, T>& value) {
    QJsonObject object;
    for (const auto& [key, element] : value) object.insert(key, JsonCoding<T>::encode(element));
    return object;
  }
  static std::optional<std::map<QString, T>> decode(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    std::map<QString, T> map;
    const QJsonObject object = json.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      auto value = JsonCoding<T>::decode(it.value());
      if (!value) return std::nullopt;
      map.emplace(it.key(), std::move(*value));
    }
    return map;
  }
};

// Stores coded values in the user defaults as JSON data.
class ObjectSaveable {
 public:
  explicit ObjectSaveable(UserDefaults& defaults = UserDefaults::standard()) : defaults_(&defaults) {}

  // Encodes the value as compact JSON and stores the bytes under `key`.
  // Fails with unableToEncode (nothing stored) when the value holds a number
  // that JSON cannot carry (NaN, infinity).
  template <class T>
  std::optional<ObjectSaveableError> setObject(const T& value, const QString& key) const {
    return setJson(JsonCoding<T>::encode(value), key);
  }

  // noValue when no data is stored under `key`; unableToDecode when the data
  // is not JSON of the type's shape.
  template <class T>
  ObjectSaveableResult<T> getObject(const QString& key) const {
    const ObjectSaveableResult<QJsonValue> json = this->json(key);
    if (!json) return *json.error();
    auto value = JsonCoding<T>::decode(json.value());
    if (!value) return ObjectSaveableError(ObjectSaveableError::unableToDecode);
    return std::move(*value);
  }

  std::optional<ObjectSaveableError> setJson(const QJsonValue& value, const QString& key) const;
  ObjectSaveableResult<QJsonValue> json(const QString& key) const;

  // The JSON text of any value, top-level numbers, texts and literals
  // included; none when it cannot be written.
  static std::optional<QByteArray> encodeJson(const QJsonValue& value);
  // Any JSON text, top-level numbers, texts and literals included; none when
  // it is not exactly one JSON value.
  static std::optional<QJsonValue> decodeJson(const QByteArray& data);

 private:
  UserDefaults* defaults_;
};

}  // namespace kelvo
