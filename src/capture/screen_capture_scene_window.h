#pragma once

#include "capture/window_levels.h"
#include "core/annotation_color.h"
#include "core/annotation_mode.h"
#include "core/annotation_window_controller.h"
#include "core/mouse_highlighter_view.h"
#include "core/screencast_events_handler.h"
#include "core/timer_before_recording_manager_handler.h"
#include "core/undo_redo_window_controller.h"
#include "platform/screen/screen.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kelvo {

class Container;
class ScreenCaptureScene;
class ScreenCaptureSceneToolbarsManager;
class SelectionViewFrameValidator;
class WebcamScene;

// Whether an image shown in the selection window covers the selected area
// only or the whole screen.
enum class InitialImageMode { part, full };

// One window of a capture session as the scene drives it. Frames are in
// global coordinates.
class ScreenCaptureSceneWindow {
 public:
  virtual ~ScreenCaptureSceneWindow() = default;

  // The real window, for stacking; none for stand-ins.
  virtual QWidget* window() const = 0;
  virtual void setFrame(const QRectF& frame) = 0;
  virtual QRectF frame() const = 0;
  // Shows the window, makes it key and brings it to the front.
  virtual void show() = 0;
  virtual void close() = 0;
  virtual int level() const = 0;
  virtual void setLevel(int level) = 0;
  // Whether clicks go through the window to what lies beneath.
  virtual void setIgnoresMouseEvents(bool ignores) = 0;
};

// A tool window whose content fades out and in: its view controller's
// `isHidden`. Setting the value it has already changes nothing.
class ScreenCaptureSceneToolWindow : public ScreenCaptureSceneWindow {
 public:
  virtual bool isHidden() const = 0;
  virtual void setHidden(bool hidden) = 0;
};

// The full-screen selection window with its selection view.
class ScreenCaptureSceneSelectionWindow : public ScreenCaptureSceneWindow {
 public:
  // The screen the window stands on; none while it has none.
  virtual std::optional<Screen> screen() const = 0;
  // Between global coordinates and the window's own.
  virtual QRectF convertFromScreen(const QRectF& rect) const = 0;
  virtual QRectF convertToScreen(const QRectF& rect) const = 0;
  // The selection view's rectangle, window coordinates.
  virtual QRectF selectionRect() const = 0;
  virtual void setFrameValidator(SelectionViewFrameValidator* validator) = 0;
  // Shows the rectangle (window coordinates) with the overlay reset and the
  // image; reports the new rectangle through selectionDidChange.
  virtual void updateSelection(const QRectF& rect, const QImage& image, InitialImageMode mode) = 0;
  virtual void addKnobs() = 0;
  virtual void removeKnobs() = 0;
  // Moves the selection to `rect` (window coordinates) with the view's
  // animation; `completion` runs once at its end.
  virtual void animateSelection(const QRectF& rect, std::function<void()> completion) = 0;
  // Drops the frozen screen image the selection was made over.
  virtual void removeFrozenImage() = 0;
  // What the shown image covers; none while the view has no image mode.
  virtual std::optional<InitialImageMode> initialImageMode() const { return std::nullopt; }
  // The window's own picture of `rect` (global coordinates), in device
  // pixels: what it shows there with none of the session's other windows
  // over it. A null image where the window lets the live screen show
  // through instead (a compositor runs, or the recorded area is cut out).
  virtual QImage pictureOf(const QRectF& rect) const {
    (void)rect;
    return {};
  }
  // The window that takes the session's keys: until it holds the keyboard
  // focus, a key can land on this window (the one under the pointer), which
  // hands it on.
  virtual void setKeyTarget(QWidget* target) { (void)target; }
};

// What the selection view reports to the scene.
struct SelectionWindowEvents {
  // After every move or resize by the user; global coordinates.
  std::function<void(const QRectF&)> selectionDidChange;
  std::function<void()> selectionDoubleClicked;
};

class ScreenCaptureSceneAnnotationWindow : public ScreenCaptureSceneWindow {
 public:
  virtual void setAnnotationMode(std::optional<AnnotationMode> mode) = 0;
  virtual bool showsImage() const = 0;
  virtual void showImage(const QImage& image) = 0;
  virtual void publishBackgroundImage(const QImage& image) = 0;
  virtual void deselectAllAnnotations() = 0;
  virtual void registerHotKeys() = 0;
  virtual void unregisterHotKeys() = 0;
  // The colours of the overlay's digit keys and menu; the overlay hands
  // them on to the toolbars through the scene.
  virtual void setAnnotationColors(const std::vector<AnnotationColor>& colors) { (void)colors; }
  // Picks the colour at a position of that list.
  virtual void selectAnnotationColor(int position) { (void)position; }
  // After-capture actions: what the overlay's view controller reports about
  // the user's annotations. Reading the undo and redo flags resets them.
  struct AnnotationAnalytics {
    QStringList annotationTypes;
    QList<qint64> colorTypes;
    bool undoUsed = false;
    bool redoUsed = false;
  };
  virtual AnnotationAnalytics takeAnnotationAnalytics() { return {}; }
};

