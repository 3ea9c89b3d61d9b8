/*
 * Splits a PostScript name at its first hyphen, so "OpenSans-Bold" gives family "OpenSans" and
 * face "Bold", and sets up a QFont from the two parts.
 */
#include "onboarding/onboarding_fonts.h"

#include "controls/view_helpers.h"

namespace kelvo {

QFont OnboardingFonts::font(const QString& postScriptName, qreal size) {
  QFont font = systemFont(size);
  const QString family = postScriptName.section(QLatin1Char('-'), 0, 0);
  const QString face = postScriptName.section(QLatin1Char('-'), 1);
  if (family != QLatin1String("OpenSans")) return font;
  // The starting font's own family stays second as the fallback.
  font.setFamilies({QStringLiteral("Open Sans"), font.family()});
  if (face == QLatin1String("ExtraBold")) {
    font.setWeight(QFont::ExtraBold);
  } else if (face == QLatin1String("Bold")) {
    font.setWeight(QFont::Bold);
  } else {
    font.setWeight(QFont::Normal);
  }
  return font;
}

}  // namespace kelvo
