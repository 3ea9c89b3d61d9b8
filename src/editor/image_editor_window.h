#pragma once

#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The rectangle with its corners rounded, as a window shape.
QRegion roundedRegion(const QRect& rect, qreal radius);

class ImageEditorViewController;
class ImageEditorWindow;

// Told of an editor window's key status, size and place (the editor
// service).
class ImageEditorWindowDelegate {
 public:
  virtual ~ImageEditorWindowDelegate() = default;
  virtual void windowDidBecomeKey(ImageEditorWindow* window) = 0;
  virtual void windowDidResignKey(ImageEditorWindow* window) = 0;
  virtual void windowDidResize(ImageEditorWindow* window) = 0;
  virtual void windowDidMove(ImageEditorWindow* window) = 0;
  // The desktop asked the window to close (its close key or menu).
  virtual void windowShouldClose(ImageEditorWindow* window) = 0;
};

// The editor's window: no title bar or frame, clear background, floating
// above normal windows (level 3) while editors are active. It may take key
// focus and may stand past a screen edge. Main thread.
class ImageEditorWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int floatingLevel = 3;
  static constexpr int normalLevel = 0;

  explicit ImageEditorWindow(const QSize& contentSize);
  ~ImageEditorWindow() override;

  // Weak.
  ImageEditorWindowDelegate* delegate = nullptr;
  // Weak; the view controller whose view fills the window.
  ImageEditorViewController* contentViewController = nullptr;

  // 3 floats above normal windows (_NET_WM_STATE_ABOVE); 0 is a normal
  // window.
  int level() const { return level_; }
  void setLevel(int level);

  // The proportions a resize by hand keeps.
  QSizeF aspectRatio() const { return aspectRatio_; }
  void setAspectRatio(const QSizeF& ratio) { aspectRatio_ = ratio; }

  // Rounded corners: the window's shape is cut to them, so they show what
  // lies behind also without a compositor.
  void setCornerRadius(qreal radius);

  // Whether it is the key window (has the keyboard focus).
  bool isKeyWindow() const { return isActiveWindow(); }
  // Takes the keyboard focus and tells the delegate.
  void makeKeyAndOrderFront();

  // Moves the window with the pointer while the button pressed at
  // `globalPressPosition` is held, once the pointer has gone the desktop's
  // drag distance from there; a press released before that (a click)
  // moves nothing.
  void performWindowDrag(const QPointF& globalPressPosition);

  // The bar windows that move with this one.
  QList<QPointer<QWidget>>& childWindows() { return childWindows_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void endWindowDrag();

  void updateShape();

  int level_ = normalLevel;
  qreal cornerRadius_ = 0;
  QSizeF aspectRatio_;
  bool wasKey_ = false;
  QList<QPointer<QWidget>> childWindows_;
  // A press that may move the window: where it went down, that point
  // relative to the window's top left, and whether it has become a drag.
  struct WindowDrag {
    QPointF press;
    QPointF offset;
    bool moving;
  };
  std::optional<WindowDrag> drag_;
};

// Owns one editor window. `allowBecomeKeyEvents` false makes the editor
// service skip the window's key and resign handling.
class ImageEditorWindowController final {
 public:
  explicit ImageEditorWindowController(std::unique_ptr<ImageEditorWindow> window);
  ~ImageEditorWindowController();

  ImageEditorWindow* window() const { return window_.get(); }
  ImageEditorViewController* contentViewController() const { return contentViewController_.get(); }
  void setContentViewController(std::unique_ptr<ImageEditorViewController> controller);

  bool allowBecomeKeyEvents = true;

  // Hides the window and its bars; the window goes with the controller.
  void close();

 private:
  // The controller goes first; its view is the window's child.
  std::unique_ptr<ImageEditorWindow> window_;
  std::unique_ptr<ImageEditorViewController> contentViewController_;
};

}  // namespace kelvo
