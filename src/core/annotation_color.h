#pragma once

#include "core/hot_key_char.h"
#include "core/model_color.h"

namespace kelvo {

// One colour the annotation tools offer, with the key that picks it.
struct AnnotationColor {
  int id = 0;
  ModelColor color;
  HotKeyChar hotkey = HotKeyChar::one;

  friend bool operator==(const AnnotationColor&, const AnnotationColor&) = default;
};

}  // namespace kelvo
