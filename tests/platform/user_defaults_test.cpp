/*
 * Tests the settings store by writing through one instance and reading through another on the same
 * path, by looking at the JSON file itself, and by planting broken files before a store opens
 * them. Changes take effect in memory at once and reach the disk through a writer, so a test that
 * looks at the file or at save errors must first flush or destroy the store. Most cases share a
 * fixture with a temporary folder and a log capture that keeps error lines. The last tests use the
 * process-wide standard store, which is why they redirect the configuration folder first, and one
 * of them runs this program a second time to watch how it ends.
 */
#include "platform/defaults/user_defaults.h"

#include "platform/logging/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Collects error lines while alive.
class LogCapture {
 public:
  // Lines of other levels are dropped, so a test can compare the whole list of errors exactly. The
  // sink may be called on the store's writer thread, hence the lock here and in errors().
  LogCapture() {
    Log::setSink([this](LogLevel level, const QString& message) {
      if (level != LogLevel::error) return;
      std::lock_guard lock(mutex_);
      errors_.push_back(message.toStdString());
    });
  }
  // The sink holds a pointer to this object, so it has to be unset before the members are
  // destroyed.
  ~LogCapture() { Log::setSink(nullptr); }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Stored values compare like the store compares them: exact type, NaN == NaN.
bool sameStoredValue(const QVariant& a, const QVariant& b) {
  // Comes first because QVariant's own comparison converts between number types: the integer 1 and
  // the double 1.0 would count as equal.
  if (a.metaType() != b.metaType()) return false;
  switch (a.metaType().id()) {
    case QMetaType::Double:
      // NaN is unequal to itself, so two NaNs need a test of their own.
      return (std::isnan(a.toDouble()) && std::isnan(b.toDouble())) || a.toDouble() == b.toDouble();
    case QMetaType::QVariantList: {
      const QVariantList x = a.toList(), y = b.toList();
      if (x.size() != y.size()) return false;
      for (qsizetype i = 0; i < x.size(); ++i)
        if (!sameStoredValue(x[i], y[i])) return false;
      return true;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap x = a.toMap(), y = b.toMap();
      // The keys of a QVariantMap come sorted, so equal key lists mean the same keys, and each
      // lookup below finds an entry in both maps.
      if (x.keys() != y.keys()) return false;
      for (const QString& key : x.keys())
        if (!sameStoredValue(x[key], y[key])) return false;
      return true;
    }
    case QMetaType::QDateTime:
      // QDateTime compares moments: 12:00 at +02:00 equals 10:00 UTC. The second check demands
      // that the read value really is in UTC, so the arguments are not interchangeable: `b` has to
      // be the one that came from the store.
      return a.toDateTime() == b.toDateTime() && b.toDateTime().timeSpec() == Qt::UTC;
    default:
      return a == b;
  }
}

// The value read through the typed getter of `type`, as a QVariant.
std::optional<QVariant> typedRead(const UserDefaults& defaults, const QString& key, int type) {
  // The QVariant takes the getter's own return type, so comparing it with the expected value also
  // checks which type the getter gives. An absent value stays absent rather than becoming an
  // invalid QVariant.
  auto wrap = [](const auto& value) -> std::optional<QVariant> {
    if (!value) return std::nullopt;
    return QVariant::fromValue(*value);
  };
  switch (type) {
    case QMetaType::Bool: return wrap(defaults.boolForKey(key));
    case QMetaType::LongLong: return wrap(defaults.integerForKey(key));
    case QMetaType::Double: return wrap(defaults.doubleForKey(key));
    case QMetaType::QString: return wrap(defaults.stringForKey(key));
    case QMetaType::QDateTime: return wrap(defaults.dateForKey(key));
    case QMetaType::QByteArray: return wrap(defaults.dataForKey(key));
    case QMetaType::QVariantList: return wrap(defaults.arrayForKey(key));
    case QMetaType::QVariantMap: return wrap(defaults.dictionaryForKey(key));
  }
  ADD_FAILURE() << "no getter for type " << type;
  return std::nullopt;
}

// The same eight types as the cases of typedRead(); a type added here without a case there fails
// the test that reads it.
const int allTypes[] = {QMetaType::Bool,       QMetaType::LongLong,   QMetaType::Double,       QMetaType::QString,
                        QMetaType::QDateTime,  QMetaType::QByteArray, QMetaType::QVariantList, QMetaType::QVariantMap};

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The store's folder does not exist yet: the first write creates it.
  QString folder() const { return dir_.path() + QStringLiteral("/Kelvo"); }
  QString path() const { return folder() + QStringLiteral("/defaults.json"); }
  // Each call makes a separate instance on the same path, and several may be alive at once.
  std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(path()); }

  QJsonObject fileValues() const {
    // Changes still waiting for the writer have to be in the file before it is read.
    UserDefaults::flushAll(path());
    QFile file(path());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // The file is an object with a format version of 1 and the entries under "values"; only the
    // entries are returned.
    EXPECT_EQ(document.object().value("version"), QJsonValue(1));
    return document.object().value("values").toObject();
  }

  // Plants a file without going through the store. The QFile closes at the end of the function, so
  // the bytes are complete before a test opens a store on them.
  void writeFile(const QByteArray& bytes) const {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Hidden and system entries are listed too, so a leftover temporary shows up whatever it is
  // called.
  QStringList folderEntries() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir dir_;
};

