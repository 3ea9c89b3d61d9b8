/*
 * Stores JSON values as bytes under string keys and reads them back. setJson() encodes before it
 * writes, so a value that can't be encoded leaves the stored entry untouched. json() reports a
 * missing entry and an undecodable one as different errors.
 */
#include "core/object_saveable.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelvo {

namespace {
// These texts double as the raw values of the errors: fromRawValue() compares them exactly, so
// changing one means its earlier text is no longer recognised.
const QString unableToEncodeMessage = QStringLiteral("Unable to encode object into data");
const QString noValueMessage = QStringLiteral("No data object found for the given key");
const QString unableToDecodeMessage = QStringLiteral("Unable to decode object into given type");

// QJsonDocument writes NaN and infinity as null; refuse them instead.
bool isWritable(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double:
      return std::isfinite(value.toDouble());
    case QJsonValue::Array:
      for (const QJsonValue& element : value.toArray()) {
        // One bad number at any depth refuses the whole value: an object holding the array [1,
        // NaN] is not written at all.
        if (!isWritable(element)) return false;
      }
      return true;
    case QJsonValue::Object: {
      const QJsonObject object = value.toObject();
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isWritable(it.value())) return false;
      }
      return true;
    }
    case QJsonValue::Undefined:
      // Inside an array Qt would turn an undefined value into null, so it is refused as well.
      return false;
    default:
      return true;
  }
}
}  // namespace

std::optional<ObjectSaveableError> ObjectSaveableError::fromRawValue(const QString& message) {
  if (message == unableToEncodeMessage) return ObjectSaveableError(unableToEncode);
  if (message == noValueMessage) return ObjectSaveableError(noValue);
  if (message == unableToDecodeMessage) return ObjectSaveableError(unableToDecode);
  return std::nullopt;
}

QString ObjectSaveableError::rawValue() const {
  switch (case_) {
    case unableToEncode:
      return unableToEncodeMessage;
    case noValue:
      return noValueMessage;
    case unableToDecode:
      return unableToDecodeMessage;
  }
  return {};
}

std::optional<QByteArray> ObjectSaveable::encodeJson(const QJsonValue& value) {
  if (!isWritable(value)) return std::nullopt;
  // QJsonDocument holds only arrays and objects: write the value as the one
  // element of an array and drop the brackets.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // Compact output has nothing outside the brackets, so cutting one byte at each end is exact:
  // "[5]" has 3 bytes, and mid(1, 1) leaves "5".
  return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> ObjectSaveable::decodeJson(const QByteArray& data) {
  QJsonParseError error{};
  // Adds the brackets that encodeJson() dropped, so that a plain number or string can be parsed
  // too.
  const QJsonDocument document = QJsonDocument::fromJson('[' + data + ']', &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  const QJsonArray array = document.array();
  // Empty data becomes "[]" with no element, and "1,2" becomes an array of two; both parse, but
  // neither is a single value.
  if (array.size() != 1) return std::nullopt;
  return array.first();
}

std::optional<ObjectSaveableError> ObjectSaveable::setJson(const QJsonValue& value, const QString& key) const {
  const auto data = encodeJson(value);
  if (!data) return ObjectSaveableError(ObjectSaveableError::unableToEncode);
  defaults_->setData(key, *data);
  return std::nullopt;
}

ObjectSaveableResult<QJsonValue> ObjectSaveable::json(const QString& key) const {
  const auto data = defaults_->dataForKey(key);
  if (!data) return ObjectSaveableError(ObjectSaveableError::noValue);
  const auto value = decodeJson(*data);
  if (!value) return ObjectSaveableError(ObjectSaveableError::unableToDecode);
  return *value;
}

}  // namespace kelvo
