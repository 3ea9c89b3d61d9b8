/*
 * Puts the real Qt window controllers behind the interfaces the capture scene works with, and
 * assembles the environment that supplies them. Environment::standard creates the window factory,
 * which builds a wrapper for a requested window and connects its controller to the scene's
 * delegates. Calls from the scene pass through the wrapper to the controller, and user actions
 * come back through delegates and callbacks. The annotation window has to be made before
 * configureToolbars runs, because the toolbars' tool rows are tied to it there. A wrapper takes
 * its window off the screen when destroyed, but its controller is deleted later, from the event
 * loop.
 */
#include "capture/screen_capture_scene.h"

#include "capture/embedded_toolbar_view_controller.h"
#include "capture/ocr_toolbar_window_controller.h"
#include "capture/screen_capture_scene_toolbars_manager.h"
#include "capture/screenshot_taker.h"
#include "capture/selection_header_window_controller.h"
#include "capture/selection_view.h"
#include "capture/selection_webcam_host.h"
#include "capture/selection_window.h"
#include "capture/selection_window_controller.h"
#include "capture/size_control_delegate.h"
#include "capture/size_control_window_controller.h"
#include "capture/tool_window_controller.h"
#include "capture/toolbar_window_controller.h"
#include "controls/annotations_floating_view.h"
#include "controls/button_with_image_insets.h"
#include "core/alerts_presenter.h"
#include "core/annotation_window_controller.h"
#include "core/hot_key.h"
#include "core/screenshot_capture_service.h"
#include "core/screencast_scene.h"
#include "core/service_keys.h"
#include "core/undo_redo_window_controller.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include "core/webcam_scene.h"
#include "core/webcam_scene_host.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

namespace kelvo {

namespace {

// The selection window with its controller; the scene hears the view's
// changes through it.
class SceneSelectionWindow final : public ScreenCaptureSceneSelectionWindow, public SelectionDelegate {
 public:
  // The window starts without an image; updateSelection brings one later. Registering as the
  // delegate is the last step, when `events_` and `controller_` are both in place.
  SceneSelectionWindow(const Screen& screen, SelectionWindowEvents events, Container& container)
      : events_(std::move(events)) {
    SelectionWindowControllerAssembler::Made made = SelectionWindowControllerAssembler::makeWindow(
        screen, window_levels::creationLevel(SceneWindowKind::selection), QImage(), nullptr, container);
    controller_ = new SelectionWindowController(std::move(made.window));
    controller_->setSelectionDelegate(this);
  }
  ~SceneSelectionWindow() override {
    // The controller outlives this object for a moment, so the delegate pointer is cleared first.
    // Otherwise a change reported while the window hides would reach a half-destroyed wrapper.
    controller_->setSelectionDelegate(nullptr);
    controller_->window()->hide();
    // Later: the window may be in the middle of the event that ended the
    // session.
    controller_->deleteLater();
  }

  SelectionWindowController& controller() const { return *controller_; }
  SelectionWindow& selectionWindow() const { return *controller_->window(); }
  SelectionView& view() const { return *controller_->selectionView(); }

  QWidget* window() const override { return controller_->window(); }
  void setFrame(const QRectF& frame) override { selectionWindow().setFrame(frame); }
  QRectF frame() const override { return selectionWindow().frame(); }
  // Activating the window as well as raising it asks for the keyboard focus, which the undo and
  // redo window deliberately leaves alone.
  void show() override {
    selectionWindow().show();
    selectionWindow().raise();
    selectionWindow().activateWindow();
  }
  // Closing merely hides the window, so the wrapper can show it again; the destructor is what
  // gives the controller up.
  void close() override { selectionWindow().hide(); }
  int level() const override { return selectionWindow().level(); }
  void setLevel(int level) override { selectionWindow().setLevel(level); }
  void setIgnoresMouseEvents(bool ignores) override { selectionWindow().setIgnoresMouseEvents(ignores); }

