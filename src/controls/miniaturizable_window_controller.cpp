#include "controls/miniaturizable_window_controller.h"

#include "platform/screen/qt_screen_provider.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/screen/window_list.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>

namespace kelvo {

namespace {

std::function<void()>& activator() {
  static std::function<void()> stored;
  return stored;
}

void activateApplication() {
  if (activator()) activator()();
}

// Centres a window on its first showing once its window manager has framed
// it: before that the frame's size is not known, and the manager puts the
// frame's corner where the window's own was asked for, so the window would
// stand off centre by half its frame.
class CentreOnceFramed final : public QObject {
 public:
  CentreOnceFramed(QWidget& window, QPoint centre) : QObject(&window), window_(window), centre_(centre) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* handle = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && handle && handle->isExposed()) {
      // The manager's frame is known by the time it maps the window.
      handle->removeEventFilter(this);
      QRect frame = window_.frameGeometry();
      if (frame.center() != centre_) {
        frame.moveCenter(centre_);
        window_.move(frame.topLeft());
      }
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
  QPoint centre_;
};

}  // namespace

void setWindowPresentationActivator(std::function<void()> newActivator) { activator() = std::move(newActivator); }

void presentWindow(QWidget& window, const std::optional<QRectF>& globalFrame) {
  // The normal level: no longer kept above other programs' windows.
  if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
  }
  if (globalFrame) {
    window.setGeometry(QtScreenProvider().coordinates().globalToX11Pixels(*globalFrame));
  } else {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QPoint centre = screen->availableGeometry().center();
      QRect frame = window.frameGeometry();
      frame.moveCenter(centre);
      window.move(frame.topLeft());
      if (!window.isVisible() && window.frameGeometry() == window.geometry() && WindowList::hasWindowManager()) {
        window.winId();
        window.windowHandle()->installEventFilter(new CentreOnceFramed(window, centre));
      }
    }
  }
  window.show();
  window.raise();
  window.activateWindow();
  activateApplication();
}

void MiniaturizableWindowController::present(const std::optional<QRectF>& globalFrame) {
  if (QWidget* window = presentedWindow()) {
    presentWindow(*window, globalFrame);
  } else {
    activateApplication();
  }
}

}  // namespace kelvo
