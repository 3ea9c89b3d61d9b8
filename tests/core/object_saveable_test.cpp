/*
 * Checks storing typed values as JSON data under a key of the user defaults and reading them back
 * as a requested type. setObject() returns an error only when it fails, while getObject() returns
 * either the value or an error, which tells a missing value from one that does not decode. Tests
 * also write to the defaults directly, to place data that setObject() would not produce. The
 * defaults live in a file in a temporary directory, so each test starts empty.
 */
#include "core/object_saveable.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace kelvo {
namespace {

// A value type with its own coding, as callers write them.
struct AfterRecordingAction {
  QString name;
  bool enabled = false;

  QJsonValue toJson() const { return QJsonObject{{"name", name}, {"enabled", enabled}}; }
  // Decoding is strict: both members must be present with the right JSON type. An enabled of 1 is
  // refused, because isBool() does not accept numbers. toObject() gives an empty object for any
  // other kind of value, so taking it before the isObject() check does no harm.
  static std::optional<AfterRecordingAction> fromJson(const QJsonValue& json) {
    const QJsonObject object = json.toObject();
    if (!json.isObject() || !object.value("name").isString() || !object.value("enabled").isBool()) return std::nullopt;
    return AfterRecordingAction{object.value("name").toString(), object.value("enabled").toBool()};
  }
  bool operator==(const AfterRecordingAction&) const = default;
};

class ObjectSaveableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with the pointers
    // below unset.
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    saveable_ = std::make_unique<ObjectSaveable>(*defaults_);
  }

  // The order of these members matters: they are destroyed in reverse, so the saveable goes before
  // the defaults it works on, and the directory is removed last.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<ObjectSaveable> saveable_;
};

TEST_F(ObjectSaveableTest, ValuesRoundTripAsJsonData) {
  const std::vector<AfterRecordingAction> actions = {{QStringLiteral("upload"), true},
                                                     {QStringLiteral("copyLink"), false}};
  const QString key = QStringLiteral("afterScreencastActions");
  // nullopt means success here, as the return value is an optional error.
  EXPECT_EQ(saveable_->setObject(actions, key), std::nullopt);

  const auto data = defaults_->dataForKey(key);
  ASSERT_TRUE(data);
  // The list is stored as a plain JSON array with one element per action.
  EXPECT_EQ(QJsonDocument::fromJson(*data).array().size(), 2);
  const auto read = saveable_->getObject<std::vector<AfterRecordingAction>>(key);
  ASSERT_TRUE(read.hasValue());
  EXPECT_EQ(read.value(), actions);
}

// A stored value need not be an object or array; a lone string, number, boolean or null is
// accepted at the top level too.
TEST_F(ObjectSaveableTest, TopLevelFragmentsAndContainers) {
  saveable_->setObject(QStringLiteral("text \"quoted\""), QStringLiteral("text"));
  // This is -(2^53 - 1), the edge of the range in which a double still represents each whole
  // number exactly.
  saveable_->setObject(qint64(-9007199254740991), QStringLiteral("integer"));
  saveable_->setObject(true, QStringLiteral("bool"));
  saveable_->setObject(0.25, QStringLiteral("double"));
  saveable_->setObject(std::map<QString, int>{{"a", 1}, {"b", 2}}, QStringLiteral("map"));
  saveable_->setObject(std::optional<int>(), QStringLiteral("none"));

  EXPECT_EQ(defaults_->dataForKey(QStringLiteral("bool")), QByteArray("true"));
  EXPECT_EQ(defaults_->dataForKey(QStringLiteral("none")), QByteArray("null"));
  EXPECT_EQ(saveable_->getObject<QString>(QStringLiteral("text")).value(), QStringLiteral("text \"quoted\""));
  EXPECT_EQ(saveable_->getObject<qint64>(QStringLiteral("integer")).value(), -9007199254740991);
  EXPECT_EQ(saveable_->getObject<bool>(QStringLiteral("bool")).value(), true);
  EXPECT_EQ(saveable_->getObject<double>(QStringLiteral("double")).value(), 0.25);
  EXPECT_EQ((saveable_->getObject<std::map<QString, int>>(QStringLiteral("map")).value()),
            (std::map<QString, int>{{"a", 1}, {"b", 2}}));
  // The stored null reads back as a successful result that holds an empty optional, which is
  // different from the error for a key without a value.
  EXPECT_EQ(saveable_->getObject<std::optional<int>>(QStringLiteral("none")).value(), std::nullopt);
}