// ---- Every type round-trips through the file. -------------------------------

struct RoundTripCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  QString key;
  QVariant value;
  // What reads back; the value itself when invalid.
  QVariant expected = {};
};
// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> roundTripCases() {
  // One element of each stored type, each in the exact type it reads back as: a plain int would
  // come back as qlonglong and not match. The byte array needs its length given because it starts
  // with a zero byte.
  const QVariantList everyType{true,
                               qlonglong(-7),
                               0.25,
                               QStringLiteral("s"),
                               utc(2001, 2, 3, 4, 5, 6, 7),
                               QByteArray("\x00\x01", 2),
                               QVariantList{},
                               QVariantMap{}};
  // Covers a list within a list, a key with dots, which must not be taken for a path, and an empty
  // key below the top level.
  const QVariantMap nested{
      {QStringLiteral("list"), QVariantList{qlonglong(1), QVariantList{QStringLiteral("deep"), false}}},
      {QStringLiteral("map.with.dots"), QVariantMap{{QStringLiteral("x"), 1.5}}},
      {QStringLiteral(""), QStringLiteral("empty key")},
  };
  QByteArray allBytes;
  for (int i = 0; i < 256; ++i) allBytes.append(char(i));

  // Integers matter around 2^53 = 9007199254740992, since a double can't hold the next one,
  // 9007199254740993, and a JSON number would lose it. A third value is given where the store
  // converts: int 5 reads back as qlonglong 5, the float 0.5 as a double, a string list as an
  // array, and 12:00 at an offset of two hours as 10:00 UTC. The whole double 2.0 must come back
  // as a double, not as an integer.
  return {
      {"BoolTrue", "flag", true},
      {"BoolFalse", "flag", false},
      {"IntegerZero", "n", qlonglong(0)},
      {"IntegerNegative", "n", qlonglong(-42)},
      {"IntegerExactLimit", "n", qlonglong(1) << 53},
      {"IntegerAboveExactLimit", "n", (qlonglong(1) << 53) + 1},
      {"IntegerBelowExactLimit", "n", -(qlonglong(1) << 53) - 1},
      {"IntegerMax", "n", std::numeric_limits<qlonglong>::max()},
      {"IntegerMin", "n", std::numeric_limits<qlonglong>::min()},
      {"IntFromNarrowType", "n", int(5), qlonglong(5)},
      {"DoubleFraction", "x", 0.1},
      {"DoubleWhole", "x", 2.0},
      {"DoubleHuge", "x", -2.5e300},
      {"DoubleDenormal", "x", 5e-324},
      {"DoubleInfinity", "x", std::numeric_limits<double>::infinity()},
      {"DoubleNaN", "x", std::numeric_limits<double>::quiet_NaN()},
      {"FloatFromNarrowType", "x", 0.5f, 0.5},
      {"StringEmpty", "s", QString("")},
      {"StringUnicode", "s", QStringLiteral("Grüße 😀 中文 ") + QChar(0x202e)},
      {"StringEscapes", "s", QStringLiteral("line\nbreak \"quoted\" \\ tab\t nul-free \x01")},
      {"DateWithMilliseconds", "d", utc(2026, 1, 2, 3, 4, 5, 6)},
      {"DateWithOffset", "d", QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0, 999), QTimeZone(2 * 3600)),
       utc(2026, 6, 1, 10, 0, 0, 999)},
      {"DateEarly", "d", utc(1, 1, 1, 0, 0, 0, 0)},
      {"DataEmpty", "b", QByteArray()},
      {"DataEveryByte", "b", allBytes},
      {"ArrayEmpty", "a", QVariantList{}},
      {"ArrayOfEveryType", "a", everyType},
      {"StringListBecomesArray", "a", QStringList{"x", "y"}, QVariantList{QStringLiteral("x"), QStringLiteral("y")}},
      {"DictionaryEmpty", "m", QVariantMap{}},
      {"DictionaryNested", "m", nested},
      {"KeyWithDots", "a.b.c", qlonglong(1)},
      {"KeyWithSlashes", "path/to\\key", qlonglong(1)},
      {"KeyWithQuotes", "say \"hi\" 'there'", qlonglong(1)},
      {"KeyUnicode", "ключ 🔑", qlonglong(1)},
      {"KeyEmpty", "", qlonglong(1)},
  };
}

