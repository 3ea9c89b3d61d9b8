#pragma once

#include "platform/reactive/cancellable.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>

namespace kelvo {

// The user defaults: a typed key-value store kept in one JSON file and
// rewritten atomically after changes. The rewrite runs on a thread of the
// store's own, so the thread that made the change never waits for the disk;
// changes made while a rewrite is under way are written together by the next
// one. A store made later for the same file (in this process) first waits
// for the pending rewrites, and so does the store's destructor.
//
// A stored value is a QVariant of exactly one of these types:
//   bool        QMetaType::Bool
//   integer     QMetaType::LongLong   (qint64)
//   double      QMetaType::Double
//   string      QMetaType::QString
//   date        QMetaType::QDateTime  (UTC, millisecond precision)
//   data        QMetaType::QByteArray
//   array       QMetaType::QVariantList  of these types
//   dictionary  QMetaType::QVariantMap   of these types
// Reads are typed: a value of another type reads as absent, so an integer 1
// is not a bool and a double 2.0 is not an integer.
//
// Every member is safe to call from any thread. valueChanged and observer
// callbacks run on the thread that made the change, after the store's lock
// has been released, so they may read or write the store themselves.
class UserDefaults : public QObject {
  Q_OBJECT

 public:
  // The process-wide store, $XDG_CONFIG_HOME/Kelvo/defaults.json. Created on
  // first use and never destroyed; its writer thread ends with the
  // application object, and changes after that are written at once by the
  // thread that makes them.
  static UserDefaults& standard();
  // GenericConfigLocation + "/Kelvo/defaults.json".
  static QString standardFilePath();

  // Loads the file; a missing file is an empty store. A file that cannot be
  // read as a defaults file is moved aside (see the .cpp) and the store
  // starts empty.
  explicit UserDefaults(QString filePath, QObject* parent = nullptr);
  ~UserDefaults() override;

  QString filePath() const { return filePath_; }

  std::optional<bool> boolForKey(const QString& key) const;
  std::optional<qint64> integerForKey(const QString& key) const;
  std::optional<double> doubleForKey(const QString& key) const;
  std::optional<QString> stringForKey(const QString& key) const;
  std::optional<QDateTime> dateForKey(const QString& key) const;
  std::optional<QByteArray> dataForKey(const QString& key) const;
  std::optional<QVariantList> arrayForKey(const QString& key) const;
  std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
  // The stored value with its exact type, whatever it is.
  std::optional<QVariant> valueForKey(const QString& key) const;

  bool contains(const QString& key) const;
  QStringList keys() const;

  void setBool(const QString& key, bool value);
  void setInteger(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const QString& value);
  // Stored in UTC, truncated to the millisecond; an invalid date or one
  // outside the years 1..9999 is refused like setValue refuses a value.
  void setDate(const QString& key, const QDateTime& value);
  void setData(const QString& key, const QByteArray& value);
  // Elements follow the rules of setValue; an unsupported element refuses
  // the whole value.
  void setArray(const QString& key, const QVariantList& value);
  void setDictionary(const QString& key, const QVariantMap& value);
  // Stores any supported value. Narrower integer types (int, uint, short,
  // long, ...) become integer, float becomes double, QStringList becomes an
  // array of strings and QVariantHash a dictionary, also inside arrays and
  // dictionaries. Anything else (an invalid QVariant, other types, an
  // unsigned value above the qint64 range) is refused: logged, store
  // unchanged, false returned.
  bool setValue(const QString& key, const QVariant& value);

  void remove(const QString& key);

  // Calls `callback` after every real change of `key` (set to a different
  // value, or removed), synchronously on the thread that made the change.
  // The observation ends when the returned handle is cancelled or destroyed;
  // the handle may outlive the store. A call already under way on another
  // thread when the handle is cancelled still finishes.
  [[nodiscard]] Cancellable observe(const QString& key, std::function<void()> callback);

  // Waits until every change made so far is in the file (or its write has
  // failed and been logged).
  void flush();
  // flush() of every store of this process kept in `filePath`.
  static void flushAll(const QString& filePath);

  // A defaults file larger than this is no settings file: it is moved aside
  // like a broken one instead of being read.
  static constexpr qint64 maximumFileSize = 8 * 1024 * 1024;
  // How much of an unreadable entry the log shows when it is written over.
  static constexpr qsizetype maximumLoggedEntry = 1024;

 signals:
  // Emitted after a set or remove that changed the stored value.
  void valueChanged(const QString& key);

 private:
  struct Observers;

  void load();
  void removeStaleTemporaries();
  void moveAside(const QString& reason);
  void scheduleSave();
  void writerLoop();
  // Waits for the pending writes and ends the writer thread: later changes
  // are written by the thread that makes them.
  void endWriter();
  bool save();
  void change(const QString& key, std::optional<QVariant> value);
  void notify(const QString& key);

  const QString filePath_;
  mutable std::mutex mutex_;
  std::map<QString, QVariant> values_;
  // Entries of the file that could not be decoded, written back unchanged
  // until the key is set or removed.
  QJsonObject undecodedEntries_;
  // Set when a broken file could not be moved aside: changes then stay in
  // memory so that the file is not overwritten.
  bool writesBlocked_ = false;
  std::shared_ptr<Observers> observers_;

  // The writer: `writeRequested_` is raised by each change and taken by the
  // writer thread, which then writes everything stored at that moment.
  std::mutex writeMutex_;
  std::condition_variable writeCondition_;
  bool writeRequested_ = false;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace kelvo
