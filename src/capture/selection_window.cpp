/*
 * Covers one screen with a frameless window that can be cut open over the selection, and builds
 * such windows for desktops with and without a compositor. The frame is kept in global coordinates
 * while the geometry is set in X11 pixels, and the view fills the window. The shape is worked out
 * afresh from the view's selection and mouse circle on a resize, when cutting is switched, and
 * whenever refreshShape() is called.
 */
#include "capture/selection_window.h"

#include "capture/safe_capture.h"
#include "capture/selection_view.h"
#include "controls/main_thread_check.h"
#include "platform/logging/log.h"
#include "platform/screen/raw_pointer_listener.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/screen_provider.h"

#include <QCoreApplication>
#include <QRegion>
#include <QWindow>

#include <cmath>

namespace kelvo {

// The view is made in the initialiser list because setFrame() and resizeEvent() use it unchecked.
// It is a child widget, so Qt deletes it with the window.
SelectionWindow::SelectionWindow(const Screen& screen, int level, ScreenCoordinates coordinates, Container& container)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint |
                  Qt::WindowDoesNotAcceptFocus),
      screen_(screen),
      coordinates_(coordinates),
      level_(level),
      view_(new SelectionView(this, container)) {
  checkMainThread("SelectionWindow::SelectionWindow");
  setWindowTitle(QStringLiteral("Kelvo selection"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrame(screen.frame);
}

SelectionWindow::~SelectionWindow() = default;

void SelectionWindow::setFrame(const QRectF& frame) {
  checkMainThread("SelectionWindow::setFrame");
  frame_ = frame;
  setGeometry(coordinates_.globalToX11Pixels(frame));
  // Sized here as well as in resizeEvent(), because Qt holds back the resize event of a hidden
  // window until it is shown.
  view_->setGeometry(rect());
}

void SelectionWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The view goes first: refreshShape() flips the selection using the view's height, so an old
  // height would put the hole in the wrong place.
  view_->setGeometry(rect());
  refreshShape();
}

// Without a window manager the keyboard follows the pointer until the
// session's window takes the focus, which a busy main thread can delay past
// the user's first key. Taken before the focus chain, which would keep Tab.
bool SelectionWindow::event(QEvent* event) {
  const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                     event->type() == QEvent::ShortcutOverride;
  // The target is a QPointer, so a deleted one counts as none; with a hidden target too, the key
  // takes the window's normal handling.
  if (isKey && keyTarget_ && keyTarget_->isVisible()) return QCoreApplication::sendEvent(keyTarget_, event);
  return QWidget::event(event);
}

void SelectionWindow::setIgnoresMouseEvents(bool ignores) {
  checkMainThread("SelectionWindow::setIgnoresMouseEvents");
  ignoresMouseEvents_ = ignores;
  view_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
  // On a shown window the platform window takes the flag without being made
  // again (an empty input shape).
  if (QWindow* handle = windowHandle()) {
    handle->setFlag(Qt::WindowTransparentForInput, ignores);
  } else {
    // With no platform window yet the flag is only stored, and takes effect when one is made.
    setWindowFlag(Qt::WindowTransparentForInput, ignores);
  }
}

void SelectionWindow::setCutsOutSelection(bool cuts) {
  checkMainThread("SelectionWindow::setCutsOutSelection");
  cutsOutSelection_ = cuts;
  refreshShape();
}

void SelectionWindow::refreshShape() {
  if (!cutsOutSelection_) {
    if (!mask().isEmpty()) clearMask();
    return;
  }
  const QRectF hole = view_->toQt(view_->selectionRect());
  // Each edge is rounded by itself, and the -1 is there because QRect's corner points are
  // inclusive. A hole from 10.4 with width 20.3 ends at 30.7: the edges round to 10 and 31, so
  // pixels 10 to 30 are cut out.
  const QRect holePixels(QPoint(static_cast<int>(std::lround(hole.left())), static_cast<int>(std::lround(hole.top()))),
                         QPoint(static_cast<int>(std::lround(hole.left() + hole.width())) - 1,
                                static_cast<int>(std::lround(hole.top() + hole.height())) - 1));
  QRegion shape = QRegion(rect()).subtracted(QRegion(holePixels));
  shape += view_->mouseLayerRegion();
  // An empty mask would mean no shape at all: keep one pixel.
  if (shape.isEmpty()) shape = QRegion(0, 0, 1, 1);
  setMask(shape);
}

SelectionWindowControllerAssembler::Made SelectionWindowControllerAssembler::makeWindow(
    const Screen& screen, int level, const QImage& backdrop, std::shared_ptr<ScreenProvider> screens,
    Container& container) {
  checkMainThread("SelectionWindowControllerAssembler::makeWindow");
  if (!screens) screens = systemScreenProvider();
  const ScreenCoordinates coordinates = screens->coordinates();
  const bool composited = RawPointerListener::compositorIsRunning();
  QImage picture;
  // With a compositor a backdrop passed in is ignored, since the real screen shows through.
  if (!composited) {
    picture = backdrop;
    if (picture.isNull()) {
      const double scale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0;
      const QRect pixels = coordinates.globalToRootPixels(screen.frame);
      auto grabbed = safeCaptureImage(pixels, *ScreenGrabber::system());
      if (grabbed) {
        picture = std::move(grabbed.value());
        // Makes the picture draw at its logical size: at scale 2, 3840 pixels span 1920 units.
        picture.setDevicePixelRatio(scale);
      } else {
        Log::error(QStringLiteral("Can't grab the screen under the selection window; it shows the dimming only"));
      }
    }
  }
  Made made;
  made.window = std::make_unique<SelectionWindow>(screen, level, coordinates, container);
  // A plain pointer to the window's child, valid only as long as the window lives.
  made.view = made.window->selectionView();
  if (composited) {
    made.window->setAttribute(Qt::WA_TranslucentBackground);
  } else {
    made.view->setBackdrop(picture);
  }
  return made;
}

}  // namespace kelvo