  std::optional<Screen> screen() const override { return selectionWindow().screen(); }
  QRectF convertFromScreen(const QRectF& rect) const override { return selectionWindow().convertFromScreen(rect); }
  QRectF convertToScreen(const QRectF& rect) const override { return selectionWindow().convertToScreen(rect); }
  QRectF selectionRect() const override { return view().selectionRect(); }
  void setFrameValidator(SelectionViewFrameValidator* validator) override { view().setFrameValidator(validator); }
  void updateSelection(const QRectF& rect, const QImage& image, InitialImageMode mode) override {
    view().updateSelection(rect, true, true, image, mode);
  }
  void addKnobs() override { view().addKnobs(); }
  void removeKnobs() override { view().removeKnobs(); }
  void animateSelection(const QRectF& rect, std::function<void()> completion) override {
    view().animateSelection(rect, std::move(completion));
  }
  void removeFrozenImage() override { view().removeImageView(); }
  void setKeyTarget(QWidget* target) override { selectionWindow().setKeyTarget(target); }
  std::optional<InitialImageMode> initialImageMode() const override { return view().initialImageMode(); }
  QImage pictureOf(const QRectF& rect) const override {
    // Without a backdrop (a compositor runs) or with the area cut out, the
    // live screen shows there, not the window.
    if (!view().hasBackdrop() || selectionWindow().cutsOutSelection()) return {};
    // Goes from global coordinates to the window's, then to Qt's, then to whole pixels.
    // toAlignedRect rounds outwards: a span from 10.4 to 15.6 becomes 10 to 16. The intersection
    // cuts off what lies beyond the view.
    const QRect area = view().toQt(convertFromScreen(rect)).toAlignedRect().intersected(view().rect());
    // An area outside the view gives a null image, the same answer as when the window holds no
    // picture, so callers have one case to check.
    if (area.isEmpty()) return {};
    return view().grab(area).toImage();
  }

  // SelectionDelegate
  void selectionMouseDown() override {}
  void selectionDoubleClicked() override {
    // The scene may leave a callback unset, and calling an empty std::function throws.
    if (events_.selectionDoubleClicked) events_.selectionDoubleClicked();
  }
  void selectionDidChange(const QRectF& rect) override {
    if (events_.selectionDidChange) events_.selectionDidChange(rect);
  }

 private:
  SelectionWindowEvents events_;
  // A plain pointer, because the destructor hands the object to deleteLater instead of deleting
  // it.
  SelectionWindowController* controller_;
};

// Clicks through a real window: X11 input shape of the window.
void setTransparentForInput(QWidget* window, bool ignores) {
  if (!window) return;
  // The attribute makes Qt pass the mouse events by, while the flag below tells the window system
  // to send them to what lies beneath.
  window->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
  // A widget has no window handle until its native window exists. Called before that, this sets
  // the attribute alone.
  if (QWindow* handle = window->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, ignores);
}

// Deletes a window's controller once the event loop that delivered the
// event that closed the session takes over again: the window may be in the
// middle of that event, and an alert opened meanwhile runs a loop of its own.
template <class Controller>
void deleteSoon(std::unique_ptr<Controller> controller) {
  // The queue takes a shared pointer, so ownership moves over to one; the controller goes when the
  // queue releases it. A null controller is ignored.
  if (controller) MainQueue::releaseLater(std::shared_ptr<Controller>(std::move(controller)));
}

// A small tool window of the session over its window controller.
template <class Base, class Controller>
class SceneToolWindowOf : public Base {
 public:
  // Takes sole ownership of the controller, which must not be null: the methods below use it
  // unchecked.
  explicit SceneToolWindowOf(std::unique_ptr<Controller> controller) : controller_(std::move(controller)) {}
  // The window closes at once, so the user sees it go, while the controller behind it lives until
  // the event loop runs again.
  ~SceneToolWindowOf() override {
    controller_->close();
    deleteSoon(std::move(controller_));
  }

  Controller& controller() const { return *controller_; }

  QWidget* window() const override { return controller_->window(); }
  void setFrame(const QRectF& frame) override { controller_->setFrame(frame); }
  QRectF frame() const override { return controller_->frame(); }
  void show() override { controller_->showWindow(); }
  void close() override { controller_->close(); }
  // The level is remembered for the scene to read back; setting it here does not restack the
  // window.
  int level() const override { return level_; }
  void setLevel(int level) override { level_ = level; }
  void setIgnoresMouseEvents(bool ignores) override { setTransparentForInput(window(), ignores); }

