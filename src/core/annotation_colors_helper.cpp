/*
 * Defines the shared colour table, in which an entry's id equals its position in the list, so
 * moving an entry means renumbering the ids too.
 */
#include "core/annotation_colors_helper.h"

namespace kelvo {

const std::vector<AnnotationColor>& AnnotationColorsHelper::colors() {
  // A function-local static: built once, thread-safe.
  static const std::vector<AnnotationColor> list = {
      {0, ModelColor::orange, HotKeyChar::one},   {1, ModelColor::yellow, HotKeyChar::two},
      {2, ModelColor::green, HotKeyChar::three},  {3, ModelColor::fuschia, HotKeyChar::four},
      {4, ModelColor::violet, HotKeyChar::five},
  };
  return list;
}

}  // namespace kelvo
