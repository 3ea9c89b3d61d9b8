#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo {

// Enumerations with a raw value (a text or an integer) specialise
// RawValueTable<E> with
//   static constexpr std::array<std::pair<E, Raw>, N> cases{...};
// where Raw is std::string_view (Latin-1 text) or int, listing every case in
// declaration order. rawValue / fromRawValue / allCases work on any of them.
template <class E>
struct RawValueTable;

namespace raw_value_detail {
template <class E>
using RawType = typename std::remove_cvref_t<decltype(RawValueTable<E>::cases[0].second)>;
template <class E>
inline constexpr bool isText = std::is_same_v<RawType<E>, std::string_view>;
}  // namespace raw_value_detail

// The case's raw value: a QString for text tables, an int for integer tables.
template <class E>
auto rawValue(E value) {
  for (const auto& [item, raw] : RawValueTable<E>::cases) {
    if (item == value) {
      if constexpr (raw_value_detail::isText<E>) {
        return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
      } else {
        return raw;
      }
    }
  }
  // Every case is in the table; an out-of-range value gets the first raw value.
  const auto& first = RawValueTable<E>::cases[0].second;
  if constexpr (raw_value_detail::isText<E>) {
    return QString::fromLatin1(first.data(), static_cast<qsizetype>(first.size()));
  } else {
    return first;
  }
}

// The case whose raw text matches exactly, or none.
template <class E>
  requires raw_value_detail::isText<E>
std::optional<E> fromRawValue(const QString& text) {
  for (const auto& [item, raw] : RawValueTable<E>::cases) {
    if (text == QLatin1String(raw.data(), static_cast<qsizetype>(raw.size()))) return item;
  }
  return std::nullopt;
}

// The case with this integer raw value, or none.
template <class E>
  requires(!raw_value_detail::isText<E>)
std::optional<E> fromRawValue(qint64 value) {
  for (const auto& [item, raw] : RawValueTable<E>::cases) {
    if (value == raw) return item;
  }
  return std::nullopt;
}

// Every case in declaration order.
template <class E>
std::vector<E> allCases() {
  std::vector<E> result;
  result.reserve(RawValueTable<E>::cases.size());
  for (const auto& entry : RawValueTable<E>::cases) result.push_back(entry.first);
  return result;
}

}  // namespace kelvo
