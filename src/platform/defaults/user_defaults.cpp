// The defaults file.
//
// One JSON object, UTF-8, rewritten whole through QSaveFile after changes
// (so a reader sees either the old or the new file, never a mix; the old
// file is replaced, not written over):
//
//   {
//     "version": 1,
//     "values": {
//       "<key>": <tagged value>,
//       ...
//     }
//   }
//
// A tagged value is {"type": "<type>", "value": <value>}:
//
//   "bool"        true / false
//   "integer"     a JSON number when |n| <= 2^53, otherwise the decimal text
//                 as a JSON string ("-9223372036854775808"), so that every
//                 qint64 survives readers that keep numbers as doubles
//   "double"      a JSON number (shortest text that reads back to the same
//                 double); "nan", "inf" and "-inf" as strings
//   "string"      a JSON string
//   "date"        ISO 8601 in UTC with milliseconds, "2026-01-02T03:04:05.006Z"
//   "data"        standard base64 with padding, "" for empty data
//   "array"       a JSON array of tagged values
//   "dictionary"  a JSON object of tagged values
//
// Members other than "type" and "value" in a tagged value are ignored.
//
// Reading a broken file:
// - Not JSON, not an object, "version" not 1, or "values" not an object: the
//   file is renamed to "defaults.json.corrupt-<yyyyMMdd-HHmmss>" (UTC; "-2",
//   "-3", ... appended if that name is taken; nothing is ever replaced), the error is logged with the
//   new name and the store starts empty. If the rename fails, changes are
//   kept in memory only so that the broken file is never overwritten.
// - A valid file in which some entries are not well-formed tagged values
//   (unknown type, value of the wrong JSON kind, bad base64 or date, a bad
//   element inside an array or dictionary): each such entry is logged and
//   reads as absent, the other entries load normally and the file is not
//   renamed. The undecoded entries are written back unchanged with the
//   others, until the program sets or removes that key; then the log says
//   so and shows what the entry was.
// - Only a regular file is read (not a FIFO, a device or a link to one),
//   of at most `maximumFileSize`; anything else is kept aside like a file
//   that is not JSON.
#include "platform/defaults/user_defaults.h"

#include "platform/files/aside_file.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantHash>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <limits>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

constexpr int formatVersion = 1;
constexpr qint64 exactJsonIntegerLimit = qint64(1) << 53;

const QString typeBool = QStringLiteral("bool");
const QString typeInteger = QStringLiteral("integer");
const QString typeDouble = QStringLiteral("double");
const QString typeString = QStringLiteral("string");
const QString typeDate = QStringLiteral("date");
const QString typeData = QStringLiteral("data");
const QString typeArray = QStringLiteral("array");
const QString typeDictionary = QStringLiteral("dictionary");

// A value as stored: exact type, dates in UTC. nullopt with `error` set when
// the value cannot be stored.
std::optional<QVariant> normalized(const QVariant& value, QString* error) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
      return QVariant(qlonglong(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong unsignedValue = value.toULongLong();
      if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
        *error = QStringLiteral("integer %1 is above the integer range").arg(unsignedValue);
        return std::nullopt;
      }
      return QVariant(qlonglong(unsignedValue));
    }
    case QMetaType::Float:
      return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      if (!date.isValid()) {
        *error = QStringLiteral("invalid date");
        return std::nullopt;
      }
      const QDateTime utc = QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC);
      if (utc.date().year() < 1 || utc.date().year() > 9999) {
        *error = QStringLiteral("date %1 is outside the years 1 to 9999").arg(utc.toString(Qt::ISODateWithMs));
        return std::nullopt;
      }
      return QVariant(utc);
    }
    case QMetaType::QStringList: {
      QVariantList list;
      for (const QString& string : value.toStringList()) list.append(string);
      return QVariant(list);
    }
    case QMetaType::QVariantList: {
      QVariantList list;
      const QVariantList source = value.toList();
      list.reserve(source.size());
      for (const QVariant& element : source) {
        auto stored = normalized(element, error);
        if (!stored) return std::nullopt;
        list.append(*stored);
      }
      return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
      QVariantMap map;
      auto add = [&](const QString& key, const QVariant& element) {
        auto stored = normalized(element, error);
        if (!stored) {
          *error = QStringLiteral("entry \"%1\": %2").arg(key, *error);
          return false;
        }
        map.insert(key, *stored);
        return true;
      };
      if (value.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
          if (!add(it.key(), it.value())) return std::nullopt;
      } else {
        const QVariantHash source = value.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
          if (!add(it.key(), it.value())) return std::nullopt;
      }
      return QVariant(map);
    }
    default:
      *error = value.isValid() ? QStringLiteral("unsupported type %1").arg(QString::fromLatin1(value.typeName()))
                               : QStringLiteral("no value");
      return std::nullopt;
  }
}

