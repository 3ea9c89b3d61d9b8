#pragma once

#include <vector>

class QWidget;

namespace kelvo {

// The windows of a capture session.
enum class SceneWindowKind {
  selection,
  annotation,
  bottomToolbar,
  header,
  undoRedo,
  sizeControl,
  ocrToolbar,
  embeddedToolbar,
};

// Window levels of a capture session. X11 has no numeric levels: the
// session's windows bypass the window manager and are stacked by raising
// them in the order of their levels (restackWindows), after every creation
// or level change.
namespace window_levels {

inline constexpr int normal = 0;
inline constexpr int statusBar = 25;

// The level of a window kind while the session floats (the usual case) and
// while it does not (a system prompt is shown): the selection, annotation,
// bottom toolbar and header at 25 or normal, undo/redo at 26 or normal, the
// size control, OCR button and vertical toolbar at 27 or 26.
int level(SceneWindowKind kind, bool isFloating);
// The level a window kind gets when it is made: 25, and 26 for undo/redo,
// the size control, the OCR button and the vertical toolbar.
int creationLevel(SceneWindowKind kind);

struct LeveledWindow {
  QWidget* window = nullptr;
  int level = normal;
};

// The order windows are stacked in, bottom first: by level, and among equal
// levels in the order given. Null windows are left out.
std::vector<LeveledWindow> stackingOrder(std::vector<LeveledWindow> windows);

// Applies the levels to real windows: those above the normal level are
// raised in stacking order, so the highest ends on top of everything;
// windows at the normal level are lowered beneath the other windows of the
// desktop, so an ordinary window (a system prompt) can stand over them.
void restackWindows(const std::vector<LeveledWindow>& windows);

}  // namespace window_levels
}  // namespace kelvo