// The bottom toolbar and the vertical one.
class ScreenCaptureSceneToolbarWindow : public ScreenCaptureSceneToolWindow {
 public:
  // The toolbar's single-key hot keys: registered again, or all dropped.
  virtual void registerHotKeys() {}
  virtual void clearHotKeys() {}
  // Every annotation tool button back to its unselected look.
  virtual void resetAnnotationTools() {}
  // The toolbar's annotation tool row and colour swatch.
  virtual void selectAnnotationTool(AnnotationMode mode) { (void)mode; }
  virtual void setSelectedColor(const ModelColor& color) { (void)color; }
  virtual void updateColors(const QList<AnnotationColor>& colors) { (void)colors; }
  // The toolbar's size on a screen of `room` (points) where it does not fit
  // as it is: its controls laid out anew to fit. None where it fits.
  virtual std::optional<QSizeF> sizeFitting(const QSizeF& room) const {
    (void)room;
    return std::nullopt;
  }
};

class ScreenCaptureSceneSizeControlWindow : public ScreenCaptureSceneToolWindow {
 public:
  // The view controller's `isEnabled` together with its size button.
  virtual void setEnabled(bool enabled) = 0;
};

class ScreenCaptureSceneOCRToolbarWindow : public ScreenCaptureSceneWindow {
 public:
  virtual void setOCRButtonHidden(bool hidden) = 0;
  // Called on every press of the recognise-text button until replaced.
  virtual void setOCRButtonPressed(std::function<void()> pressed) = 0;
};

// Makes the windows of a session. A window that this build cannot make
// comes back as none; the scene goes on without it.
class ScreenCaptureSceneWindowFactory {
 public:
  virtual ~ScreenCaptureSceneWindowFactory() = default;

  virtual std::unique_ptr<ScreenCaptureSceneSelectionWindow> makeSelectionWindow(const Screen& screen,
                                                                                 SelectionWindowEvents events) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneAnnotationWindow> makeAnnotationWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeToolbarWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneToolWindow> makeHeaderWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeEmbeddedToolbarWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneSizeControlWindow> makeSizeControlWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> makeOCRToolbarWindow(ScreenCaptureScene& scene) = 0;
  virtual std::unique_ptr<ScreenCaptureSceneToolWindow> makeUndoRedoWindow() = 0;
  // The webcam overlay over the selection window.
  virtual std::unique_ptr<WebcamScene> makeWebcamScene(ScreenCaptureSceneSelectionWindow& selection) = 0;

  // Hands the header and both toolbars to the toolbars manager, which sets
  // them up (any of them may be none).
  virtual void configureToolbars(ScreenCaptureSceneToolWindow* header, ScreenCaptureSceneToolbarWindow* embedded,
                                 ScreenCaptureSceneToolbarWindow* bottom) = 0;
  // Links the undo/redo buttons with the annotation view controller; none
  // clears the link.
  virtual void linkUndoRedo(ScreenCaptureSceneToolWindow& undoRedo, ScreenCaptureSceneAnnotationWindow* annotation) = 0;

  // The toolbars manager the toolbars were handed to; none without one.
  virtual ScreenCaptureSceneToolbarsManager* toolbarsManager() { return nullptr; }
  // The controller behind one of the session's windows as a listener of the
  // countdown before a recording; none when it does not listen.
  virtual TimerBeforeRecordingManagerHandler* countdownHandler(ScreenCaptureSceneWindow& window) {
    (void)window;
    return nullptr;
  }
  // The same as a listener of a recording's events.
  virtual ScreencastEventsHandler* screencastHandler(ScreenCaptureSceneWindow& window) {
    (void)window;
    return nullptr;
  }
  // The selection window's controller as the view that circles the mouse
  // during a recording; none when it cannot.
  virtual MouseHighligtherView* mouseHighlighterView(ScreenCaptureSceneSelectionWindow& selection) {
    (void)selection;
    return nullptr;
  }
};

// The editor's windows of a session, where the build has them.
struct SceneEditorWindowMakers {
  MakeAnnotationWindowController makeAnnotationWindowController;
  MakeUndoRedoWindowController makeUndoRedoWindowController;
};

// The factory of the running program: the real windows that are part of
// this build.
std::shared_ptr<ScreenCaptureSceneWindowFactory> makeStandardSceneWindowFactory(
    Container& container, SceneEditorWindowMakers editorWindows = {});

}  // namespace kelvo