// Equality of stored values: same type and same value; NaN equals NaN so that
// storing it twice is no change.
bool sameValue(const QVariant& a, const QVariant& b) {
  if (a.metaType() != b.metaType()) return false;
  switch (a.metaType().id()) {
    case QMetaType::Double: {
      const double x = a.toDouble();
      const double y = b.toDouble();
      return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case QMetaType::QVariantList: {
      const QVariantList x = a.toList();
      const QVariantList y = b.toList();
      if (x.size() != y.size()) return false;
      for (qsizetype i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i])) return false;
      return true;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap x = a.toMap();
      const QVariantMap y = b.toMap();
      if (x.size() != y.size()) return false;
      for (auto it = x.cbegin(), other = y.cbegin(); it != x.cend(); ++it, ++other)
        if (it.key() != other.key() || !sameValue(it.value(), other.value())) return false;
      return true;
    }
    default:
      return a == b;
  }
}

QJsonObject tagged(const QString& type, const QJsonValue& value) {
  return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

// `value` must be normalized.
QJsonObject encode(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return tagged(typeBool, value.toBool());
    case QMetaType::LongLong: {
      const qint64 integer = value.toLongLong();
      if (integer >= -exactJsonIntegerLimit && integer <= exactJsonIntegerLimit) return tagged(typeInteger, integer);
      return tagged(typeInteger, QString::number(integer));
    }
    case QMetaType::Double: {
      const double number = value.toDouble();
      if (std::isnan(number)) return tagged(typeDouble, QStringLiteral("nan"));
      if (std::isinf(number)) return tagged(typeDouble, number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
      return tagged(typeDouble, number);
    }
    case QMetaType::QString:
      return tagged(typeString, value.toString());
    case QMetaType::QDateTime:
      return tagged(typeDate, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QByteArray:
      return tagged(typeData, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
      QJsonArray array;
      for (const QVariant& element : value.toList()) array.append(encode(element));
      return tagged(typeArray, array);
    }
    case QMetaType::QVariantMap: {
      QJsonObject object;
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), encode(it.value()));
      return tagged(typeDictionary, object);
    }
    default:
      Q_UNREACHABLE();
  }
  return {};
}

std::optional<QVariant> decode(const QJsonValue& json, QString* error);

