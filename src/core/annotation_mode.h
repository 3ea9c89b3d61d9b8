#pragma once

#include "core/raw_value.h"

namespace kelvo {

// The annotation tools of the image editor.
enum class AnnotationMode { arrow, rectangle, pen, text, credentials, highlight, number };

template <>
struct RawValueTable<AnnotationMode> {
  static constexpr std::array<std::pair<AnnotationMode, std::string_view>, 7> cases{{
      {AnnotationMode::arrow, "arrow"},
      {AnnotationMode::rectangle, "rectangle"},
      {AnnotationMode::pen, "pen"},
      {AnnotationMode::text, "text"},
      {AnnotationMode::credentials, "credentials"},
      {AnnotationMode::highlight, "highlight"},
      {AnnotationMode::number, "number"},
  }};
};

}  // namespace kelvo