class UserDefaultsRoundTripTest : public UserDefaultsTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(UserDefaultsRoundTripTest, ReadsBackFromTheFileWithItsExactType) {
  const RoundTripCase& c = GetParam();
  // A case without an expected value must read back exactly as it was set.
  const QVariant expected = c.expected.isValid() ? c.expected : c.value;
  {
    // The writer lives only in this block: its destructor waits for the save, so the reader below
    // finds the finished file. The value is also read in memory first, because conversion to the
    // stored type must show at once and not only after a reload.
    auto writer = open();
    ASSERT_TRUE(writer->setValue(c.key, c.value));
    const auto inMemory = writer->valueForKey(c.key);
    ASSERT_TRUE(inMemory.has_value());
    EXPECT_TRUE(sameStoredValue(expected, *inMemory)) << inMemory->toString().toStdString();
  }
  auto reader = open();
  EXPECT_THAT(reader->keys(), ElementsAre(c.key));
  // Reads through the getter of the expected type, so a value stored under a wrong type reads as
  // absent and fails at the next line.
  const auto read = typedRead(*reader, c.key, expected.metaType().id());
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(sameStoredValue(expected, *read)) << "read back " << read->typeName() << " "
                                                 << read->toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Values, UserDefaultsRoundTripTest, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A value of another type reads as absent. --------------------------------

TEST_F(UserDefaultsTest, EveryGetterOfAnotherTypeReadsAbsent) {
  // Values chosen to look alike across types: 1, 2.0, "1", ...
  const std::vector<std::pair<QString, QVariant>> samples{
      {"bool", true},
      {"integer", qlonglong(1)},
      {"double", 2.0},
      {"string", QStringLiteral("1")},
      {"date", utc(2020, 1, 1, 0, 0, 0, 0)},
      {"data", QByteArray("1")},
      {"array", QVariantList{qlonglong(1)}},
      {"dictionary", QVariantMap{{QStringLiteral("1"), qlonglong(1)}}},
  };
  {
    auto writer = open();
    for (const auto& [key, value] : samples) ASSERT_TRUE(writer->setValue(key, value));
  }
  auto reader = open();
  // Eight samples read through eight getters make 64 reads, and only the eight where the types
  // agree may give a value. The integer 1 must not read as true, nor 2.0 as an integer.
  for (const auto& [key, value] : samples) {
    for (int type : allTypes) {
      SCOPED_TRACE(key.toStdString() + " read as " + QMetaType(type).name());
      EXPECT_EQ(typedRead(*reader, key, type).has_value(), type == value.metaType().id());
    }
  }
  EXPECT_FALSE(reader->boolForKey("missing").has_value());
  EXPECT_FALSE(reader->contains("missing"));
}

TEST_F(UserDefaultsTest, WritesTaggedValuesWithLargeIntegersAsText) {
  auto defaults = open();
  defaults->setInteger("small", 5);
  // 2^63 - 1 is beyond what a double holds exactly, so it is expected in the file as a string,
  // while 5 stays a number.
  defaults->setInteger("large", std::numeric_limits<qint64>::max());
  defaults->setDouble("whole", 2.0);
  defaults->setDate("date", utc(2026, 1, 2, 3, 4, 5, 6));
  defaults->setData("data", QByteArray("hi"));
  defaults->setArray("array", {true});

  const QJsonObject values = fileValues();
  // Builds the entry as the file holds it. The type name has to stand beside the value because
  // JSON has one number type: the whole double 2.0 and an integer 2 look the same without it.
  auto tag = [](const char* type, const QJsonValue& value) { return QJsonObject{{"type", type}, {"value", value}}; };
  EXPECT_EQ(values.value("small").toObject(), tag("integer", 5));
  EXPECT_EQ(values.value("large").toObject(), tag("integer", "9223372036854775807"));
  EXPECT_EQ(values.value("whole").toObject(), tag("double", 2.0));
  EXPECT_EQ(values.value("date").toObject(), tag("date", "2026-01-02T03:04:05.006Z"));
  // The bytes of "hi" in Base64.
  EXPECT_EQ(values.value("data").toObject(), tag("data", "aGk="));
  // Elements carry their own type tag, just like top-level entries.
  EXPECT_EQ(values.value("array").toObject(), tag("array", QJsonArray{tag("bool", true)}));
}

TEST_F(UserDefaultsTest, RefusesUnsupportedValuesAndKeepsTheStoredOne) {
  auto defaults = open();
  defaults->setInteger("k", 1);
  // One value for each way to be refused: no value, a foreign type, 2^64 - 1, which no signed
  // 64-bit integer holds, and an invalid date. The last two hide the bad part inside a container,
  // where one bad element at any depth refuses the whole value.
  const std::vector<std::pair<const char*, QVariant>> refused{
      {"invalid", QVariant()},
      {"other type", QVariant::fromValue(QPoint(1, 2))},
      {"unsigned too large", QVariant::fromValue(std::numeric_limits<qulonglong>::max())},
      {"invalid date", QDateTime()},
      {"bad element", QVariantList{qlonglong(1), QVariant::fromValue(QPoint(1, 2))}},
      {"bad nested entry", QVariantMap{{"inner", QVariantMap{{"x", QVariant()}}}}},
  };
  // Attached after the first set, so the count covers only the refused ones and must stay at zero.
  QSignalSpy changes(defaults.get(), &UserDefaults::valueChanged);
  for (const auto& [name, value] : refused) {
    SCOPED_TRACE(name);
    // A new capture for each value, so that an error from an earlier round can't stand in for a
    // missing one.
    LogCapture log;
    EXPECT_FALSE(defaults->setValue("k", value));
    EXPECT_EQ(defaults->integerForKey("k"), 1);
    EXPECT_THAT(log.errors(), Contains(HasSubstr("\"k\" not stored")));
  }
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(open()->integerForKey("k"), 1);
}

// ---- Atomic writes. --------------------------------------------------------

TEST_F(UserDefaultsTest, EveryChangeLeavesOneCompleteFileThatAnotherInstanceReads) {
  auto writer = open();
  for (int i = 0; i < 20; ++i) {
    const QString key = QStringLiteral("key%1").arg(i);
    writer->setInteger(key, i);
    writer->flush();
    // The flush has just returned, so a temporary still in the folder would be one left behind.
    EXPECT_THAT(folderEntries(), ElementsAre("defaults.json")) << "after set " << i;
    // After round i the file holds keys 0 to i, which is i + 1 entries: each save writes the whole
    // set, not just the last change.
    EXPECT_EQ(fileValues().size(), i + 1);
    auto reader = open();
    for (int j = 0; j <= i; ++j) EXPECT_EQ(reader->integerForKey(QStringLiteral("key%1").arg(j)), j);
  }
  writer->remove("key0");
  // There is no flush between the removal and this line: a new instance on the same path has to
  // see the change all the same.
  EXPECT_FALSE(open()->contains("key0"));
  EXPECT_EQ(open()->keys().size(), 19);
}

TEST_F(UserDefaultsTest, WriteFailureIsLoggedAndKeepsTheValueInMemory) {
  // A regular file where the folder should be: neither root nor anyone else
  // can create the store there.
  QFile blocker(dir_.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The path treats a regular file as a folder, so creating the folder fails on each save.
  UserDefaults defaults(blocker.fileName() + "/defaults.json");

  LogCapture log;
  QSignalSpy changes(&defaults, &UserDefaults::valueChanged);
  defaults.setString("k", "v");
  EXPECT_EQ(defaults.stringForKey("k"), QString("v"));
  // The signal tells of the change in memory, which happened even though the save fails.
  EXPECT_EQ(changes.count(), 1);
  // The save runs apart from the set, so its error line is certain to be there only after the
  // flush.
  defaults.flush();
  EXPECT_THAT(log.errors(), ElementsAre(HasSubstr("Can't save user defaults to " + blocker.fileName().toStdString())));
}

TEST_F(UserDefaultsTest, AChangeReplacesTheFileInsteadOfWritingIntoIt) {
  auto defaults = open();
  defaults->setString("k", "old");
  defaults->flush();
  // A second name for the file as it is now: a rewrite in place would
  // change what it holds too.
  const QString oldName = dir_.filePath(QStringLiteral("old-defaults.json"));
  // A hard link shares the file's content with the first name. If the store puts a new file in
  // place of the old one, this name keeps the old content; if it wrote into the file, both names
  // would show "new".
  ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(oldName).constData()), 0);
  defaults->setString("k", "new");
  defaults->flush();
  EXPECT_EQ(open()->stringForKey("k"), QString("new"));
  // Opened as a store of its own, the second name still gives the value from before the change.
  EXPECT_EQ(UserDefaults(oldName).stringForKey("k"), QString("old"));
}

