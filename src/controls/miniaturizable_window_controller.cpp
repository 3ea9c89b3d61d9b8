#include "controls/miniaturizable_window_controller.h"

#include "platform/screen/qt_screen_provider.h"
#include "platform/screen/screen_coordinates.h"

#include <QGuiApplication>
#include <QScreen>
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
      QRect frame = window.frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window.move(frame.topLeft());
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
