#pragma once

#include "app/hot_key_char.h"
#include "editor/model_color.h"

namespace kelvo {

// One colour the annotation tools offer, with the key that picks it.
struct AnnotationColor {
  int id = 0;
  ModelColor color;
  HotKeyChar hotkey = HotKeyChar::one;

  friend bool operator==(const AnnotationColor&, const AnnotationColor&) = default;
};

}  // namespace kelvo
