/*
 * Cuts text by user-perceived characters, by listing the boundaries between them and using the
 * character numbers as indexes into that list.
 */
#include "core/substring.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace kelvo {

QString substring(const QString& text, qsizetype from, qsizetype to) {
  // Code-unit offsets of every character boundary, 0 and text.size() included.
  std::vector<qsizetype> boundaries;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype position = 0; position != -1; position = finder.toNextBoundary()) boundaries.push_back(position);
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());

  // There is one boundary more than characters: "e" plus a combining accent plus "x" gives 0, 2,
  // 3, so two characters. Empty text gives count 0.
  const qsizetype count = static_cast<qsizetype>(boundaries.size()) - 1;
  const qsizetype start = std::clamp<qsizetype>(from, 0, count);
  const qsizetype end = to < 0 ? 0 : std::min(to, count);
  if (end <= start) return {};
  return text.mid(boundaries[start], boundaries[end] - boundaries[start]);
}

}  // namespace kelvo