TEST_F(UserDefaultsTest, ManyChangesInARowAllReachTheFileOnceTheWriterCatchesUp) {
  auto defaults = open();
  // Many changes in a row return without the disk; what is in the file once
  // the writer has caught up is every one of them.
  for (int i = 0; i < 300; ++i) defaults->setInteger(QStringLiteral("k%1").arg(i), i);
  defaults.reset();  // the destructor waits for the writer
  auto reader = open();
  EXPECT_EQ(reader->keys().size(), 300);
  EXPECT_EQ(reader->integerForKey("k299"), 299);
  // However many saves the 300 changes were gathered into, none may leave a temporary behind.
  EXPECT_THAT(folderEntries(), ElementsAre("defaults.json"));
}

TEST_F(UserDefaultsTest, StaleTemporariesOfAKilledWriteAreRemovedAtStart) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  // Leaves the start of an unfinished save under the given name and dates it back. The flush comes
  // before the time is set, because a write reaching the disk later would make the file look new
  // again.
  const auto touch = [this](const QString& name, int secondsAgo) {
    QFile file(folder() + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": 1, \"values\": {");
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
  };
  // Only this one may go: it has the form of the store's temporaries and is an hour old. The
  // second is too fresh, the third is a broken file kept aside, and the fourth belongs to another
  // file.
  touch(QStringLiteral("defaults.json.Ab3dE9"), 3600);
  touch(QStringLiteral("defaults.json.Qx7pLm"), 0);  // a write under way elsewhere
  touch(QStringLiteral("defaults.json.corrupt-20260101-000000"), 3600);
  touch(QStringLiteral("notes.txt.Ab3dE9"), 3600);
  auto defaults = open();
  // The removal happens while the store is opened; nothing was set, so there is no defaults.json
  // either.
  EXPECT_THAT(folderEntries(), ::testing::UnorderedElementsAre("defaults.json.Qx7pLm", "defaults.json.corrupt-20260101-000000",
                                                               "notes.txt.Ab3dE9"));
}

