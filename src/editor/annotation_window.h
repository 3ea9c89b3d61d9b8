#pragma once

#include "core/annotation_window_controller.h"
#include "core/screencast_events_handler.h"
#include "core/timer_before_recording_manager_handler.h"
#include "editor/annotation_view_controller.h"
#include "platform/container/container.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kelvo {

// What the window's own actions ask of its controller.
class AnnotationWindowDelegate {
 public:
  virtual ~AnnotationWindowDelegate() = default;
  virtual void annotationWindowDidBecomeKey() = 0;
  virtual void annotationWindowDidResignKey() = 0;
  virtual void annotationWindowShare() = 0;
};

// The capture session's side of the window's share action.
class AnnotationWindowControllerDelegate {
 public:
  virtual ~AnnotationWindowControllerDelegate() = default;
  virtual void prepareForCapture(std::function<void()> completion) = 0;
  // 0 share, 1 copy, 2 recognise text.
  virtual void captureSelection(int action) = 0;
};

// The transparent window over the selection: frameless, outside the window
// manager, translucent. It lets the mouse through until it is told to take
// it. Where no compositor runs (transparent pixels would show black) it is
// cut to what it really shows: the canvas's drawings and, while it takes the
// mouse, the selection's own pixels under them, so the selection looks the
// same with or without it. Main thread.
class AnnotationWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit AnnotationWindow(bool composited);

  AnnotationWindowDelegate* annotationDelegate() const { return annotationDelegate_; }
  void setAnnotationDelegate(AnnotationWindowDelegate* delegate) { annotationDelegate_ = delegate; }
  AnnotationViewController* contentViewController() const { return content_; }
  void setContentViewController(AnnotationViewController* content);

  bool isComposited() const { return composited_; }
  // Whether clicks go through to what lies beneath.
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores);
  // Cuts the window to what it shows again (where no compositor runs).
  void refreshShape();

  // The tool actions and share, for the window's menu and shortcuts.
  void drawArrow() { setTool(AnnotationMode::arrow); }
  void drawRectangle() { setTool(AnnotationMode::rectangle); }
  void drawWithPen() { setTool(AnnotationMode::pen); }
  void addText() { setTool(AnnotationMode::text); }
  void drawCredentials() { setTool(AnnotationMode::credentials); }
  void share();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setTool(AnnotationMode mode);
  // Gives the window the keyboard on the next turn of the event loop,
  // unless it has gone or a modal window holds the keyboard by then.
  void takeKeyboardSoon();
  // After a modal alert of the session closed: whether the window manager's
  // handing of the keyboard to the window it had focused before (another
  // program's, under the selection) is still to be undone once.
  bool retakesKeyboardOnce();

  const bool composited_;
  bool retakeAfterAlert_ = false;
  bool ignoresMouseEvents_ = true;
  AnnotationWindowDelegate* annotationDelegate_ = nullptr;
  AnnotationViewController* content_ = nullptr;
};

// The annotation window's controller: hot keys while the window is key,
// click-through once a recording or its countdown starts.
class StandardAnnotationWindowController final : public AnnotationWindowController,
                                                 public AnnotationWindowDelegate,
                                                 public ScreencastEventsHandler,
                                                 public TimerBeforeRecordingManagerHandler {
 public:
  StandardAnnotationWindowController(std::unique_ptr<AnnotationWindow> window, AnnotationViewController* content);
  ~StandardAnnotationWindowController() override;

  AnnotationWindow* annotationWindow() const { return window_.get(); }
  AnnotationViewController* contentViewController() const { return content_; }

  AnnotationWindowControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(AnnotationWindowControllerDelegate* delegate) { delegate_ = delegate; }
  std::optional<AnnotationMode> annotationMode() const { return annotationMode_; }

  // AnnotationWindowController
  QWidget* window() const override { return window_.get(); }
  void setAnnotationMode(std::optional<AnnotationMode> mode) override;
  void setIgnoresMouseEvents(bool ignores) override { window_->setIgnoresMouseEvents(ignores); }
  bool showsImage() const override { return content_->showsImage(); }
  void showImage(const QImage& image) override { content_->setImage(image); }
  void publishBackgroundImage(const QImage& image) override {
    content_->annotationsParts().settings().backgroundImage().send(image);
  }
  void deselectAllAnnotations() override { content_->annotationsParts().canvasModel().deselectAll(); }
  void registerHotKeys() override { content_->registerHotKeys(); }
  void unregisterHotKeys() override { content_->unregisterHotKeys(); }
  AnnotationViewController* viewController() const override { return content_; }
  void setRequestsDelegate(AnnotationViewControllerDelegate* delegate) override { content_->setDelegate(delegate); }
  void selectAnnotationColor(int position) override {
    const std::vector<AnnotationColor>& colors = content_->annotationColors();
    if (position >= 0 && position < static_cast<int>(colors.size())) content_->selectColor(colors[position]);
  }
  void setMenuDelegate(AnnotationMenuDelegate* delegate) override;
  void setAnnotationColors(std::vector<AnnotationColor> colors) override {
    content_->setAnnotationColors(std::move(colors));
    // The digit keys follow the list from now on.
    if (content_->hasHotKeys()) content_->registerHotKeys();
  }
  void didSelectAnnotationMode(AnnotationMode mode) override { content_->didSelectAnnotationMode(mode); }
  void didSelectAnnotationColor(const ModelColor& color) override { content_->didSelectColor(color); }
  QStringList annotationTypes() const override { return content_->annotationsParts().analytics().allAnnotationTypes(); }
  QList<qint64> annotationColorTypes() const override { return content_->analyticsColorTypes(); }
  bool undoAnalyticsTapped() override { return content_->undoAnalyticsTapped(); }
  bool redoAnalyticsTapped() override { return content_->redoAnalyticsTapped(); }

  // AnnotationWindowDelegate
  void annotationWindowDidBecomeKey() override { content_->registerHotKeys(); }
  void annotationWindowDidResignKey() override { content_->unregisterHotKeys(); }
  void annotationWindowShare() override;

  // Recording start and the countdown before it.
  void screencastDidStart() override { becomeClickThrough(); }
  void timerBeforeRecordingDidStart(int seconds) override {
    (void)seconds;
    becomeClickThrough();
  }

 private:
  void becomeClickThrough();

  std::unique_ptr<AnnotationWindow> window_;
  AnnotationViewController* content_;
  std::optional<AnnotationMode> annotationMode_;
  AnnotationWindowControllerDelegate* delegate_ = nullptr;
};

// The window with its view controller over a new canvas.
std::unique_ptr<StandardAnnotationWindowController> makeAnnotationWindowController(
    Container& container = Container::shared());

}  // namespace kelvo
