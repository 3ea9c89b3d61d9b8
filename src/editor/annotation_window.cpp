#include "editor/annotation_window.h"

#include "controls/main_thread_check.h"
#include "editor/annotation_menu.h"
#include "platform/hotkeys/key_press_reader.h"
#include "platform/logging/log.h"
#include "platform/screen/input_shape.h"
#include "platform/screen/keyboard_focus.h"
#include "platform/screen/raw_pointer_listener.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <QEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace kelvo {

AnnotationWindow::AnnotationWindow(bool composited) : composited_(composited) {
  checkMainThread("AnnotationWindow::AnnotationWindow");
  // Made with annotation mode off: clicks go to the selection beneath.
  // The pointer passes through an empty input shape rather than
  // Qt::WindowTransparentForInput: that flag also stops the window's key
  // events, and the overlay's plain keys come through the keyboard focus.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  refreshShape();
  // The keyboard moving on to one of the session's own windows (a toolbar
  // mapping, which bypasses the window manager as this window does) is no
  // reason to let go of the combinations: only a window of another kind
  // (another program's, a dialog) or none of this program's takes them.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (!content_ || !isVisible() || isActiveWindow()) return;
    const bool sessionWindow = focused && focused->flags().testFlag(Qt::X11BypassWindowManagerHint);
    if (!sessionWindow && retakesKeyboardOnce()) return;
    content_->setWindowIsKey(sessionWindow || keyboard_focus::isOn(*this));
  });
}

void AnnotationWindow::setContentViewController(AnnotationViewController* content) {
  content_ = content;
  // Its system-wide keys follow this window's keyboard focus.
  content_->setWindowIsKey(isActiveWindow());
  layout()->addWidget(content);
  connect(content, &AnnotationViewController::contentChanged, this, &AnnotationWindow::refreshShape);
  if (QWidget* canvas = content->annotationsParts().canvasView()) canvas->installEventFilter(this);
  refreshShape();
}

void AnnotationWindow::setIgnoresMouseEvents(bool ignores) {
  checkMainThread("AnnotationWindow::setIgnoresMouseEvents");
  const bool changed = testAttribute(Qt::WA_TransparentForMouseEvents) != ignores;
  setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
  input_shape::setPassesPointer(*this, ignores);
  refreshShape();
  if (changed && isVisible()) {
    Log::info(ignores ? QStringLiteral("The overlay lets the pointer through to the screen")
                      : QStringLiteral("The overlay takes the pointer for drawing"));
  }
}

void AnnotationWindow::refreshShape() {
  ignoresMouseEvents_ = testAttribute(Qt::WA_TransparentForMouseEvents);
  if (composited_) return;
  // The frozen pixels stand in for the see-through background while the
  // window takes the mouse; otherwise the window is see-through by having
  // no shape where it draws nothing.
  // Under the drawings the frozen pixels show too, so that see-through
  // strokes (highlights, soft edges) lie over the selection as they would
  // on a composited desktop.
  const bool hasPixels = content_ && content_->showsImage();
  if (content_) content_->imageView()->setVisible(hasPixels);
  QRegion region;
  if (hasPixels && !ignoresMouseEvents_) region = rect();
  else if (content_) region = content_->paintedRegion();
  // An empty mask would show the whole window: keep it outside instead.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  if (mask() != region) setMask(region);
}

void AnnotationWindow::share() {
  if (annotationDelegate_) annotationDelegate_->annotationWindowShare();
}

void AnnotationWindow::setTool(AnnotationMode mode) {
  if (!content_) return;
  content_->setAnnotationMode(mode);
  content_->sendAnnotationMode();
}