// noValue covers a key that is absent or holds something other than data, such as a string, even
// one that looks like JSON. Once data is present, even zero bytes of it, a failure is
// unableToDecode. One bad element makes the whole list fail.
TEST_F(ObjectSaveableTest, ReadErrors) {
  struct Case {
    const char* name;
    std::function<void()> store;
    ObjectSaveableError expected;
  };
  const QString key = QStringLiteral("value");
  const std::vector<Case> cases = {
      {"never written", [] {}, ObjectSaveableError::noValue},
      {"not data", [&] { defaults_->setString(key, QStringLiteral("[1,2]")); }, ObjectSaveableError::noValue},
      {"not JSON", [&] { defaults_->setData(key, "{broken"); }, ObjectSaveableError::unableToDecode},
      {"empty data", [&] { defaults_->setData(key, ""); }, ObjectSaveableError::unableToDecode},
      {"two values", [&] { defaults_->setData(key, "1,2"); }, ObjectSaveableError::unableToDecode},
      {"other shape", [&] { saveable_->setObject(QStringLiteral("upload"), key); },
       ObjectSaveableError::unableToDecode},
      {"element of other shape", [&] { defaults_->setData(key, R"([{"name":"upload","enabled":1}])"); },
       ObjectSaveableError::unableToDecode},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Cases share one key, so it is cleared first to keep a value of the previous case from being
    // read.
    defaults_->remove(key);
    test.store();
    const auto read = saveable_->getObject<std::vector<AfterRecordingAction>>(key);
    EXPECT_FALSE(read.hasValue());
    EXPECT_EQ(read.error(), test.expected);
  }
}

TEST_F(ObjectSaveableTest, IntegersDecodeOnlyFromWholeNumbersInRange) {
  const QString key = QStringLiteral("n");
  defaults_->setData(key, "2.5");
  EXPECT_EQ(saveable_->getObject<int>(key).error(), ObjectSaveableError::unableToDecode);
  // 4294967296 is 2^32, too large for int but within qint64, so the requested type decides whether
  // the same data decodes.
  defaults_->setData(key, "4294967296");
  EXPECT_EQ(saveable_->getObject<int>(key).error(), ObjectSaveableError::unableToDecode);
  EXPECT_EQ(saveable_->getObject<qint64>(key).value(), 4294967296);
  // A number inside quotes stays a string and is not converted.
  defaults_->setData(key, "\"7\"");
  EXPECT_EQ(saveable_->getObject<int>(key).error(), ObjectSaveableError::unableToDecode);
}

TEST_F(ObjectSaveableTest, UnencodableValuesStoreNothing) {
  const QString key = QStringLiteral("numbers");
  // An earlier good value is stored first, so that the last check can show that failed writes
  // leave it alone.
  saveable_->setObject(std::vector<double>{1.0}, key);
  // JSON has no notation for NaN or infinity. One such element makes the whole list fail, so no
  // partial list is written.
  EXPECT_EQ(saveable_->setObject(std::vector<double>{1.0, std::numeric_limits<double>::quiet_NaN()}, key),
            ObjectSaveableError::unableToEncode);
  EXPECT_EQ(saveable_->setObject(std::numeric_limits<double>::infinity(), key), ObjectSaveableError::unableToEncode);
  EXPECT_EQ(saveable_->getObject<std::vector<double>>(key).value(), std::vector<double>{1.0});
}

TEST(ObjectSaveableErrorTest, MessagesAreRawValues) {
  const std::vector<std::pair<ObjectSaveableError::Case, const char*>> cases = {
      {ObjectSaveableError::unableToEncode, "Unable to encode object into data"},
      {ObjectSaveableError::noValue, "No data object found for the given key"},
      {ObjectSaveableError::unableToDecode, "Unable to decode object into given type"},
  };
  for (const auto& [errorCase, message] : cases) {
    const ObjectSaveableError error(errorCase);
    EXPECT_EQ(error.rawValue(), QString::fromLatin1(message));
    EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(message));
    // The message doubles as the raw value, so changing its wording also changes what
    // fromRawValue() accepts.
    EXPECT_EQ(ObjectSaveableError::fromRawValue(QString::fromLatin1(message)), error);
  }
  // The text must match in full and in case: neither a leading part nor a lower-case first letter
  // is enough.
  EXPECT_EQ(ObjectSaveableError::fromRawValue(QStringLiteral("No data object found")), std::nullopt);
  EXPECT_EQ(ObjectSaveableError::fromRawValue(QStringLiteral("unable to encode object into data")), std::nullopt);
}

}  // namespace
}  // namespace kelvo
