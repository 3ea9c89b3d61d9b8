#pragma once

#include <QFont>
#include <QString>

namespace kelvo {

// The faces of the login panel and the cards by their PostScript names
// ("OpenSans-ExtraBold", "OpenSans-Regular", "OpenSans-Bold"). Where the
// family is not installed the font database draws the nearest face it has,
// at the same size and weight. Main thread (the font database).
class OnboardingFonts {
 public:
  OnboardingFonts() = delete;

  // The face at `size` device-independent pixels; an unknown name gives the
  // application's font at that size.
  static QFont font(const QString& postScriptName, qreal size);
};

}  // namespace kelvo
