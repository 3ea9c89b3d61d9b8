#pragma once

#include "core/raw_value.h"

#include <QString>

namespace kelvo {

// The annotation tools, in the order the tool bars show them.
enum class AnnotationMode { arrow, rectangle, pen, text, credentials, highlight, number };

template <>
struct RawValueTable<AnnotationMode> {
  static constexpr std::array<std::pair<AnnotationMode, std::string_view>, 7> cases{{
      {AnnotationMode::arrow, "arrow"},
      {AnnotationMode::rectangle, "rectangle"},
      {AnnotationMode::pen, "pen"},
      {AnnotationMode::text, "text"},
      {AnnotationMode::credentials, "obfuscate"},
      {AnnotationMode::highlight, "highlight"},
      {AnnotationMode::number, "number"},
  }};
};

namespace annotation_mode {

// The index of the canvas tool that draws with the mode (text 0 ... number
// 6); the canvas takes 7 for no tool.
int canvasToolIndex(AnnotationMode mode);
// The localisation key of the mode's title.
QString titleKey(AnnotationMode mode);
// The title in the user's language.
QString title(AnnotationMode mode);
// The name of the mode's image.
QString imageName(AnnotationMode mode);

}  // namespace annotation_mode

}  // namespace kelvo
