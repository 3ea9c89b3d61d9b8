/*
 * Assigns a level to each kind of session window and turns those numbers into a real stack using
 * only lower() and raise(). The two level functions just compute; restackWindows() sorts the
 * windows it is given and applies the order in two passes, one for each side of the normal level.
 * Windows left out of the list are not moved, so callers pass all those whose relative order
 * matters.
 */
#include "capture/window_levels.h"

#include <QWidget>

#include <algorithm>

namespace kelvo::window_levels {

int level(SceneWindowKind kind, bool isFloating) {
  switch (kind) {
    case SceneWindowKind::selection:
    case SceneWindowKind::annotation:
    case SceneWindowKind::bottomToolbar:
    case SceneWindowKind::header:
      return isFloating ? statusBar : normal;
    case SceneWindowKind::undoRedo:
      return isFloating ? statusBar + 1 : normal;
    case SceneWindowKind::sizeControl:
    case SceneWindowKind::ocrToolbar:
    case SceneWindowKind::embeddedToolbar:
      // Still above normal when the session does not float, so restackWindows() raises these kinds
      // while it lowers the others.
      return isFloating ? statusBar + 2 : statusBar + 1;
  }
  return normal;
}

int creationLevel(SceneWindowKind kind) {
  switch (kind) {
    case SceneWindowKind::selection:
    case SceneWindowKind::annotation:
    case SceneWindowKind::bottomToolbar:
    case SceneWindowKind::header:
      return statusBar;
    case SceneWindowKind::undoRedo:
    case SceneWindowKind::sizeControl:
    case SceneWindowKind::ocrToolbar:
    case SceneWindowKind::embeddedToolbar:
      return statusBar + 1;
  }
  return statusBar;
}

std::vector<LeveledWindow> stackingOrder(std::vector<LeveledWindow> windows) {
  std::erase_if(windows, [](const LeveledWindow& entry) { return entry.window == nullptr; });
  // The sort has to be stable to keep the given order among equals: levels 25, 27, 25 become
  // first, third, second.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const LeveledWindow& a, const LeveledWindow& b) { return a.level < b.level; });
  return windows;
}

void restackWindows(const std::vector<LeveledWindow>& windows) {
  // Null windows are dropped here, so both loops can dereference without a check.
  const std::vector<LeveledWindow> order = stackingOrder(windows);
  // Lowering puts a window at the very bottom, so the normal-level windows
  // go down top first to keep their order.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (it->level <= normal) it->window->lower();
  }
  for (const LeveledWindow& entry : order) {
    if (entry.level > normal) entry.window->raise();
  }
}

}  // namespace kelvo::window_levels