 private:
  std::unique_ptr<Controller> controller_;
  int level_ = window_levels::statusBar;
};

// Hiding acts on the content view and closing on the window controller, so a hidden header keeps
// its window and its frame and can be brought back with setHidden alone.
class SceneHeaderWindow final : public SceneToolWindowOf<ScreenCaptureSceneToolWindow, SelectionHeaderWindowController> {
 public:
  using SceneToolWindowOf::SceneToolWindowOf;
  bool isHidden() const override { return controller().contentViewController()->isHidden(); }
  void setHidden(bool hidden) override { controller().contentViewController()->setHidden(hidden); }
};

// Hands the size control's preset choices to the scene.
class SizeControlForwarder final : public SizeControlDelegate {
 public:
  explicit SizeControlForwarder(std::function<void(SelectionPresetType)> selected) : selected_(std::move(selected)) {}
  // Called without a check, so whoever makes the forwarder must pass a callable function; the
  // factory passes a lambda.
  void sizeControlDidSelectPreset(SelectionPresetType preset) override { selected_(preset); }

 private:
  std::function<void(SelectionPresetType)> selected_;
};

// Adds the forwarder to the common tool window: the content view reports a chosen preset to it,
// and it calls the scene. Disabling the view during a reshape keeps new choices out until the
// animation ends.
class SceneSizeControlWindow final
    : public SceneToolWindowOf<ScreenCaptureSceneSizeControlWindow, SizeControlWindowController> {
 public:
  SceneSizeControlWindow(std::unique_ptr<SizeControlWindowController> controller,
                         std::function<void(SelectionPresetType)> selected)
      : SceneToolWindowOf(std::move(controller)),
        forwarder_(std::make_shared<SizeControlForwarder>(std::move(selected))) {
    // `this->` is needed because the constructor's parameter has the same name as the method and
    // has already been moved from.
    this->controller().contentViewController()->setDelegate(forwarder_);
  }
  bool isHidden() const override { return controller().contentViewController()->isHidden(); }
  void setHidden(bool hidden) override { controller().contentViewController()->setHidden(hidden); }
  void setEnabled(bool enabled) override { controller().contentViewController()->setEnabled(enabled); }

 private:
  // Held here so that the delegate stays alive as long as the window wrapper does.
  std::shared_ptr<SizeControlForwarder> forwarder_;
};

class SceneOCRToolbarWindow final
    : public SceneToolWindowOf<ScreenCaptureSceneOCRToolbarWindow, OCRToolbarWindowController> {
 public:
  using SceneToolWindowOf::SceneToolWindowOf;
  void setOCRButtonHidden(bool hidden) override {
    controller().contentViewController()->ocrTextButton()->setVisible(!hidden);
    // The window is shaped after its visible controls, so the shape is renewed once the button's
    // visibility has changed.
    controller().refreshShape();
  }
  void setOCRButtonPressed(std::function<void()> pressed) override {
    // The handle of the subscription is stored in the member, where a later call puts its own in
    // place of it. The handler is moved into the closure and checked there, so an empty one makes
    // the button do nothing.
    pressedCancellable_ = controller().contentViewController()->ocrButtonPressed().sink(
        [pressed = std::move(pressed)](const std::monostate&) {
          if (pressed) pressed();
        });
  }

 private:
  std::optional<Cancellable> pressedCancellable_;
};

// The bottom toolbar, in its window controller of its own kind.
class SceneBottomToolbarWindow final : public ScreenCaptureSceneToolbarWindow {
 public:
  // Follows the same ownership rule as the other tool windows: a non-null controller, owned here
  // and given to the event loop on destruction.
  explicit SceneBottomToolbarWindow(std::unique_ptr<ToolbarWindowController> controller)
      : controller_(std::move(controller)) {}
  // Close first, then hand over: after deleteSoon the pointer is empty and can't be used to close
  // the window.
  ~SceneBottomToolbarWindow() override {
    controller_->close();
    deleteSoon(std::move(controller_));
  }

  ToolbarWindowController& controller() const { return *controller_; }
  BottomToolbarViewController& toolbar() const { return *controller_->contentViewController(); }

