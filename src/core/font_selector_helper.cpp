/*
 * Lists the faces of a font family and turns a stored family and PostScript name back into a font
 * to draw with. systemMemberDescriptions() describes the faces as loose four-value lists, taking
 * the PostScript name from the font's own "name" table where it can. availableMembers() turns such
 * lists, from that source or from one given to the constructor, into FontMember values.
 * isMissing() and resolvedFont() are static and ask the system source directly, so a source given
 * to the constructor has no effect on them.
 */
#include "core/font_selector_helper.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

namespace kelvo {

namespace {
const QString builtInFamily = QStringLiteral("Helvetica Neue");
const QString builtInFont = QStringLiteral("HelveticaNeue-Bold");

bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// Tests the stored type, not whether it converts: a QVariant with the text "700" would convert to
// a number as well.
bool isNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// The PostScript name (name ID 6) from an OpenType "name" table.
QString postScriptNameFromNameTable(const QByteArray& table) {
  // Gives none for a read beyond the table's end, so a truncated table leads to skipped records or
  // an empty name.
  const auto u16 = [&table](qsizetype offset) -> std::optional<quint16> {
    if (offset < 0 || offset + 2 > table.size()) return std::nullopt;
    return qFromBigEndian<quint16>(table.constData() + offset);
  };
  const auto count = u16(2);
  const auto storageOffset = u16(4);
  if (!count || !storageOffset) return {};
  QString macRoman;
  for (quint16 index = 0; index < *count; ++index) {
    // Records of 12 bytes follow the 6-byte header: record 2 starts at 6 + 24 = 30 and has its
    // name ID at 36.
    const qsizetype record = 6 + qsizetype(index) * 12;
    const auto platform = u16(record);
    const auto nameId = u16(record + 6);
    const auto length = u16(record + 8);
    const auto offset = u16(record + 10);
    if (!platform || !nameId || !length || !offset || *nameId != 6) continue;
    // A record's offset counts from the string storage, not from the table's start: storage at 30
    // and offset 18 give 48.
    const qsizetype start = qsizetype(*storageOffset) + *offset;
    if (start + *length > table.size()) continue;
    const char* bytes = table.constData() + start;
    if (*platform == 0 || *platform == 3) {
      // Unicode and Windows records are UTF-16 big-endian.
      QString text;
      // The bound i + 1 < length leaves out a stray last byte when the length is odd.
      for (qsizetype i = 0; i + 1 < *length; i += 2) text.append(QChar(qFromBigEndian<quint16>(bytes + i)));
      if (!text.isEmpty()) return text;
    } else if (*platform == 1 && macRoman.isEmpty()) {
      // Only kept as a fallback: the loop goes on, since a later Unicode or Windows record takes
      // precedence.
      macRoman = QString::fromLatin1(bytes, *length);
    }
  }
  return macRoman;
}

QString postScriptName(const QString& family, const QString& style) {
  const QRawFont raw = QRawFont::fromFont(QFontDatabase::font(family, style, 12));
  QString name = raw.isValid() ? postScriptNameFromNameTable(raw.fontTable("name")) : QString();
  // Also reached when the raw font could not be loaded. "Noto Sans" with "Bold Italic" becomes
  // "NotoSans-BoldItalic".
  if (name.isEmpty()) {
    // Fonts without a name table: the usual "Family-Style" form.
    name = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-') + QString(style).remove(QLatin1Char(' '));
  }
  return name;
}
}  // namespace

FontSelectorHelper::FontSelectorHelper() : FontSelectorHelper(&FontSelectorHelper::systemMemberDescriptions) {}

FontSelectorHelper::FontSelectorHelper(MemberDescriptions descriptions) : descriptions_(std::move(descriptions)) {}

QList<FontMember> FontSelectorHelper::availableMembers(const QString& family) {
  // Calling an empty std::function would throw, so a missing source is treated like an unknown
  // family.
  const auto descriptions = descriptions_ ? descriptions_(family) : std::nullopt;
  if (!descriptions) return {};
  selectedFontFamilyMembers.clear();
  for (const QVariantList& description : *descriptions) {
    // The size test comes first because the index accesses after it rely on four values.
    if (description.size() != 4 || !isText(description[0]) || !isText(description[1]) || !isNumber(description[2]) ||
        !isNumber(description[3])) {
      continue;
    }
    selectedFontFamilyMembers.append(FontMember{description[0].toString(), description[1].toString(),
                                                static_cast<int>(description[2].toLongLong()),
                                                static_cast<int>(description[3].toLongLong())});
  }
  return selectedFontFamilyMembers;
}

std::optional<QList<QVariantList>> FontSelectorHelper::systemMemberDescriptions(const QString& family) {
  if (family.isEmpty() || !QFontDatabase::families().contains(family)) return std::nullopt;
  QList<QVariantList> descriptions;
  for (const QString& style : QFontDatabase::styles(family)) {
    const int weight = QFontDatabase::weight(family, style);
    int traits = 0;
    if (QFontDatabase::italic(family, style)) traits |= italicFontTrait;
    // DemiBold is 600, so weights from 600 up set the bold bit. A bold, italic, fixed-pitch face
    // gets 0x2 | 0x1 | 0x400 = 0x403.
    if (weight >= QFont::DemiBold) traits |= boldFontTrait;
    if (QFontDatabase::isFixedPitch(family, style)) traits |= fixedPitchFontTrait;
    // The order is a contract: availableMembers() checks the types by position, and resolvedFont()
    // reads the style name at index 1.
    descriptions.append(QVariantList{postScriptName(family, style), style, weight, traits});
  }
  return descriptions;
}

bool FontSelectorHelper::isBuiltInDefault(const QString& family, const QString& postScriptName) {
  return family == builtInFamily && postScriptName == builtInFont;
}

bool FontSelectorHelper::isMissing(const QString& family, const QString& postScriptName) {
  if (isBuiltInDefault(family, postScriptName)) return false;
  const auto descriptions = systemMemberDescriptions(family);
  if (!descriptions) return true;
  for (const QVariantList& description : *descriptions) {
    if (!description.isEmpty() && description[0].toString() == postScriptName) return false;
  }
  return true;
}

QFont FontSelectorHelper::resolvedFont(const QString& family, const QString& postScriptName, qreal pointSize) {
  if (const auto descriptions = systemMemberDescriptions(family)) {
    for (const QVariantList& description : *descriptions) {
      if (description.size() == 4 && description[0].toString() == postScriptName) {
        // QFontDatabase::font() takes whole points only, so 13.5 is passed as 14 and the next line
        // restores the exact size.
        QFont font = QFontDatabase::font(family, description[1].toString(), qRound(pointSize));
        font.setPointSizeF(pointSize);
        return font;
      }
    }
  }
  QFont font(family);
  font.setPointSizeF(pointSize);
  // Takes everything after the first hyphen: "HelveticaNeue-BoldItalic" gives "bolditalic", which
  // sets both weight and slant. A name without a hyphen gives an empty style and leaves the font
  // as it is.
  const QString style = postScriptName.section(QLatin1Char('-'), 1).toLower();
  if (style.contains(QLatin1String("bold"))) font.setWeight(QFont::Bold);
  if (style.contains(QLatin1String("italic")) || style.contains(QLatin1String("oblique"))) font.setItalic(true);
  return font;
}

}  // namespace kelvo