std::optional<QVariant> decodeTyped(const QString& type, const QJsonValue& value, QString* error) {
  auto wrongKind = [&]() -> std::optional<QVariant> {
    *error = QStringLiteral("value of type \"%1\" is not well-formed").arg(type);
    return std::nullopt;
  };
  if (type == typeBool) {
    if (!value.isBool()) return wrongKind();
    return QVariant(value.toBool());
  }
  if (type == typeInteger) {
    if (value.isDouble()) {
      // toInteger() gives its fallback for a fraction or an out-of-range
      // number; two different fallbacks tell that apart from a real value.
      const qint64 integer = value.toInteger(0);
      if (integer != value.toInteger(1)) return wrongKind();
      return QVariant(qlonglong(integer));
    }
    if (value.isString()) {
      bool ok = false;
      const qlonglong integer = value.toString().toLongLong(&ok);
      if (!ok) return wrongKind();
      return QVariant(integer);
    }
    return wrongKind();
  }
  if (type == typeDouble) {
    if (value.isDouble()) return QVariant(value.toDouble());
    const QString text = value.toString();
    if (text == QLatin1String("nan")) return QVariant(std::numeric_limits<double>::quiet_NaN());
    if (text == QLatin1String("inf")) return QVariant(std::numeric_limits<double>::infinity());
    if (text == QLatin1String("-inf")) return QVariant(-std::numeric_limits<double>::infinity());
    return wrongKind();
  }
  if (type == typeString) {
    if (!value.isString()) return wrongKind();
    return QVariant(value.toString());
  }
  if (type == typeDate) {
    if (!value.isString()) return wrongKind();
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!date.isValid()) return wrongKind();
    return QVariant(date.toUTC());
  }
  if (type == typeData) {
    if (!value.isString()) return wrongKind();
    const QString text = value.toString();
    for (QChar c : text)
      if (c.unicode() > 0x7f) return wrongKind();
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return wrongKind();
    return QVariant(*result);
  }
  if (type == typeArray) {
    if (!value.isArray()) return wrongKind();
    QVariantList list;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
      auto element = decode(array.at(i), error);
      if (!element) {
        *error = QStringLiteral("array element %1: %2").arg(i).arg(*error);
        return std::nullopt;
      }
      list.append(*element);
    }
    return QVariant(list);
  }
  if (type == typeDictionary) {
    if (!value.isObject()) return wrongKind();
    QVariantMap map;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      auto element = decode(it.value(), error);
      if (!element) {
        *error = QStringLiteral("dictionary entry \"%1\": %2").arg(it.key(), *error);
        return std::nullopt;
      }
      map.insert(it.key(), *element);
    }
    return QVariant(map);
  }
  *error = QStringLiteral("unknown type \"%1\"").arg(type);
  return std::nullopt;
}

std::optional<QVariant> decode(const QJsonValue& json, QString* error) {
  const QJsonObject object = json.toObject();
  const QJsonValue type = object.value(QLatin1String("type"));
  const QJsonValue value = object.value(QLatin1String("value"));
  if (!json.isObject() || !type.isString() || value.isUndefined()) {
    *error = QStringLiteral("not a tagged value");
    return std::nullopt;
  }
  return decodeTyped(type.toString(), value, error);
}

}  // namespace

namespace {
// Every live store by file, so that a store opened later for the same file
// reads what the others have not written yet.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::multimap<QString, UserDefaults*>& registry() {
  static std::multimap<QString, UserDefaults*> stores;
  return stores;
}
}  // namespace

void UserDefaults::flushAll(const QString& filePath) {
  std::lock_guard lock(registryMutex());
  const auto [begin, end] = registry().equal_range(QFileInfo(filePath).absoluteFilePath());
  for (auto it = begin; it != end; ++it) it->second->flush();
}

struct UserDefaults::Observers {
  using Callback = std::shared_ptr<const std::function<void()>>;
  std::mutex mutex;
  quint64 nextId = 1;
  std::map<quint64, std::pair<QString, Callback>> entries;
};

QString UserDefaults::standardFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Kelvo/defaults.json");
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults* const instance = [] {
    auto* defaults = new UserDefaults(standardFilePath());
    // Belongs to the main thread whichever thread asked first, so that its
    // queued connections keep working after that thread ends.
    if (const QCoreApplication* app = QCoreApplication::instance(); app && app->thread() != defaults->thread())
      defaults->moveToThread(app->thread());
    // The store is never destroyed, but its writer must not outlive the
    // application object: past it the process tears down what a save and its
    // error report go through (the application's name in the log line), and
    // a write under way then would crash the program's end. So the pending
    // writes are finished and the writer ended when the application object
    // goes; a change after that is written by the thread that makes it.
    qAddPostRoutine([] { standard().endWriter(); });
    return defaults;
  }();
  return *instance;
}

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)), observers_(std::make_shared<Observers>()) {
  std::lock_guard lock(registryMutex());
  const QString key = QFileInfo(filePath_).absoluteFilePath();
  const auto [begin, end] = registry().equal_range(key);
  for (auto it = begin; it != end; ++it) it->second->flush();
  registry().emplace(key, this);
  removeStaleTemporaries();
  load();
}