bool AnnotationWindow::event(QEvent* event) {
  // The overlay is the session's key window: the other tool windows never
  // take that role. Windows that bypass the window manager get no focus on
  // their own, so being shown stands for becoming key and being hidden for
  // resigning. The plain keys (tools, colours) come through the keyboard
  // focus; the combinations with a modifier are grabbed from the desktop
  // only while the window has that focus, so a program the user clicks
  // into meanwhile keeps its own.
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (content_) content_->setWindowIsKey(true);
      break;
    case QEvent::WindowDeactivate: {
      // Let go of unless the keyboard went to another of the session's
      // windows (told by the focus window once Qt has settled it).
      QWindow* focused = QGuiApplication::focusWindow();
      const bool sessionWindow = focused && focused != windowHandle() &&
                                 focused->flags().testFlag(Qt::X11BypassWindowManagerHint);
      // Nor while the X server still has the keyboard's focus here: another
      // client's grab of the keyboard (a window manager's, a tool's) takes
      // Qt's focus only for the grab's length.
      if (content_ && !sessionWindow && !keyboard_focus::isOn(*this) && !retakesKeyboardOnce()) {
        content_->setWindowIsKey(false);
      }
      break;
    }

    case QEvent::WindowUnblocked:
      // A modal alert of the session (a missing camera, say) took the
      // keyboard and has closed: the overlay takes it back, or its keys
      // would go nowhere for the rest of the selection. Not while its keys
      // rest (a recording runs under it).
      if (content_ && content_->hasHotKeys()) {
        // A window manager gives the keyboard back to the window it had
        // focused before the alert, once the alert is gone: that comes
        // after this, and is undone once.
        retakeAfterAlert_ = true;
        takeKeyboardSoon();
      }
      break;

    case QEvent::Show: {
      input_shape::setPassesPointer(*this, testAttribute(Qt::WA_TransparentForMouseEvents));
      // Its combinations hold from the moment it shows, not only once the
      // focus has arrived (which can take a while without a window
      // manager); another window taking the focus lets them go.
      if (content_) content_->setWindowIsKey(true);
      if (annotationDelegate_) annotationDelegate_->annotationWindowDidBecomeKey();
      // Taken once the session's other windows have been shown with it.
      takeKeyboardSoon();
      break;
    }

    case QEvent::Hide:
      retakeAfterAlert_ = false;
      if (annotationDelegate_) annotationDelegate_->annotationWindowDidResignKey();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool AnnotationWindow::retakesKeyboardOnce() {
  if (!retakeAfterAlert_ || !isVisible() || QGuiApplication::modalWindow()) return false;
  retakeAfterAlert_ = false;
  Log::info(QStringLiteral("The overlay takes the keyboard back after the alert"));
  takeKeyboardSoon();
  return true;
}

void AnnotationWindow::takeKeyboardSoon() {
  QPointer<AnnotationWindow> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible() && !QGuiApplication::modalWindow()) keyboard_focus::take(*self);
  });
}

bool AnnotationWindow::eventFilter(QObject* watched, QEvent* event) {
  // Drawing in the window gives it the keyboard again.
  if (event->type() == QEvent::MouseButtonPress && !isActiveWindow()) keyboard_focus::take(*this);
  return QWidget::eventFilter(watched, event);
}

void AnnotationWindow::keyPressEvent(QKeyEvent* event) {
  const std::optional<StoredKeyPress> press = key_press_reader::read(*event);
  if (press && content_ && !event->isAutoRepeat() &&
      content_->handleKeyPress(KeyCombo(press->carbonKeyCode, press->carbonModifiers))) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AnnotationWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refreshShape();
}

// ---------------------------------------------------------------- controller

StandardAnnotationWindowController::StandardAnnotationWindowController(std::unique_ptr<AnnotationWindow> window,
                                                                       AnnotationViewController* content)
    : window_(std::move(window)), content_(content) {
  window_->setAnnotationDelegate(this);
  window_->setContentViewController(content_);
}

StandardAnnotationWindowController::~StandardAnnotationWindowController() {
  window_->setAnnotationDelegate(nullptr);
  content_->unregisterHotKeys();
}

void StandardAnnotationWindowController::setAnnotationMode(std::optional<AnnotationMode> mode) {
  checkMainThread("StandardAnnotationWindowController::setAnnotationMode");
  annotationMode_ = mode;
  content_->setAnnotationMode(mode);
  content_->sendAnnotationMode();
  // The session switches the mouse together with the mode.
  window_->refreshShape();
}

void StandardAnnotationWindowController::setMenuDelegate(AnnotationMenuDelegate* delegate) {
  content_->annotationMenu()->annotationDelegate = delegate;
}

void StandardAnnotationWindowController::annotationWindowShare() {
  // The session's side: its own delegate, or else the overlay's requests,
  // which are the same session.
  if (delegate_) {
    AnnotationWindowControllerDelegate* delegate = delegate_;
    delegate->prepareForCapture([delegate] { delegate->captureSelection(0); });
    return;
  }
  AnnotationViewControllerDelegate* requests = content_->delegate();
  if (!requests) return;
  QPointer<AnnotationViewController> content(content_);
  requests->prepareForCapture([content] {
    // Looked up again: the session may have dropped the overlay since.
    if (content && content->delegate()) content->delegate()->captureSelection(0);
  });
}

void StandardAnnotationWindowController::becomeClickThrough() {
  window_->setIgnoresMouseEvents(true);
  content_->unregisterHotKeys();
  if (UndoRedoView* undoRedo = content_->undoRedoView()) undoRedo->setHidden(true);
}

std::unique_ptr<StandardAnnotationWindowController> makeAnnotationWindowController(Container& container) {
  auto window = std::make_unique<AnnotationWindow>(RawPointerListener::compositorIsRunning());
  auto* content = new AnnotationViewController(makeAnnotationsCanvas(), container);
  return std::make_unique<StandardAnnotationWindowController>(std::move(window), content);
}

}  // namespace kelvo