  QWidget* window() const override { return controller_->window(); }
  void setFrame(const QRectF& frame) override { controller_->setFrame(frame); }
  QRectF frame() const override { return controller_->frame(); }
  void show() override { controller_->showWindow(); }
  void close() override { controller_->close(); }
  int level() const override { return level_; }
  void setLevel(int level) override { level_ = level; }
  void setIgnoresMouseEvents(bool ignores) override { setTransparentForInput(window(), ignores); }
  // Visibility, hot keys and tool choices belong to the content view, so these calls go to the
  // toolbar; frame and closing go to the window controller.
  bool isHidden() const override { return toolbar().isHidden(); }
  void setHidden(bool hidden) override { toolbar().setHidden(hidden); }
  void registerHotKeys() override { toolbar().registerHotKeys(); }
  void clearHotKeys() override { toolbar().clearHotKeys(); }
  void resetAnnotationTools() override { toolbar().annotationsView()->reset(); }
  void selectAnnotationTool(AnnotationMode mode) override { toolbar().selectAnnotationTool(mode); }
  void setSelectedColor(const ModelColor& color) override { toolbar().setSelectedColor(color); }
  void updateColors(const QList<AnnotationColor>& colors) override { toolbar().colorsPickerView()->updateColors(colors); }
  // Passes on the toolbar's own answer; none is a possible result, so callers need a size to fall
  // back on.
  std::optional<QSizeF> sizeFitting(const QSizeF& room) const override { return toolbar().sizeFitting(room); }

 private:
  std::unique_ptr<ToolbarWindowController> controller_;
  int level_ = window_levels::statusBar;
};

// The vertical toolbar: a plain tool window around an
// EmbeddedToolbarViewController.
class EmbeddedToolbarWindow final : public ToolWindowController {
 public:
  // The one way to build this window, as the constructor is private. The tool window recipe is
  // applied to the bare widget before the content and the controller are added.
  static std::unique_ptr<EmbeddedToolbarWindow> make(Container& container) {
    auto window = std::make_unique<QWidget>();
    applyToolWindowRecipe(*window);
    auto* content = new EmbeddedToolbarViewController(container);
    // std::make_unique can't reach the private constructor, hence the plain `new` wrapped at once
    // in its owner.
    return std::unique_ptr<EmbeddedToolbarWindow>(new EmbeddedToolbarWindow(std::move(window), content));
  }
  EmbeddedToolbarViewController* contentViewController() const { return content_; }

 private:
  // The base class receives the content together with a function that returns the shape of its
  // controls, so that refreshShape can ask for the current outline whenever it runs.
  EmbeddedToolbarWindow(std::unique_ptr<QWidget> window, EmbeddedToolbarViewController* content)
      : ToolWindowController(std::move(window), content, systemScreenProvider(),
                             [content] { return content->controlsShape(); }),
        content_(content) {
    // Hidden, it shows nothing: without a compositor its clear pixels would
    // stand black at the screen's edge, so the window is cut away at once.
    QObject::connect(content, &FadingView::isHiddenChanged, content, [this] { refreshShape(); });
    unmapWhenFadedOut(*content);
  }
  // The same object the base class was given, kept with its full type so that callers need no
  // cast.
  EmbeddedToolbarViewController* content_;
};

// Offers the scene the same interface as the bottom toolbar, so both can be handled alike. The two
// hot key methods are not overridden here and keep the interface's own behaviour; the bottom
// toolbar is the one that forwards them.
class SceneEmbeddedToolbarWindow final
    : public SceneToolWindowOf<ScreenCaptureSceneToolbarWindow, EmbeddedToolbarWindow> {
 public:
  using SceneToolWindowOf::SceneToolWindowOf;
  EmbeddedToolbarViewController& toolbar() const { return *controller().contentViewController(); }
  bool isHidden() const override { return toolbar().isHidden(); }
  void setHidden(bool hidden) override { toolbar().setHidden(hidden); }
  void resetAnnotationTools() override { toolbar().annotationsView()->reset(); }
  void selectAnnotationTool(AnnotationMode mode) override { toolbar().selectAnnotationTool(mode); }
  void setSelectedColor(const ModelColor& color) override { toolbar().setSelectedColor(color); }
  void updateColors(const QList<AnnotationColor>& colors) override { toolbar().colorsPickerView()->updateColors(colors); }
  std::optional<QSizeF> sizeFitting(const QSizeF& room) const override { return toolbar().sizeFitting(room); }
};

// A window of the editor's over a plain QWidget, placed in global
// coordinates.
template <class Base, class Controller>
class SceneEditorWindowOf : public Base {
 public:
  explicit SceneEditorWindowOf(std::unique_ptr<Controller> controller) : controller_(std::move(controller)) {}
  // These controllers may have no window, so the pointer is checked here and in the methods below.
  ~SceneEditorWindowOf() override {
    if (QWidget* window = controller_->window()) window->hide();
    deleteSoon(std::move(controller_));
  }

  Controller& controller() const { return *controller_; }