UserDefaults::~UserDefaults() {
  {
    std::lock_guard lock(registryMutex());
    auto [begin, end] = registry().equal_range(QFileInfo(filePath_).absoluteFilePath());
    for (auto it = begin; it != end; ++it) {
      if (it->second == this) {
        registry().erase(it);
        break;
      }
    }
  }
  endWriter();
}

void UserDefaults::endWriter() {
  flush();
  {
    std::lock_guard lock(writeMutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  writeCondition_.notify_all();
  // No other thread starts a writer or touches `writer_` once `stopping_` is
  // set (scheduleSave writes in place then).
  if (writer_.joinable()) writer_.join();
}

void UserDefaults::flush() {
  std::unique_lock lock(writeMutex_);
  writeCondition_.wait(lock, [this] { return !writeRequested_ && !writing_; });
}

void UserDefaults::scheduleSave() {
  {
    std::unique_lock lock(writeMutex_);
    if (stopping_) {
      // The writer has ended: this thread writes, after any write under way.
      writeCondition_.wait(lock, [this] { return !writeRequested_ && !writing_; });
      writing_ = true;
      lock.unlock();
      save();
      lock.lock();
      writing_ = false;
    } else {
      writeRequested_ = true;
      if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    }
  }
  writeCondition_.notify_all();
}

void UserDefaults::writerLoop() {
  std::unique_lock lock(writeMutex_);
  for (;;) {
    writeCondition_.wait(lock, [this] { return writeRequested_ || stopping_; });
    if (!writeRequested_ && stopping_) return;
    writeRequested_ = false;
    writing_ = true;
    lock.unlock();
    save();
    lock.lock();
    writing_ = false;
    writeCondition_.notify_all();
  }
}

// QSaveFile writes "<name>.XXXXXX" beside the file and renames it into
// place; a process killed in between leaves it behind. One not touched for
// a minute belongs to no write under way.
void UserDefaults::removeStaleTemporaries() {
  const QFileInfo file(filePath_);
  const QDir folder = file.absoluteDir();
  const QString prefix = file.fileName() + u'.';
  const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-60);
  const QFileInfoList entries =
      folder.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    const QString suffix = entry.fileName().mid(prefix.size());
    const bool temporaryName = std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
      return c.isLetterOrNumber() && c.unicode() < 128;
    });
    if (!temporaryName || entry.lastModified().toUTC() > staleBefore) continue;
    if (QFile::remove(entry.absoluteFilePath())) {
      Log::info(QStringLiteral("Removed %1, left by an unfinished write of the user defaults").arg(entry.absoluteFilePath()));
    }
  }
}

void UserDefaults::load() {
  // Only a regular file is read, and only up to the limit: a FIFO would
  // block the start and a link to a device could feed bytes without end.
  auto read = RegularFile::readAll(filePath_, maximumFileSize);
  if (const auto* failure = std::get_if<RegularFile::ReadError>(&read)) {
    switch (failure->kind) {
      case RegularFile::ReadError::Kind::notFound:
        return;
      case RegularFile::ReadError::Kind::tooLarge:
        moveAside(QStringLiteral("%1, far more than settings take").arg(failure->reason));
        return;
      case RegularFile::ReadError::Kind::notRegular:
        moveAside(QStringLiteral("it is %1").arg(failure->reason));
        return;
      case RegularFile::ReadError::Kind::failed:
        moveAside(QStringLiteral("it can't be read: %1").arg(failure->reason));
        return;
    }
  }
  const QByteArray bytes = std::get<QByteArray>(std::move(read));

  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    moveAside(QStringLiteral("it is not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    return;
  }
  const QJsonObject root = document.object();
  const QJsonValue version = root.value(QLatin1String("version"));
  const QJsonValue values = root.value(QLatin1String("values"));
  if (!document.isObject() || !version.isDouble() || version.toInteger(-1) != formatVersion || !values.isObject()) {
    moveAside(QStringLiteral("it is not a version %1 defaults file").arg(formatVersion));
    return;
  }

  const QJsonObject entries = values.toObject();
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
    QString error;
    if (auto value = decode(it.value(), &error)) {
      values_.emplace(it.key(), std::move(*value));
    } else {
      undecodedEntries_.insert(it.key(), it.value());
      Log::error(QStringLiteral("Ignoring user defaults entry \"%1\" in %2: %3. The entry is kept in the file.")
                     .arg(it.key(), filePath_, error));
    }
  }
}

