#include "controls/miniaturizable_window_controller.h"

#include "platform/screen/qt_screen_provider.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/screen/window_frame.h"
#include "platform/screen/window_list.h"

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

void placeCentred(QWidget& window, QPoint centre) {
  QRect frame = window.frameGeometry();
  // Once it has been framed, Qt knows the frame and places it.
  if (window.isVisible() || frame != window.geometry() || !WindowList::hasWindowManager()) {
    frame.moveCenter(centre);
    window.move(frame.topLeft());
    return;
  }
  // Before its first showing Qt knows no frame: the window manager is asked
  // what it will put around this window, and the window goes where its
  // frame is centred. Created first, with the type and size hints that the
  // manager's answer depends on.
  const auto id = static_cast<quint32>(window.winId());
  const QMargins margins = WindowFrame::extentsBeforeMapping(id).value_or(QMargins());
  frame = QRect(QPoint(), window.size().grownBy(margins));
  frame.moveCenter(centre);
  // The window's own place, without the frame: the manager keeps it there
  // (static gravity) and draws the frame around it.
  window.setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), window.size()));
}

void presentWindow(QWidget& window, const std::optional<QRectF>& globalFrame) {
  // The normal level: no longer kept above other programs' windows.
  if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
  }
  if (globalFrame) {
    window.setGeometry(QtScreenProvider().coordinates().globalToX11Pixels(*globalFrame));
  } else if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    placeCentred(window, screen->availableGeometry().center());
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
