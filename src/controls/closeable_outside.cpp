/*
 * Hides a floating view when a left press lands elsewhere in the application. Starting creates a
 * monitor that filters the application's events; destroying the monitor is what stops it. Each new
 * press is tested against the view, then its visibility, then the extra views, and only a press
 * that passes all three hides the view.
 */
#include "controls/closeable_outside.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <optional>

#include "controls/main_thread_check.h"

namespace kelvo {
namespace {

QWindow* windowOf(const QWidget* view) {
  const QWidget* top = view->window();
  return top ? top->windowHandle() : nullptr;
}

// True when the press, made in `window` at `globalPosition`, lands on the
// view: in the view's own window and within its rectangle on the screen.
bool landsOn(const QWidget* view, const QWindow* window, const QPointF& globalPosition) {
  // The window must match too, since another window can cover the same spot on the screen.
  if (!view || !window || windowOf(view) != window) return false;
  const QRectF onScreen(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size()));
  return onScreen.contains(globalPosition);
}

class ClickOutsideMonitor : public QObject {
 public:
  ClickOutsideMonitor(QWidget* view, const QList<QWidget*>& extraViews) : view_(view) {
    for (QWidget* extra : extraViews) extraViews_.append(extra);
    QCoreApplication::instance()->installEventFilter(this);
  }

  ~ClickOutsideMonitor() override {
    // The application object may already be gone when the monitor is destroyed at exit.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Qt reports the second press of a double click as its own event type, so both types count as
    // presses.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    // One press reaches the window and then each widget on its way: look at
    // it once.
    const Seen seen{press->timestamp(), press->globalPosition()};
    if (lastSeen_ && *lastSeen_ == seen) return false;
    lastSeen_ = seen;
    checkMainThread("CloseableOutside");
    handlePress(windowOfReceiver(receiver), press->globalPosition());
    return false;
  }

 private:
  struct Seen {
    quint64 timestamp;
    QPointF globalPosition;
    bool operator==(const Seen&) const = default;
  };

  static QWindow* windowOfReceiver(QObject* receiver) {
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window;
    if (receiver->isWidgetType()) return windowOf(static_cast<QWidget*>(receiver));
    return nullptr;
  }

  void handlePress(const QWindow* window, const QPointF& globalPosition) {
    // The monitor does not own the view; the QPointer turns null once the view is deleted.
    if (!view_) return;
    if (landsOn(view_, window, globalPosition)) return;
    if (view_->isHidden()) return;
    for (const QPointer<QWidget>& extra : extraViews_) {
      // An extra view deleted meanwhile is a null pointer here, which landsOn() answers with
      // false.
      if (landsOn(extra, window, globalPosition)) return;
    }
    view_->hide();
  }

  QPointer<QWidget> view_;
  QList<QPointer<QWidget>> extraViews_;
  std::optional<Seen> lastSeen_;
};

}  // namespace

CloseableOutside::~CloseableOutside() = default;

void CloseableOutside::startMonitoringClicksOutside(const QList<QWidget*>& extraViews) {
  checkMainThread("CloseableOutside::startMonitoringClicksOutside");
  // The old monitor goes first, so that two filters are never installed at once.
  monitor.reset();
  monitor = std::make_unique<ClickOutsideMonitor>(closeableView(), extraViews);
}

void CloseableOutside::stopMonitoringClicksOutside() {
  checkMainThread("CloseableOutside::stopMonitoringClicksOutside");
  monitor.reset();
}

}  // namespace kelvo
