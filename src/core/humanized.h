#pragma once

#include <QString>

namespace kelvo {

// The program's one naming rule, turning a camel-case identifier into
// capitalised words: "OtherItem" -> "Other Item", "GIF" -> "Gif",
// "screenshotMetadataTiming" -> "Screenshot Metadata Timing".
//   1. A space goes before every upper-case ASCII letter that is followed by
//      a lower-case ASCII letter (matches searched left to right, no overlap).
//   2. White space and line ends are trimmed from both ends.
//   3. Every word (a run of non-white-space characters) gets its first
//      character in upper case and the rest in lower case. Spaces inside the
//      text stay as they are, so "First Seen 3" becomes "First  Seen 3".
// Analytics names and the display names of capture items use it.
QString humanized(const QString& text);

}  // namespace kelvo
