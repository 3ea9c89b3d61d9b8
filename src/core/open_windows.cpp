#include "core/open_windows.h"

namespace kelvo {

OpenWindows::~OpenWindows() {
  // Taken out first: a window's destructor may open or close others.
  const QList<QPointer<QWidget>> windows = std::move(windows_);
  for (const QPointer<QWidget>& window : windows) delete window.data();
}

void OpenWindows::add(QWidget* window) {
  if (!window) return;
  windows_.removeIf([](const QPointer<QWidget>& kept) { return kept.isNull(); });
  windows_.append(window);
}

QList<QWidget*> OpenWindows::windows() const {
  QList<QWidget*> alive;
  for (const QPointer<QWidget>& window : windows_) {
    if (window) alive.append(window.data());
  }
  return alive;
}

}  // namespace kelvo