TEST_F(UserDefaultsTest, AFileFarLargerThanSettingsIsKeptAsideUnread) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  {
    // 30 MB of a valid defaults file: one long string.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text around the chunks keeps the JSON valid, so it is the size alone, 30 times 1048576
    // bytes, that gets the file put aside.
    file.write(R"({"version": 1, "values": {"big": {"type": "string", "value": ")");
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 30; ++i) file.write(chunk);
    file.write(R"("}}})");
  }
  LogCapture log;
  auto defaults = open();
  EXPECT_FALSE(defaults->contains("big"));
  // The file was moved, not copied, so the path is free for the new store's first save.
  EXPECT_FALSE(QFile::exists(path()));
  const QStringList entries = folderEntries();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_TRUE(entries[0].startsWith(QStringLiteral("defaults.json.corrupt-")));
  EXPECT_THAT(log.errors(), ElementsAre(HasSubstr("far more than settings take")));
  defaults->setBool("fresh", true);
  EXPECT_EQ(open()->boolForKey("fresh"), true);
}

// ---- Broken files. ---------------------------------------------------------

struct CorruptCase {
  const char* name;
  QByteArray bytes;
};
void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

class UserDefaultsCorruptFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<CorruptCase> {};

// A file that can't be used as a whole is renamed with its content untouched, one error line names
// the new path, and the store goes on empty.
TEST_P(UserDefaultsCorruptFileTest, IsKeptAsideAndTheStoreStartsEmpty) {
  const QByteArray bytes = GetParam().bytes;
  writeFile(bytes);

  LogCapture log;
  auto defaults = open();
  EXPECT_THAT(defaults->keys(), IsEmpty());

  const QStringList entries = folderEntries();
  ASSERT_EQ(entries.size(), 1) << entries.join(", ").toStdString();
  // Eight digits, a hyphen and six digits, as in 20260101-000000, with nothing after them when the
  // name is not taken yet.
  EXPECT_TRUE(QRegularExpression("^defaults\\.json\\.corrupt-\\d{8}-\\d{6}$").match(entries[0]).hasMatch())
      << entries[0].toStdString();
  const QString keptPath = folder() + "/" + entries[0];
  QFile kept(keptPath);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // Compared byte for byte, so that whatever the user had in the file can still be recovered.
  EXPECT_EQ(kept.readAll(), bytes);
  kept.close();
  EXPECT_THAT(log.errors(), ElementsAre(HasSubstr(keptPath.toStdString())));

  // The store works on; the kept file stays as it was.
  defaults->setBool("fresh", true);
  // The new file is written under the usual name, beside the one kept aside.
  EXPECT_EQ(open()->boolForKey("fresh"), true);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), bytes);
}

