#include "core/annotation_colors_helper.h"

namespace kelvo {

namespace {
ModelColor rgb(int red, int green, int blue) { return {red / 255.0, green / 255.0, blue / 255.0, 1.0}; }
}  // namespace

const std::vector<AnnotationColor>& AnnotationColorsHelper::colors() {
  // A function-local static: built once, thread-safe.
  static const std::vector<AnnotationColor> list = {
      {0, rgb(0xff, 0x95, 0x00), HotKeyChar::one},    // orange
      {1, rgb(0xff, 0xcc, 0x00), HotKeyChar::two},    // yellow
      {2, rgb(0x34, 0xc7, 0x59), HotKeyChar::three},  // green
      {3, rgb(0xff, 0x2d, 0x92), HotKeyChar::four},   // fuchsia
      {4, rgb(0xaf, 0x52, 0xde), HotKeyChar::five},   // violet
  };
  return list;
}

}  // namespace kelvo
