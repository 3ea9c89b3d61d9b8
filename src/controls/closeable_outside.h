#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace kelvo {

// For views that float over other content and hide when the user clicks
// elsewhere. The adopter names itself through closeableView(). While
// monitoring, every left press in the application is looked at before it is
// delivered (and always delivered as it is): one outside the view hides the
// view. A press counts as inside a view when it lands in that view's own
// window, within the view's rectangle on the screen; presses inside the
// view, inside one of the extra views, or made while the view is hidden
// change nothing.
class CloseableOutside {
 public:
  virtual ~CloseableOutside();

  // Starts (or restarts, in place of an earlier monitor) watching presses.
  void startMonitoringClicksOutside(const QList<QWidget*>& extraViews = {});
  void stopMonitoringClicksOutside();
  bool isMonitoringClicksOutside() const { return monitor != nullptr; }

 protected:
  CloseableOutside() = default;
  CloseableOutside(const CloseableOutside&) = delete;
  CloseableOutside& operator=(const CloseableOutside&) = delete;

  virtual QWidget* closeableView() = 0;

  // The installed monitor, while there is one.
  std::unique_ptr<QObject> monitor;
};

}  // namespace kelvo