// Cut-off JSON, an empty file, raw bytes, a root that is no object, a version other than 1, no
// version, and values that are no object. An empty file counts as broken, unlike a missing one.
// The raw bytes need their length given because they start with a zero byte.
INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsCorruptFileTest,
                         ::testing::Values(CorruptCase{"NotJson", "{\"version\":1,\"values\":{"},
                                           CorruptCase{"Empty", ""},
                                           CorruptCase{"Binary", QByteArray("\x00\xff\xfe", 3)},
                                           CorruptCase{"ArrayRoot", "[1,2]"},
                                           CorruptCase{"OtherVersion", "{\"version\":2,\"values\":{}}"},
                                           CorruptCase{"NoVersion", "{\"values\":{}}"},
                                           CorruptCase{"ValuesNotObject", "{\"version\":1,\"values\":[]}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
  writeFile("first");
  // The instance lasts for this statement only; opening it is enough to move the broken file
  // aside.
  open();
  writeFile("second");
  open();
  QStringList entries = folderEntries();
  // Both opens normally fall into the same second and would choose the same name, so the second
  // has to find another instead of overwriting the first.
  ASSERT_EQ(entries.size(), 2);
  QByteArray contents;
  for (const QString& entry : entries) {
    QFile file(folder() + "/" + entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    contents += file.readAll() + " ";
  }
  // The listing is sorted by name, which need not be the order in which the files were made.
  EXPECT_TRUE(contents == "first second " || contents == "second first ") << contents.toStdString();
}

TEST_F(UserDefaultsTest, BadEntriesAreSkippedAndKeptWhileTheOthersLoad) {
  // Each entry fails in its own way: 1.5 is no integer, "color" is no known type, the Base64 and
  // the date don't parse, a text is no bool, 5 has no tag, and one entry has no value. In the
  // last, one bad element spoils the whole array, although the bool before it is good.
  const QJsonObject badEntries{
      {"fraction", QJsonObject{{"type", "integer"}, {"value", 1.5}}},
      {"unknownType", QJsonObject{{"type", "color"}, {"value", "red"}}},
      {"badBase64", QJsonObject{{"type", "data"}, {"value", "!!!"}}},
      {"badDate", QJsonObject{{"type", "date"}, {"value", "yesterday"}}},
      {"boolAsText", QJsonObject{{"type", "bool"}, {"value", "true"}}},
      {"untagged", 5},
      {"noValue", QJsonObject{{"type", "string"}}},
      {"badElement",
       QJsonObject{{"type", "array"},
                   {"value", QJsonArray{QJsonObject{{"type", "bool"}, {"value", true}}, QJsonObject{{"type", "x"}}}}}},
  };
  QJsonObject values = badEntries;
  values.insert("good", QJsonObject{{"type", "integer"}, {"value", 5}});
  // Kept out of badEntries because the test sets this key later, while the others are compared
  // with the file unchanged at the end.
  values.insert("replaced", QJsonObject{{"type", "color"}, {"value", "blue"}});
  writeFile(QJsonDocument(QJsonObject{{"version", 1}, {"values", values}}).toJson());

  LogCapture log;
  auto defaults = open();
  EXPECT_THAT(defaults->keys(), ElementsAre("good"));
  EXPECT_EQ(defaults->integerForKey("good"), 5);
  // Bad entries alone don't make the file a broken one: it stays in place and is not put aside.
  EXPECT_THAT(folderEntries(), ElementsAre("defaults.json"));
  std::vector<::testing::Matcher<std::string>> logged;
  // One error line for each unreadable key: the eight bad entries and "replaced" make nine. Their
  // order is left open.
  for (const QString& key : values.keys())
    if (key != "good") logged.push_back(HasSubstr("\"" + key.toStdString() + "\""));
  EXPECT_THAT(log.errors(), UnorderedElementsAreArray(logged));

  // Later writes keep the entries they could not read, until the key is set.
  defaults->setString("replaced", "now a string");
  defaults->setBool("other", true);
  const QJsonObject written = fileValues();
  // The file is written anew from memory, so these entries survive only if the store carries along
  // what it could not read.
  for (const QString& key : badEntries.keys()) EXPECT_EQ(written.value(key), badEntries.value(key)) << key.toStdString();
  EXPECT_EQ(open()->stringForKey("replaced"), QString("now a string"));
}

// The entry the program could not read is gone from the file once the
// program sets or removes its key: the log says so, with what it was.
TEST_F(UserDefaultsTest, AnUnreadableEntryTheProgramWritesOverIsNamedInTheLog) {
  writeFile(R"({"version":1,"values":{"enableScreenshotSound":{"type":"bool","value":{}},)"
            R"("gone":{"type":"color","value":"red"},"kept":{"type":"color","value":"blue"}}})");
  auto defaults = open();
  // Starts after the store is open, so the errors about loading these entries are not among those
  // compared below.
  LogCapture log;
  defaults->setBool("enableScreenshotSound", true);
  defaults->remove("gone");
  defaults->setBool("enableScreenshotSound", false);  // nothing unread is lost this time
  defaults->setBool("other", true);
  // Exactly two lines, in the order of the calls. Each quotes the lost entry as JSON, because the
  // log is the last place where it can be found.
  EXPECT_THAT(log.errors(),
              ElementsAre(AllOf(HasSubstr("\"enableScreenshotSound\""), HasSubstr("was replaced"),
                                HasSubstr(R"({"type":"bool","value":{}})")),
                          AllOf(HasSubstr("\"gone\""), HasSubstr("was removed"), HasSubstr(R"("value":"red")"))));
  const QJsonObject written = fileValues();
  // The unreadable entry whose key was not touched has gone through the later saves unchanged.
  EXPECT_EQ(written.value("kept"), (QJsonObject{{"type", "color"}, {"value", "blue"}}));
  EXPECT_FALSE(written.contains("gone"));
}

// ---- Change notification. --------------------------------------------------

TEST_F(UserDefaultsTest, SignalsOncePerRealChange) {
  auto defaults = open();
  QSignalSpy changes(defaults.get(), &UserDefaults::valueChanged);
  // Returns the keys signalled since the last call and clears the spy, so each check below sees
  // only the steps just before it.
  auto changedKeys = [&] {
    QStringList keys;
    for (const QList<QVariant>& arguments : changes) keys.append(arguments.at(0).toString());
    changes.clear();
    return keys;
  };

  defaults->setInteger("k", 1);
  EXPECT_THAT(changedKeys(), ElementsAre("k"));
  defaults->setInteger("k", 1);
  // An int becomes a qlonglong before it is compared, so this is the value already stored and not
  // a change.
  defaults->setValue("k", int(1));
  EXPECT_THAT(changedKeys(), IsEmpty());
  defaults->setDouble("k", 1.0);  // same number, other type: a change
  EXPECT_THAT(changedKeys(), ElementsAre("k"));
  defaults->setArray("list", {qlonglong(1), QStringLiteral("a")});
  defaults->setArray("list", {qlonglong(1), QStringLiteral("a")});
  defaults->setDictionary("map", {{"x", utc(2020, 1, 1, 0, 0, 0, 1)}});
  defaults->setDictionary("map", {{"x", utc(2020, 1, 1, 0, 0, 0, 1)}});
  // With plain number comparison a NaN would differ from itself, and the second set would signal
  // again.
  defaults->setDouble("nan", std::nan(""));
  defaults->setDouble("nan", std::nan(""));
  EXPECT_THAT(changedKeys(), ElementsAre("list", "map", "nan"));
  // The date differs by one millisecond, inside a dictionary: the comparison has to go all the way
  // down.
  defaults->setDictionary("map", {{"x", utc(2020, 1, 1, 0, 0, 0, 2)}});
  EXPECT_THAT(changedKeys(), ElementsAre("map"));
  // Only the first removal takes something away; the second and the one of an unknown key have
  // nothing to tell.
  defaults->remove("k");
  defaults->remove("k");
  defaults->remove("never set");
  EXPECT_THAT(changedKeys(), ElementsAre("k"));
}

TEST_F(UserDefaultsTest, ObserverIsCalledOnTheChangingThreadUntilItsHandleEnds) {
  auto defaults = open();
  std::vector<std::pair<std::thread::id, std::optional<qint64>>> calls;
  // Held by pointer so that the handle can be destroyed in the middle of the test.
  auto observation = std::make_unique<Cancellable>(defaults->observe("k", [&] {
    // Runs outside the store's lock: reading back does not deadlock.
    calls.emplace_back(std::this_thread::get_id(), defaults->integerForKey("k"));
  }));
  int otherCalls = 0;
  Cancellable other = defaults->observe("other", [&] { ++otherCalls; });

  std::thread::id writerThread;
  std::thread writer([&] {
    writerThread = std::this_thread::get_id();
    defaults->setInteger("k", 1);
    // The same value again: no call, which is why two calls are expected below and not three.
    defaults->setInteger("k", 1);
  });
  // The list of calls has no lock of its own: the join makes the writer thread's entry visible
  // here before the next set adds one.
  writer.join();
  defaults->setInteger("k", 2);
  ASSERT_EQ(calls.size(), 2u);
  // The recorded thread shows that the callback ran on the thread that made the change, and the
  // value that the store already held the new one.
  EXPECT_EQ(calls[0], std::make_pair(writerThread, std::optional<qint64>(1)));
  EXPECT_EQ(calls[1], std::make_pair(std::this_thread::get_id(), std::optional<qint64>(2)));
  EXPECT_EQ(otherCalls, 0);

  // Destroying the handle ends the observation, with no explicit cancel.
  observation.reset();
  defaults->setInteger("k", 3);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(UserDefaultsTest, ObservationHandleMayOutliveTheStore) {
  int calls = 0;
  // Declared outside the block so that it is still there when the store is destroyed.
  Cancellable observation;
  {
    auto defaults = open();
    observation = defaults->observe("k", [&] { ++calls; });
    defaults->setBool("k", true);
  }
  EXPECT_EQ(calls, 1);
  // The handle is active until it is cancelled; the end of the store does not change that.
  EXPECT_TRUE(observation.isActive());
  observation.cancel();  // the store is gone: nothing to do, nothing to crash
}

TEST_F(UserDefaultsTest, CallbackMayEndAnotherObservationOfTheSameChange) {
  auto defaults = open();
  int secondCalls = 0;
  Cancellable second;
  // The callback refers to a handle that is assigned only in the next statement, which works
  // because no change happens in between.
  Cancellable first = defaults->observe("k", [&] { second.cancel(); });
  second = defaults->observe("k", [&] { ++secondCalls; });
  defaults->setBool("k", true);
  // The change concerns both observers when it starts, but the first ends the second before its
  // turn. Calling from a list gathered beforehand, without looking again, would give 1.
  EXPECT_EQ(secondCalls, 0);
}

// ---- Threads. --------------------------------------------------------------

TEST_F(UserDefaultsTest, ConcurrentSetsFromManyThreadsLoseNoKey) {
  constexpr int threadCount = 8;
  constexpr int keysPerThread = 50;
  auto defaults = open();
  std::atomic<int> observed{0};
  Cancellable observation = defaults->observe("t3.k7", [&] { ++observed; });

  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < keysPerThread; ++k) {
        // The values are distinct because k stays below 1000: thread 3 stores 3007 under "t3.k7".
        // The reads that follow, of all keys and of the next thread's key, mix readers with
        // writers; what they return depends on timing and is not checked.
        defaults->setInteger(QStringLiteral("t%1.k%2").arg(t).arg(k), t * 1000 + k);
        (void)defaults->keys();
        (void)defaults->integerForKey(QStringLiteral("t%1.k%2").arg((t + 1) % threadCount).arg(k));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // One thread sets this key, and once, so the traffic on the other 399 keys must not reach its
  // observer.
  EXPECT_EQ(observed.load(), 1);
  EXPECT_EQ(defaults->keys().size(), threadCount * keysPerThread);
  // Reads the file after a flush: all 400 keys must be there, not just those in memory.
  EXPECT_EQ(fileValues().size(), threadCount * keysPerThread);
  auto reader = open();
  for (int t = 0; t < threadCount; ++t)
    for (int k = 0; k < keysPerThread; ++k)
      EXPECT_EQ(reader->integerForKey(QStringLiteral("t%1.k%2").arg(t).arg(k)), t * 1000 + k);
}

TEST(UserDefaultsStandardTest, LivesUnderTheConfigFolderAndIsOneInstance) {
  QTemporaryDir config;
  // The variable belongs to the whole process, so its value is put back at the end for the tests
  // that follow.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  EXPECT_EQ(UserDefaults::standardFilePath(), config.path() + "/Kelvo/defaults.json");

  // First use from several threads at once still makes one store. (The
  // configuration folder stays redirected, so a first use here touches no
  // real settings.)
  std::vector<UserDefaults*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector that already has its full size, so the slots need
  // no lock.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &UserDefaults::standard(); });
  for (std::thread& thread : threads) thread.join();
  for (UserDefaults* instance : seen) EXPECT_EQ(instance, &UserDefaults::standard());

  // A null array means the variable was not set at all, which is different from set but empty, so
  // it is removed again rather than set to an empty value.
  if (saved.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", saved);
  }
}

// The standard store's writer ends with the application object: a failed
// save under way as the program ends finishes before the process tears down
// what its error line goes through, and nothing of the store runs past it.
// The second process below is a program's end, as its main returns.
TEST(UserDefaultsStandardTest, AFailedSaveAtTheProgramsEndIsOverBeforeTheProcessEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notAFolder = dir.filePath(QStringLiteral("file"));
  // Creates an empty file; the temporary QFile closes it at the end of the statement.
  ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No folder can be made there: every save fails.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), notAFolder + QStringLiteral("/config"));
  child.setProcessEnvironment(environment);
  // Runs this same test program again, limited to the one test that follows.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=UserDefaultsEndProcess.ChangesTheStandardStoreAndEnds")});
  ASSERT_TRUE(child.waitForStarted(10000));
  const bool finished = child.waitForFinished(20000);
  // A child that hangs is ended here, and its output is collected before the assertion below, so
  // that the failure message can show it.
  if (!finished) child.kill();
  const QString output = QString::fromUtf8(child.readAllStandardOutput());
  const QString errors = QString::fromUtf8(child.readAllStandardError());
  ASSERT_TRUE(finished) << "the process's end hangs\n" << errors.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  // Zero also means that the child's own test passed.
  EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
  // Shows that a save was really tried and failed, and that its error line still got out at the
  // end.
  EXPECT_THAT(errors.toStdString(), HasSubstr("Can't save user defaults to " + notAFolder.toStdString()));
  // The line break belongs to the match: without it, 10 or more threads would pass as 1.
  EXPECT_THAT(output.toStdString(), HasSubstr("threads left once the application object is gone: 1\n"));
}

// The second process of the test above, not a test of its own: changes the
// standard store in a burst, so that a save is under way when main returns,
// and tells how many threads are left after the application object is gone.
TEST(UserDefaultsEndProcess, ChangesTheStandardStoreAndEnds) {
  // Called after main's application object is destroyed, before the
  // process's own teardown.
  std::atexit([] {
    // The other threads' names. A thread that was joined is still listed
    // for a moment after the join returned, until the kernel is done with
    // it: they are counted once only this one is listed, or after 5 s.
    const auto others = [] {
      // Linux lists each thread of the process as a folder named by its id under /proc/self/task,
      // so the caller's own id has to be left out.
      const QString self = QString::number(::gettid());
      QStringList names;
      for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self) continue;
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread may be gone between the listing and this read; its id then stands in for the
        // name until the next listing drops it.
        names.append(name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll()).trimmed() : task);
      }
      return names;
    };
    QStringList left = others();
    // Lists the threads again after each millisecond, and stops as soon as none is left or the
    // five seconds are over.
    for (const QDeadlineTimer deadline(5000); !left.isEmpty() && !deadline.hasExpired(); left = others()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The calling thread is not in the list, so one is added: 1 means that it is alone.
    std::printf("threads left once the application object is gone: %d\n", int(left.size()) + 1);
    if (!left.isEmpty()) std::printf("still running: %s\n", qPrintable(left.join(QStringLiteral(", "))));
    // Standard output is a pipe to the parent here and so is buffered; the flush sends the lines
    // without relying on the rest of the teardown.
    std::fflush(stdout);
  });
  // No flush follows, on purpose of the case: the test returns with changes that may still wait
  // for the writer, and the end of the application object has to deal with them.
  for (int i = 0; i < 300; ++i) UserDefaults::standard().setInteger(QStringLiteral("change%1").arg(i), i);
}

}  // namespace
}  // namespace kelvo
