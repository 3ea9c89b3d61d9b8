#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kelvo {

// One face of a font family.
struct FontMember {
  QString postScriptName;
  // The face's style name within the family, such as "Bold".
  QString partName;
  // Qt's weight of the face (QFont::Weight, 100 thin .. 900 black).
  int fontWeight = 0;
  // FontTrait bits of the face.
  int fontTraits = 0;

  bool operator==(const FontMember&) const = default;
};

// The trait bits of FontMember::fontTraits.
enum FontTrait : int {
  italicFontTrait = 0x1,
  boldFontTrait = 0x2,
  fixedPitchFontTrait = 0x400,
};

// Lists the faces of a font family for the text-annotation settings. Used
// from the main thread only (the system font database needs a
// QGuiApplication).
class FontSelectorHelper {
 public:
  // The member descriptions of a family: for each face a list of the
  // PostScript name (text), the style name (text), the weight (number) and
  // the trait mask (number); none for a family that is not installed.
  using MemberDescriptions = std::function<std::optional<QList<QVariantList>>(const QString& family)>;

  FontSelectorHelper();
  explicit FontSelectorHelper(MemberDescriptions descriptions);

  // The family's faces in the font database's order, also kept in
  // selectedFontFamilyMembers. An unknown family gives an empty list and
  // keeps the members of the previous family. Descriptions that are not
  // exactly (text, text, number, number) are skipped.
  QList<FontMember> availableMembers(const QString& family);

  std::optional<QString> selectedFontFamily;
  QList<FontMember> selectedFontFamilyMembers;

  // The faces of an installed family from QFontDatabase; the PostScript
  // name comes from the face's font file.
  static std::optional<QList<QVariantList>> systemMemberDescriptions(const QString& family);

  // The built-in default text-annotation font, "Helvetica Neue" /
  // "HelveticaNeue-Bold". It is rarely installed on Linux and is then drawn
  // with fontconfig's substitute, so it never counts as missing.
  static bool isBuiltInDefault(const QString& family, const QString& postScriptName);
  // Whether a chosen font is gone: the family is not installed, or none of
  // its faces has the PostScript name. Never true for the built-in default.
  static bool isMissing(const QString& family, const QString& postScriptName);
  // The font to draw with: the installed face with that PostScript name, or
  // else the family (substituted by fontconfig when it is not installed) in
  // the weight and slant the name suggests ("-Bold", "-Italic").
  static QFont resolvedFont(const QString& family, const QString& postScriptName, qreal pointSize);

 private:
  MemberDescriptions descriptions_;
};

}  // namespace kelvo