  QWidget* window() const override { return controller_->window(); }
  void setFrame(const QRectF& frame) override {
    // Kept as given, in global points. The widget's geometry is in whole X11 pixels, so reading
    // the frame back from it could give a slightly different rectangle.
    frame_ = frame;
    if (QWidget* window = controller_->window()) {
      // Converts from global points with y up to X11 pixels, the units and direction QWidget works
      // in.
      window->setGeometry(systemScreenProvider()->coordinates().globalToX11Pixels(frame));
    }
  }
  QRectF frame() const override { return frame_; }
  void show() override {
    if (QWidget* window = controller_->window()) {
      window->show();
      window->raise();
      window->activateWindow();
    }
  }
  void close() override {
    // The window is hidden and not destroyed, so a later show brings it back at the same frame.
    if (QWidget* window = controller_->window()) window->hide();
  }
  int level() const override { return level_; }
  void setLevel(int level) override { level_ = level; }
  void setIgnoresMouseEvents(bool ignores) override { setTransparentForInput(window(), ignores); }

 private:
  std::unique_ptr<Controller> controller_;
  QRectF frame_;
  int level_ = window_levels::statusBar;
};

// What the toolbars' tool rows pick goes to the overlay, as long as it
// lives.
class OverlayToolRow final : public AnnotationsFloatingViewDelegate {
 public:
  // Holds the overlay by reference, so it must not be used after the controller is gone. The
  // toolbars receive it as a weak pointer for that reason.
  explicit OverlayToolRow(AnnotationWindowController& overlay) : overlay_(overlay) {}
  void annotationsFloatingViewDidSelectMode(AnnotationMode mode) override { overlay_.didSelectAnnotationMode(mode); }
  void annotationsFloatingViewDidSelectColor(const ModelColor& color) override {
    overlay_.didSelectAnnotationColor(color);
  }

 private:
  AnnotationWindowController& overlay_;
};

class SceneAnnotationWindow final
    : public SceneEditorWindowOf<ScreenCaptureSceneAnnotationWindow, AnnotationWindowController> {
 public:
  // The base class is constructed first, so the controller is in place when the tool row takes its
  // reference. `this->` picks the method over the parameter of the same name, which is empty by
  // then.
  explicit SceneAnnotationWindow(std::unique_ptr<AnnotationWindowController> controller)
      : SceneEditorWindowOf(std::move(controller)), toolRow_(std::make_shared<OverlayToolRow>(this->controller())) {}
  // Weak, so that a toolbar that outlives the overlay finds an expired pointer and not a dangling
  // reference.
  std::weak_ptr<AnnotationsFloatingViewDelegate> toolRow() const { return toolRow_; }
  // The window's own way: it keeps its keys while the pointer passes.
  void setIgnoresMouseEvents(bool ignores) override { controller().setIgnoresMouseEvents(ignores); }
  void setAnnotationMode(std::optional<AnnotationMode> mode) override { controller().setAnnotationMode(mode); }
  bool showsImage() const override { return controller().showsImage(); }
  void showImage(const QImage& image) override { controller().showImage(image); }
  void publishBackgroundImage(const QImage& image) override { controller().publishBackgroundImage(image); }
  void deselectAllAnnotations() override { controller().deselectAllAnnotations(); }
  void registerHotKeys() override { controller().registerHotKeys(); }
  void unregisterHotKeys() override { controller().unregisterHotKeys(); }
  void setAnnotationColors(const std::vector<AnnotationColor>& colors) override {
    controller().setAnnotationColors(colors);
  }
  void selectAnnotationColor(int position) override { controller().selectAnnotationColor(position); }
  // After-capture actions: what was drawn, and the read-once undo and redo
  // flags.
  AnnotationAnalytics takeAnnotationAnalytics() override {
    // Taking the flags uses them up, so this should run once for a finished capture; a second call
    // would lose the undo and redo of the first.
    AnnotationAnalytics analytics;
    analytics.annotationTypes = controller().annotationTypes();
    analytics.colorTypes = controller().annotationColorTypes();
    analytics.undoUsed = controller().undoAnalyticsTapped();
    analytics.redoUsed = controller().redoAnalyticsTapped();
    return analytics;
  }

 private:
  // Destroyed before the base class's destructor runs, so the toolbars' weak pointers have expired
  // by the time the controller is handed over for deletion.
  std::shared_ptr<OverlayToolRow> toolRow_;
};

class SceneUndoRedoWindow final : public SceneEditorWindowOf<ScreenCaptureSceneToolWindow, UndoRedoWindowController> {
 public:
  using SceneEditorWindowOf::SceneEditorWindowOf;
  // Shown beside the overlay, which keeps the keyboard: activated, it would
  // take the focus from the overlay, which takes it back, and each hand-over
  // puts off the tooltip of a control under the pointer.
  void show() override {
    if (QWidget* window = this->window()) {
      window->show();
      window->raise();
    }
  }
  bool isHidden() const override { return controller().isHidden(); }
  void setHidden(bool hidden) override { controller().setHidden(hidden); }
};

// The windows of this build. A window whose class is not part of the build
// yet comes back as none.
class StandardSceneWindowFactory final : public ScreenCaptureSceneWindowFactory {
 public:
  // Keeps a reference to the container, which therefore has to outlive the factory and the windows
  // made from it.
  StandardSceneWindowFactory(Container& container, SceneEditorWindowMakers editorWindows)
      : container_(container), editorWindows_(std::move(editorWindows)), toolbarsManager_(container) {}