void UserDefaults::moveAside(const QString& reason) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString base = filePath_ + QStringLiteral(".corrupt-") + stamp;
  const AsideFile::Kept kept = AsideFile::moveAside(filePath_, base);
  if (kept) {
    Log::error(QStringLiteral("User defaults file %1 is unusable because %2. It was kept as %3 and the defaults start empty.")
                   .arg(filePath_, reason, kept.path));
  } else {
    writesBlocked_ = true;
    Log::error(QStringLiteral("User defaults file %1 is unusable because %2, and it could not be moved to %3. "
                              "The defaults start empty and changes are not saved. %4")
                   .arg(filePath_, reason, base, errorSuffix(kept.error)));
  }
}

bool UserDefaults::save() {
  QJsonObject entries;
  std::map<QString, QVariant> snapshot;
  {
    // A snapshot (the values are implicitly shared, so this is quick); the
    // encoding and the disk are left outside the lock.
    std::lock_guard lock(mutex_);
    if (writesBlocked_) {
      Log::error(QStringLiteral("User defaults not saved: the unusable file %1 is still in the way.").arg(filePath_));
      return false;
    }
    entries = undecodedEntries_;
    snapshot = values_;
  }
  for (const auto& [key, value] : snapshot) entries.insert(key, encode(value));
  const QJsonObject root{{QStringLiteral("version"), formatVersion}, {QStringLiteral("values"), entries}};
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  QSaveFile file(filePath_);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    // Qt has no words for some failures of the write itself ("File too
    // large" past a file-size limit): the system's are taken then.
    const int code = errno;
    QString reason = file.errorString();
    if (code != 0 && (reason.isEmpty() || reason == QLatin1String("Unknown error"))) {
      reason = QString::fromLocal8Bit(std::strerror(code));
    }
    Log::error(QStringLiteral("Can't save user defaults to %1. %2").arg(filePath_, errorSuffix(reason)));
    return false;
  }
  return true;
}

std::optional<QVariant> UserDefaults::valueForKey(const QString& key) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

namespace {
template <typename T>
std::optional<T> typedValue(const std::optional<QVariant>& value, int typeId) {
  if (!value || value->metaType().id() != typeId) return std::nullopt;
  return value->value<T>();
}
}  // namespace

std::optional<bool> UserDefaults::boolForKey(const QString& key) const {
  return typedValue<bool>(valueForKey(key), QMetaType::Bool);
}
std::optional<qint64> UserDefaults::integerForKey(const QString& key) const {
  return typedValue<qint64>(valueForKey(key), QMetaType::LongLong);
}
std::optional<double> UserDefaults::doubleForKey(const QString& key) const {
  return typedValue<double>(valueForKey(key), QMetaType::Double);
}
std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
  return typedValue<QString>(valueForKey(key), QMetaType::QString);
}
std::optional<QDateTime> UserDefaults::dateForKey(const QString& key) const {
  return typedValue<QDateTime>(valueForKey(key), QMetaType::QDateTime);
}
std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
  return typedValue<QByteArray>(valueForKey(key), QMetaType::QByteArray);
}
std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const {
  return typedValue<QVariantList>(valueForKey(key), QMetaType::QVariantList);
}
std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const {
  return typedValue<QVariantMap>(valueForKey(key), QMetaType::QVariantMap);
}

bool UserDefaults::contains(const QString& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0;
}

