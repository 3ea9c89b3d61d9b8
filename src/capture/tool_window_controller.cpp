/*
 * Owns a small tool window, places it and, without a compositor, keeps its mask equal to what the
 * content shows. The constructor decides once between transparency and mask; in the masked case a
 * watcher on the content's widgets calls refreshShape when their layout or visibility changes.
 * Frames are kept in global coordinates and converted to X11 pixels when the window is moved.
 */
#include "capture/tool_window_controller.h"

#include "capture/fading_view.h"
#include "controls/main_thread_check.h"
#include "platform/screen/raw_pointer_listener.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kelvo {

// Re-cuts the window whenever the content or one of its children is laid
// out, shown or hidden.
class ToolWindowController::ShapeWatcher final : public QObject {
 public:
  explicit ShapeWatcher(ToolWindowController& owner) : QObject(owner.window()), owner_(owner) {}

  // Takes in children at every depth. Watching a widget twice is harmless, since Qt keeps one
  // entry per filter object.
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::LayoutRequest:
        owner_.refreshShape();
        break;
      case QEvent::ChildAdded:
        // A child added later may bring children of its own, so it goes through watch() as a
        // whole.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
        break;
      default:
        break;
    }
    // The base returns false, so the widgets still receive the events observed here.
    return QObject::eventFilter(object, event);
  }

 private:
  ToolWindowController& owner_;
};

void applyToolWindowRecipe(QWidget& window) {
  // Replaces all earlier flags, and changing them hides a window already showing, so this belongs
  // before the first show.
  window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                        Qt::NoDropShadowWindowHint);
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  // Tooltips show on hover, though the window seldom has the focus.
  window.setAttribute(Qt::WA_AlwaysShowToolTips);
  window.setAutoFillBackground(false);
}

// A null screen provider means the system's. The compositor is asked about once, here, and the
// answer holds for the controller's life.
ToolWindowController::ToolWindowController(std::unique_ptr<QWidget> window, QWidget* content,
                                           std::shared_ptr<ScreenProvider> screens, Shape shape)
    : window_(std::move(window)),
      content_(content),
      screens_(screens ? std::move(screens) : systemScreenProvider()),
      shape_(std::move(shape)),
      composited_(RawPointerListener::compositorIsRunning()) {
  checkMainThread("ToolWindowController::ToolWindowController");
  applyToolWindowRecipe(*window_);
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout makes the content a child of the window, which deletes it; content_ is a plain
  // pointer without ownership.
  layout->addWidget(content_);
  if (!composited_ && shape_) {
    watcher_ = new ShapeWatcher(*this);
    watcher_->watch(content_);
  }
}

ToolWindowController::~ToolWindowController() = default;

void ToolWindowController::setFrame(const QRectF& frame) {
  checkMainThread("ToolWindowController::setFrame");
  frame_ = frame;
  window_->setGeometry(screens_->coordinates().globalToX11Pixels(frame));
}

void ToolWindowController::showWindow() {
  checkMainThread("ToolWindowController::showWindow");
  // A refusal leaves the window as it is, neither shown nor raised.
  if (unmapper_ && !unmapper_->windowWillShow()) return;
  // Cut before it maps: its clear parts never show.
  refreshShape();
  window_->show();
  window_->raise();
  // Content counts as visible only once its window is shown, so a shape that asks for visibility
  // may have been empty at the first cut and comes out right here.
  refreshShape();
}

void ToolWindowController::close() {
  checkMainThread("ToolWindowController::close");
  if (unmapper_) unmapper_->windowDidClose();
  window_->close();
}

void ToolWindowController::unmapWhenFadedOut(FadingView& view) {
  unmapper_ = new FadedOutWindowUnmapper(view, *window_, [this](bool fadedOut) {
    // The content shows again when the callback gets false, so the mask is renewed for it.
    if (!fadedOut) refreshShape();
  });
}

void ToolWindowController::refreshShape() {
  if (composited_ || !shape_) return;
  QRegion region = shape_();
  // An empty mask would show the whole window: keep it outside instead.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  // Layout events come in bursts; comparing first avoids setting the same mask over and over.
  if (window_->mask() != region) window_->setMask(region);
}

}  // namespace kelvo