  std::unique_ptr<ScreenCaptureSceneSelectionWindow> makeSelectionWindow(const Screen& screen,
                                                                         SelectionWindowEvents events) override {
    return std::make_unique<SceneSelectionWindow>(screen, std::move(events), container_);
  }
  std::unique_ptr<ScreenCaptureSceneAnnotationWindow> makeAnnotationWindow(ScreenCaptureScene& scene) override {
    // The maker may be unset and may also return nothing. Both cases come back as a null window,
    // so the scene has to check the result.
    if (!editorWindows_.makeAnnotationWindowController) return nullptr;
    std::unique_ptr<AnnotationWindowController> controller = editorWindows_.makeAnnotationWindowController();
    if (!controller) return nullptr;
    // After-capture actions: the overlay's shortcuts reach the scene.
    controller->setRequestsDelegate(scene.annotationRequests());
    controller->setMenuDelegate(scene.annotationMenuRequests());
    auto window = std::make_unique<SceneAnnotationWindow>(std::move(controller));
    // Remembered for configureToolbars, which gets the toolbars but not the overlay. Each new
    // overlay replaces the row of the one before.
    overlayToolRow_ = window->toolRow();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeToolbarWindow(ScreenCaptureScene& scene) override {
    auto window = std::make_unique<SceneBottomToolbarWindow>(makeToolbarWindowController(container_));
    // Mode changes and the record button have separate delegates, and the embedded toolbar below
    // is connected to the same two, so the scene hears both toolbars in the same way.
    window->toolbar().setModesDelegate(scene.toolbarDelegate());
    window->toolbar().setRecordButtonDelegate(scene.recordButtonDelegate());
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeHeaderWindow(ScreenCaptureScene& scene) override {
    auto controller = std::make_unique<SelectionHeaderWindowController>(container_);
    controller->contentViewController()->setDelegate(scene.selectionHeaderDelegate());
    return std::make_unique<SceneHeaderWindow>(std::move(controller));
  }
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeEmbeddedToolbarWindow(ScreenCaptureScene& scene) override {
    // The wrapper takes over the window that EmbeddedToolbarWindow::make built; the toolbar inside
    // is reached through it for the delegates.
    auto window = std::make_unique<SceneEmbeddedToolbarWindow>(EmbeddedToolbarWindow::make(container_));
    window->toolbar().setModesDelegate(scene.toolbarDelegate());
    window->toolbar().setRecordButtonDelegate(scene.recordButtonDelegate());
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneSizeControlWindow> makeSizeControlWindow(ScreenCaptureScene& scene) override {
    // The scene outlives its windows: the window goes before the scene.
    return std::make_unique<SceneSizeControlWindow>(
        std::make_unique<SizeControlWindowController>(container_),
        [&scene](SelectionPresetType preset) { scene.sizeControlDidSelectPreset(preset); });
  }
  std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> makeOCRToolbarWindow(ScreenCaptureScene&) override {
    return std::make_unique<SceneOCRToolbarWindow>(std::make_unique<OCRToolbarWindowController>());
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeUndoRedoWindow() override {
    // Like the annotation window, this one is optional, and null means that the session runs
    // without it.
    if (!editorWindows_.makeUndoRedoWindowController) return nullptr;
    std::unique_ptr<UndoRedoWindowController> controller = editorWindows_.makeUndoRedoWindowController();
    if (!controller) return nullptr;
    return std::make_unique<SceneUndoRedoWindow>(std::move(controller));
  }
  std::unique_ptr<WebcamScene> makeWebcamScene(ScreenCaptureSceneSelectionWindow& selection) override {
    // Builds without the recording folder have no webcam.
    if (!container_.hasFactory(service_keys::webcamSceneMakerService)) return nullptr;
    // The webcam needs the real selection view, which the interface does not offer. A window from
    // another factory fails the cast and gets no webcam.
    auto* window = dynamic_cast<SceneSelectionWindow*>(&selection);
    if (!window) return nullptr;
    // The host is built on this window's view, and the alerts object is shared with the maker, so
    // it stays alive for a webcam that reports trouble later.
    return container_.resolve<WebcamSceneMakerService>(service_keys::webcamSceneMakerService)
        ->makeWebcamScene(std::make_shared<SelectionWebcamHost>(&window->view()), alerts_);
  }
  void configureToolbars(ScreenCaptureSceneToolWindow* header, ScreenCaptureSceneToolbarWindow* embedded,
                         ScreenCaptureSceneToolbarWindow* bottom) override {
    // Toolbars may be missing. A cast of null gives null, so the checks below cover both an absent
    // toolbar and one of another class.
    auto* embeddedWindow = dynamic_cast<SceneEmbeddedToolbarWindow*>(embedded);
    auto* bottomWindow = dynamic_cast<SceneBottomToolbarWindow*>(bottom);
    // The tool rows of both toolbars drive the overlay made with them.
    if (embeddedWindow) embeddedWindow->toolbar().setAnnotationToolDelegate(overlayToolRow_);
    if (bottomWindow) bottomWindow->toolbar().setAnnotationToolDelegate(overlayToolRow_);
    // The manager gets null for what is missing, including the header, and replaces what it was
    // configured with before.
    toolbarsManager_.configure(header ? header->window() : nullptr, embedded ? embedded->window() : nullptr,
                               embeddedWindow ? &embeddedWindow->toolbar() : nullptr,
                               bottomWindow ? &bottomWindow->controller() : nullptr);
    // Both toolbars open on the stored mode, devices and shutter image.
    toolbarsManager_.refreshModeAndInputs();
    // Both refreshes follow configure, because they act on the toolbars the manager has just been
    // given.
    toolbarsManager_.refreshRecordButtons();
  }
  void linkUndoRedo(ScreenCaptureSceneToolWindow& undoRedo, ScreenCaptureSceneAnnotationWindow* annotation) override {
    auto* undoRedoWindow = dynamic_cast<SceneUndoRedoWindow*>(&undoRedo);
    if (!undoRedoWindow) return;
    auto* annotationWindow = dynamic_cast<SceneAnnotationWindow*>(annotation);
    // Without an overlay the link is set to null, which also undoes an earlier link to an overlay
    // that has since closed.
    undoRedoWindow->controller().setAnnotationController(annotationWindow ? &annotationWindow->controller() : nullptr);
  }
  ScreenCaptureSceneToolbarsManager* toolbarsManager() override { return &toolbarsManager_; }
  // Finds the listener behind a window by trying the known classes in turn. Null means that the
  // window does not take part in the countdown, and countdownHandlers leaves it out.
  TimerBeforeRecordingManagerHandler* countdownHandler(ScreenCaptureSceneWindow& window) override {
    if (auto* selection = dynamic_cast<SceneSelectionWindow*>(&window)) return &selection->controller();
    if (auto* bottom = dynamic_cast<SceneBottomToolbarWindow*>(&window)) return &bottom->controller();
    if (auto* annotation = dynamic_cast<SceneAnnotationWindow*>(&window)) {
      // Asks at run time whether this overlay's controller takes part; one that does not implement
      // the interface gives null.
      return dynamic_cast<TimerBeforeRecordingManagerHandler*>(&annotation->controller());
    }
    return nullptr;
  }
  // The same lookup for the recorder's events; forEachWindow in the session's event adapter skips
  // the null results.
  ScreencastEventsHandler* screencastHandler(ScreenCaptureSceneWindow& window) override {
    if (auto* selection = dynamic_cast<SceneSelectionWindow*>(&window)) return &selection->controller();
    if (auto* bottom = dynamic_cast<SceneBottomToolbarWindow*>(&window)) return &bottom->controller();
    if (auto* annotation = dynamic_cast<SceneAnnotationWindow*>(&window)) {
      return dynamic_cast<ScreencastEventsHandler*>(&annotation->controller());
    }
    return nullptr;
  }
  MouseHighligtherView* mouseHighlighterView(ScreenCaptureSceneSelectionWindow& selection) override {
    // The selection window's controller is itself the highlighter. With a window of another class
    // the recording starts with none.
    if (auto* window = dynamic_cast<SceneSelectionWindow*>(&selection)) return &window->controller();
    return nullptr;
  }

 private:
  Container& container_;
  // Tells the user why a camera could not be shown.
  std::shared_ptr<AlertsPresenter> alerts_ = std::make_shared<AlertsPresenter>();
  SceneEditorWindowMakers editorWindows_;
  // Held by value, so the pointer that toolbarsManager() returns is good for as long as the
  // factory lives.
  ScreenCaptureSceneToolbarsManager toolbarsManager_;
  // Weak, so the factory does not keep the row alive after its overlay has closed.
  std::weak_ptr<AnnotationsFloatingViewDelegate> overlayToolRow_;
};

}  // namespace

std::shared_ptr<ScreenCaptureSceneWindowFactory> makeStandardSceneWindowFactory(Container& container,
                                                                                 SceneEditorWindowMakers editorWindows) {
  return std::make_shared<StandardSceneWindowFactory>(container, std::move(editorWindows));
}

// Several functions below capture the container by reference and resolve from it when called, so
// it has to outlive the environment and its copies.
ScreenCaptureScene::Environment ScreenCaptureScene::Environment::standard(Container& container) {
  Environment environment;
  environment.windows = makeStandardSceneWindowFactory(container);
  environment.registerHotKey = [](const KeyCombo& combo, std::function<void()> pressed) -> HotKeyRegistration {
    // The registration is the hot key object itself. The caller keeps the returned pointer for as
    // long as the key should work and resets it to let go.
    return std::make_shared<HotKey>(combo, std::move(pressed));
  };
  environment.alerts = std::make_shared<AlertsPresenter>();
  // One taker for the scene's life, made on first use: it takes its
  // services when it is made.
  auto taker = std::make_shared<std::unique_ptr<ScreenshotTaker>>();
  auto screenshotTaker = [&container, taker]() -> ScreenshotTaker& {
    if (!*taker) *taker = std::make_unique<ScreenshotTaker>(container);
    return **taker;
  };
  environment.takeFullScreenshot = [screenshotTaker](CaptureCompletion<ScreenshotData> completion) {
    screenshotTaker().takeFullScreenshot(std::move(completion));
  };
  environment.captureAreaImage = [screenshotTaker](const ScreenshotInput& input,
                                                   CaptureCompletion<ScreenshotData> completion) {
    screenshotTaker().captureAreaImage(input, std::nullopt, std::move(completion));
  };
  environment.displayID = [&container](const Screen& screen) {
    // Resolved at each call, so the service is not needed when the environment is put together.
    return container.resolve<ScreenshotCaptureService>(service_keys::screenshotCaptureService)->displayID(screen);
  };
  environment.asyncAfter = [](std::chrono::milliseconds delay, std::function<void()> block) {
    // A delay of zero or less goes straight to the queue instead of through a timer.
    if (delay.count() <= 0) return MainQueue::async(std::move(block));
    MainQueue::asyncAfter(delay, std::move(block));
  };
  environment.whenQuitting = [](std::function<void()> block) -> std::shared_ptr<void> {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no quit signal to wait for: the caller gets an empty pointer
    // and the block is not kept.
    if (!application) return nullptr;
    const QMetaObject::Connection connection =
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, std::move(block));
    // The pointer carries nothing but its deleter, which disconnects when the last copy goes. It
    // holds null even when the connection was made, so test neither it nor its value for success;
    // just keep it while the block is wanted.
    return std::shared_ptr<void>(nullptr, [connection](void*) { QObject::disconnect(connection); });
  };
  environment.recordNonFatalError = [](const QString& domain, qint64 code, const QString& message) {
    CrashReporter::recordError(domain, code, message);
  };
  // The recorder is optional. Left null, it makes startRecording report an error and
  // stopScreencast write a notice instead of calling it.
  if (container.hasFactory(service_keys::screencastScene)) {
    environment.screencastScene = container.resolve<ScreencastScene>(service_keys::screencastScene);
  }
  return environment;
}

}  // namespace kelvo
