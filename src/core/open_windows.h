#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelvo {

// The windows an object opens that have no parent and delete themselves when
// they are closed. A window still there when its opener goes, open or closed
// with its deletion still to come, goes with it: nothing it opened outlives
// it, and a program quitting with such a window open ends it with the rest
// of its teardown. Main thread only.
class OpenWindows final {
 public:
  OpenWindows() = default;
  OpenWindows(const OpenWindows&) = delete;
  OpenWindows& operator=(const OpenWindows&) = delete;
  ~OpenWindows();

  // Keeps `window` until it is deleted, by itself or by this; returns it.
  template <typename Window>
  Window* keep(Window* window) {
    add(window);
    return window;
  }

  // The kept windows not deleted yet, oldest first.
  QList<QWidget*> windows() const;

 private:
  void add(QWidget* window);

  QList<QPointer<QWidget>> windows_;
};

}  // namespace kelvo
