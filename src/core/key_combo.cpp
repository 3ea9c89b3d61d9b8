/*
 * Converts key combinations between Carbon modifier masks, Cocoa flags, Qt modifiers, display text
 * and two stored forms. The modifier conversions share one table, so each direction agrees with
 * the other. The stored forms are a compact JSON archive and a variant map, which use different
 * key names and are not interchangeable. Both readers accept only whole numbers in the unsigned
 * 32-bit range and return nothing instead of a partly filled combination.
 */
#include "core/key_combo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace kelvo {
namespace {

// One modifier in its four notations; the glyph is a null-terminated UTF-16 string.
struct ModifierBits {
  EventModifierFlag flag;
  quint32 carbon;
  const char16_t* glyph;
  Qt::KeyboardModifier qt;
};

// In glyph order.
constexpr ModifierBits modifierBits[] = {
    {EventModifierFlag::command, 256, u"\u2318", Qt::ControlModifier},
    {EventModifierFlag::option, 2048, u"\u2325", Qt::AltModifier},
    {EventModifierFlag::control, 4096, u"\u2303", Qt::MetaModifier},
    {EventModifierFlag::shift, 512, u"\u21E7", Qt::ShiftModifier},
};

// Held in 64 bits so that the comparisons below happen before any narrowing.
constexpr quint64 highestUInt32 = std::numeric_limits<quint32>::max();

// A whole number from 0 to 4294967295 held exactly by a JSON number.
std::optional<quint32> exactUInt32(const QJsonValue& value) {
  // A missing member arrives as an undefined value and fails here, as does a number written as a
  // string.
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // The negated comparison also refuses NaN. The range is tested before the cast because
  // converting an out-of-range double is undefined. 1.5 fails since its truncation is 1, while
  // 4294967295 passes, as a double holds it exactly.
  if (!(number >= 0) || number > double(highestUInt32) || std::trunc(number) != number) return std::nullopt;
  return static_cast<quint32>(number);
}

std::optional<quint32> uint32Entry(const QVariantMap& dictionary, const QString& key) {
  const auto found = dictionary.find(key);
  if (found == dictionary.end()) return std::nullopt;
  // Only integer types are taken. QVariant could convert strings, doubles and booleans too, but
  // those count as malformed entries.
  switch (found->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
      if (found->typeId() == QMetaType::ULongLong || found->typeId() == QMetaType::ULong) {
        const quint64 value = found->toULongLong();
        return value <= highestUInt32 ? std::optional<quint32>(quint32(value)) : std::nullopt;
      }
      // The sign is tested first; cast to unsigned, a negative value would turn into a huge one.
      const qint64 value = found->toLongLong();
      return value >= 0 && quint64(value) <= highestUInt32 ? std::optional<quint32>(quint32(value)) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace shortcut_modifier {

// The modifier's number is the index into the table, so the order of ShortcutModifier's cases must
// match the table's rows. flag() relies on the same order.
QString glyph(ShortcutModifier modifier) { return QString::fromUtf16(modifierBits[int(modifier)].glyph); }

EventModifierFlag flag(ShortcutModifier modifier) { return modifierBits[int(modifier)].flag; }

std::vector<ShortcutModifier> orderedModifiers(EventModifierFlags flags) {
  std::vector<ShortcutModifier> result;
  for (ShortcutModifier modifier : allCases<ShortcutModifier>()) {
    if (flags.testFlag(flag(modifier))) result.push_back(modifier);
  }
  return result;
}

}  // namespace shortcut_modifier

// Bits without a row in the table are dropped, so a round trip may lose them: 768 (256 + 512)
// gives command and shift and comes back as 768, but 1280 (256 + 1024) comes back as 256.
EventModifierFlags carbonToCocoaModifiers(quint32 carbonModifiers) {
  EventModifierFlags flags;
  for (const ModifierBits& bits : modifierBits) {
    if (carbonModifiers & bits.carbon) flags |= bits.flag;
  }
  return flags;
}

quint32 cocoaToCarbonModifiers(EventModifierFlags flags) {
  quint32 carbon = 0;
  for (const ModifierBits& bits : modifierBits) {
    if (flags.testFlag(bits.flag)) carbon |= bits.carbon;
  }
  return carbon;
}

// Qt on macOS by default reports Command as ControlModifier and Control as MetaModifier, which is
// why the table pairs them that way.
Qt::KeyboardModifiers keyboardModifiers(EventModifierFlags flags) {
  Qt::KeyboardModifiers modifiers;
  for (const ModifierBits& bits : modifierBits) {
    if (flags.testFlag(bits.flag)) modifiers |= bits.qt;
  }
  return modifiers;
}

QString KeyCombo::description() const {
  QString text;
  for (ShortcutModifier modifier : shortcut_modifier::orderedModifiers(modifiers())) {
    text += shortcut_modifier::glyph(modifier);
  }
  const std::optional<HotKeyChar> named = key();
  // The modifiers stay visible even when the key code has no known name; only the key itself
  // becomes "?".
  return text + (named ? rawValue(*named) : QStringLiteral("?"));
}

QByteArray KeyCombo::archived() const {
  QJsonObject archive;
  // JSON numbers are doubles, which hold each 32-bit value exactly, so fromArchive() gets the same
  // numbers back.
  archive.insert(QStringLiteral("carbonKeyCode"), double(carbonKeyCode));
  archive.insert(QStringLiteral("carbonModifiers"), double(carbonModifiers));
  return QJsonDocument(archive).toJson(QJsonDocument::Compact);
}

// The error text is written only on failure and only if a pointer is given. The checks run in
// order, so with both numbers bad the key code is the one reported.
std::optional<KeyCombo> KeyCombo::fromArchive(const QByteArray& data, QString* error) {
  const auto fail = [error](const QString& reason) -> std::optional<KeyCombo> {
    if (error) *error = reason;
    return std::nullopt;
  };
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("The data isn't in the correct format: ") + parseError.errorString());
  }
  if (!document.isObject()) return fail(QStringLiteral("The data isn't in the correct format: not a keyed archive"));
  const QJsonObject archive = document.object();
  const std::optional<quint32> code = exactUInt32(archive.value(QStringLiteral("carbonKeyCode")));
  if (!code) return fail(QStringLiteral("The value under \"carbonKeyCode\" is missing or not an unsigned 32-bit number"));
  const std::optional<quint32> mask = exactUInt32(archive.value(QStringLiteral("carbonModifiers")));
  if (!mask) return fail(QStringLiteral("The value under \"carbonModifiers\" is missing or not an unsigned 32-bit number"));
  return KeyCombo(*code, *mask);
}

QVariantMap KeyCombo::dictionary() const {
  // Stored as signed 64-bit integers, which fit the whole unsigned 32-bit range and are among the
  // types uint32Entry() accepts.
  return {{QStringLiteral("keyCode"), qint64(carbonKeyCode)}, {QStringLiteral("modifiers"), qint64(carbonModifiers)}};
}

std::optional<KeyCombo> KeyCombo::fromDictionary(const QVariantMap& dictionary) {
  const std::optional<quint32> code = uint32Entry(dictionary, QStringLiteral("keyCode"));
  const std::optional<quint32> mask = uint32Entry(dictionary, QStringLiteral("modifiers"));
  // Zero is a valid entry in both places; only a missing or unusable one refuses the map.
  if (!code || !mask) return std::nullopt;
  return KeyCombo(*code, *mask);
}

}  // namespace kelvo