QStringList UserDefaults::keys() const {
  std::lock_guard lock(mutex_);
  QStringList result;
  result.reserve(qsizetype(values_.size()));
  for (const auto& entry : values_) result.append(entry.first);
  return result;
}

void UserDefaults::setBool(const QString& key, bool value) { change(key, QVariant(value)); }
void UserDefaults::setInteger(const QString& key, qint64 value) { change(key, QVariant(qlonglong(value))); }
void UserDefaults::setDouble(const QString& key, double value) { change(key, QVariant(value)); }
void UserDefaults::setString(const QString& key, const QString& value) { change(key, QVariant(value)); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { change(key, QVariant(value)); }
void UserDefaults::setDate(const QString& key, const QDateTime& value) { setValue(key, QVariant(value)); }
void UserDefaults::setArray(const QString& key, const QVariantList& value) { setValue(key, QVariant(value)); }
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value) { setValue(key, QVariant(value)); }

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
  QString error;
  auto stored = normalized(value, &error);
  if (!stored) {
    Log::error(QStringLiteral("User defaults value for \"%1\" not stored: %2.").arg(key, error));
    return false;
  }
  change(key, std::move(stored));
  return true;
}

void UserDefaults::remove(const QString& key) { change(key, std::nullopt); }

void UserDefaults::change(const QString& key, std::optional<QVariant> value) {
  bool save = false;
  bool notifyChange = false;
  const bool removing = !value;
  QJsonValue replacedEntry = QJsonValue::Undefined;
  {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    const bool undecoded = undecodedEntries_.contains(key);
    bool changed = false;
    if (value) {
      if (it == values_.end() || !sameValue(it->second, *value)) {
        values_.insert_or_assign(key, std::move(*value));
        changed = true;
      }
    } else if (it != values_.end()) {
      values_.erase(it);
      changed = true;
    }
    if (changed || (undecoded && !value)) {
      if (undecoded) {
        replacedEntry = undecodedEntries_.value(key);
        undecodedEntries_.remove(key);
      }
      save = true;
    }
    if (!changed && !save) return;
    notifyChange = changed;
  }
  if (!replacedEntry.isUndefined()) {
    // The entry the file held for this key could not be read; the next
    // save writes over it, so its text is kept here.
    QByteArray text = QJsonDocument(QJsonArray{replacedEntry}).toJson(QJsonDocument::Compact);
    text = text.mid(1, text.size() - 2);
    if (text.size() > maximumLoggedEntry) text = text.left(maximumLoggedEntry) + "...";
    Log::error(QStringLiteral("User defaults entry \"%1\" in %2, which could not be read, was %3 by the program. "
                              "It was: %4")
                   .arg(key, filePath_, removing ? QStringLiteral("removed") : QStringLiteral("replaced"),
                        QString::fromUtf8(text)));
  }
  if (save) scheduleSave();
  if (notifyChange) notify(key);
}

void UserDefaults::notify(const QString& key) {
  emit valueChanged(key);

  std::vector<std::pair<quint64, Observers::Callback>> matching;
  {
    std::lock_guard lock(observers_->mutex);
    for (const auto& [id, entry] : observers_->entries)
      if (entry.first == key) matching.emplace_back(id, entry.second);
  }
  for (const auto& [id, callback] : matching) {
    {
      // An earlier callback of this round may have ended this observation.
      std::lock_guard lock(observers_->mutex);
      if (observers_->entries.count(id) == 0) continue;
    }
    (*callback)();
  }
}

Cancellable UserDefaults::observe(const QString& key, std::function<void()> callback) {
  quint64 id = 0;
  {
    std::lock_guard lock(observers_->mutex);
    id = observers_->nextId++;
    observers_->entries.emplace(id, std::make_pair(key, std::make_shared<const std::function<void()>>(std::move(callback))));
  }
  return Cancellable([weak = std::weak_ptr<Observers>(observers_), id] {
    if (const auto observers = weak.lock()) {
      std::lock_guard lock(observers->mutex);
      observers->entries.erase(id);
    }
  });
}

}  // namespace kelvo
