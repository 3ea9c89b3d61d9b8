/*
 * Checks, against the fonts installed on the machine, how a family is listed as faces and how a
 * stored family and PostScript name become a font that can be drawn. Both tests skip without
 * DejaVu Sans, because the expected face names belong to that family. The first works on a helper
 * object, which keeps the last list it found; the second calls static functions and needs no such
 * state.
 */
#include "core/font_selector_helper.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The test machines carry the DejaVu fonts.
const QString family = QStringLiteral("DejaVu Sans");

TEST(FontSelectorHelperGuiTest, InstalledFamilyListsItsFaces) {
  if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "DejaVu Sans is not installed";
  FontSelectorHelper helper;
  const QList<FontMember> members = helper.availableMembers(family);
  ASSERT_FALSE(members.isEmpty());
  EXPECT_EQ(helper.selectedFontFamilyMembers, members);

  const auto bold = std::find_if(members.begin(), members.end(),
                                 [](const FontMember& member) { return member.partName == QLatin1String("Bold"); });
  // Must stay an ASSERT: the lines below dereference the iterator, which a failed search leaves at
  // the end.
  ASSERT_NE(bold, members.end());
  EXPECT_EQ(bold->postScriptName, QStringLiteral("DejaVuSans-Bold"));
  EXPECT_EQ(bold->fontWeight, QFont::Bold);
  EXPECT_TRUE(bold->fontTraits & boldFontTrait);
  EXPECT_FALSE(bold->fontTraits & italicFontTrait);
  for (const FontMember& member : members) {
    EXPECT_FALSE(member.postScriptName.contains(QLatin1Char(' '))) << member.postScriptName.toStdString();
  }

  EXPECT_TRUE(helper.availableMembers(QStringLiteral("No Such Family 1234")).isEmpty());
  // The failed lookup returned an empty list but left the faces of the earlier family in place.
  EXPECT_EQ(helper.selectedFontFamilyMembers, members);
}

TEST(FontSelectorHelperGuiTest, MissingFontsAndTheBuiltInDefault) {
  if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "DejaVu Sans is not installed";
  // This pair is the built-in default and counts as present even where it is not installed.
  EXPECT_FALSE(FontSelectorHelper::isMissing(QStringLiteral("Helvetica Neue"), QStringLiteral("HelveticaNeue-Bold")));
  EXPECT_FALSE(FontSelectorHelper::isMissing(family, QStringLiteral("DejaVuSans-Bold")));
  EXPECT_TRUE(FontSelectorHelper::isMissing(family, QStringLiteral("DejaVuSans-Heavy")));
  EXPECT_TRUE(FontSelectorHelper::isMissing(QStringLiteral("Removed Family"), QStringLiteral("RemovedFamily-Bold")));
  // The exemption needs the whole pair: the default's family with another face is still missing.
  EXPECT_TRUE(FontSelectorHelper::isMissing(QStringLiteral("Helvetica Neue"), QStringLiteral("RemovedFamily-Bold")));

  const QFont chosen = FontSelectorHelper::resolvedFont(family, QStringLiteral("DejaVuSans-Bold"), 18);
  // QFontInfo tells which font was really matched, while QFont would only repeat the request.
  EXPECT_EQ(QFontInfo(chosen).family(), family);
  EXPECT_TRUE(QFontInfo(chosen).bold());
  EXPECT_EQ(chosen.pointSizeF(), 18);

  // The built-in default draws with whatever fontconfig substitutes, in bold.
  const QFont fallback =
      FontSelectorHelper::resolvedFont(QStringLiteral("Helvetica Neue"), QStringLiteral("HelveticaNeue-Bold"), 14);
  EXPECT_TRUE(QFontInfo(fallback).bold());
  EXPECT_FALSE(QFontInfo(fallback).family().isEmpty());
}

}  // namespace
}  // namespace kelvo
