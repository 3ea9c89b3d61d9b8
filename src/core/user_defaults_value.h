#pragma once

#include "platform/defaults/user_defaults.h"

#include <QString>

#include <limits>
#include <optional>
#include <type_traits>

namespace kelvo {

// How a preference type is read from and written to the user defaults.
// A stored value of another type reads as absent. Integers accept only
// stored integers (and, for int, only values in its range); doubles also
// accept stored integers, since every integer is a valid real number.
template <class T>
struct UserDefaultsCoding;

template <>
struct UserDefaultsCoding<bool> {
  static std::optional<bool> read(const UserDefaults& defaults, const QString& key) { return defaults.boolForKey(key); }
  static void write(UserDefaults& defaults, const QString& key, bool value) { defaults.setBool(key, value); }
};

template <>
struct UserDefaultsCoding<QString> {
  static std::optional<QString> read(const UserDefaults& defaults, const QString& key) {
    return defaults.stringForKey(key);
  }
  static void write(UserDefaults& defaults, const QString& key, const QString& value) {
    defaults.setString(key, value);
  }
};

template <>
struct UserDefaultsCoding<qint64> {
  static std::optional<qint64> read(const UserDefaults& defaults, const QString& key) {
    return defaults.integerForKey(key);
  }
  static void write(UserDefaults& defaults, const QString& key, qint64 value) { defaults.setInteger(key, value); }
};

template <>
struct UserDefaultsCoding<int> {
  static std::optional<int> read(const UserDefaults& defaults, const QString& key) {
    const auto value = defaults.integerForKey(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(*value);
  }
  static void write(UserDefaults& defaults, const QString& key, int value) { defaults.setInteger(key, value); }
};

template <>
struct UserDefaultsCoding<double> {
  static std::optional<double> read(const UserDefaults& defaults, const QString& key) {
    if (const auto value = defaults.doubleForKey(key)) return value;
    if (const auto value = defaults.integerForKey(key)) return static_cast<double>(*value);
    return std::nullopt;
  }
  static void write(UserDefaults& defaults, const QString& key, double value) { defaults.setDouble(key, value); }
};

// A preference bound to one key of the user defaults, with a default.
// Nothing is cached: every read goes to the store.
template <class T>
class UserDefaultsValue {
 public:
  UserDefaultsValue(QString key, T defaultValue, UserDefaults& defaults = UserDefaults::standard())
      : key_(std::move(key)), defaultValue_(std::move(defaultValue)), defaults_(&defaults) {}

  // The stored value when it has this type, otherwise the default.
  T get() const { return UserDefaultsCoding<T>::read(*defaults_, key_).value_or(defaultValue_); }
  void set(const T& value) const { UserDefaultsCoding<T>::write(*defaults_, key_, value); }

  const QString& key() const { return key_; }
  const T& defaultValue() const { return defaultValue_; }

 private:
  QString key_;
  T defaultValue_;
  UserDefaults* defaults_;
};

// A preference bound to one key of the user defaults, without a default.
template <class T>
class UserDefaultsOptionalValue {
 public:
  explicit UserDefaultsOptionalValue(QString key, UserDefaults& defaults = UserDefaults::standard())
      : key_(std::move(key)), defaults_(&defaults) {}

  // The stored value when it has this type, otherwise none.
  std::optional<T> get() const { return UserDefaultsCoding<T>::read(*defaults_, key_); }
  // A value is stored; none removes the key.
  void set(const std::optional<T>& value) const {
    if (value) {
      UserDefaultsCoding<T>::write(*defaults_, key_, *value);
    } else {
      defaults_->remove(key_);
    }
  }

  const QString& key() const { return key_; }

 private:
  QString key_;
  UserDefaults* defaults_;
};

}  // namespace kelvo
