/*
 * Builds the windows of a capture session through a factory, lays them out around the selected
 * rectangle, keeps their levels and stacking in step, switches between selecting and annotating,
 * and closes them. The selection window must exist before configureSelectionWindow runs; that
 * method adds the tool windows, and layoutToolWindows later gives them their frames. The
 * annotation window's frame doubles as the captured area, so screenshotFrame needs that window
 * open. Tool windows may be null, because the factory could not make them or because a capture has
 * closed them already, so they are tested before use.
 */
#include "capture/screen_capture_scene.h"

#include "capture/screen_capture_scene_geometry.h"
#include "capture/screen_capture_scene_toolbars_manager.h"
#include "capture/screenshot_taker.h"
#include "capture/session_keyboard.h"
#include "core/alerts_presenter.h"
#include "core/annotation_colors_helper.h"
#include "core/device_permission_service.h"
#include "core/input_settings.h"
#include "core/screen_capture_helper.h"
#include "core/screenshot_helper.h"
#include "core/settings.h"
#include "core/webcam_scene.h"
#include "platform/logging/log.h"
#include "platform/screen/display_space.h"

#include <QWidget>

#include <utility>

namespace kelvo {

namespace {

template <class Window>
void closeAndDrop(std::unique_ptr<Window>& window) {
  // An empty pointer is left alone, so closeAll can run after prepareForCapture has already closed
  // some of the same windows.
  if (!window) return;
  // Dropped before it is closed, so nothing the close sets off finds it.
  std::unique_ptr<Window> closing = std::move(window);
  // The local pointer keeps the window object alive until close() has returned; it is destroyed
  // when this function ends.
  closing->close();
}

}  // namespace

// Reads the default from the settings on the first call and keeps it, so a later change of that
// setting has no effect while a mode is held.
AnnotationMode ScreenCaptureScene::annotationMode() const {
  if (!annotationMode_) annotationMode_ = settings_->defaultAnnotationMode();
  return *annotationMode_;
}

// Pairs each open window with its kind so that levels can be set in one loop. The pointers are
// borrowed from the members and hold only until a window is closed, so the list is built anew for
// each use. The webcam scene is not in it.
std::vector<std::pair<SceneWindowKind, ScreenCaptureSceneWindow*>> ScreenCaptureScene::windows() const {
  std::vector<std::pair<SceneWindowKind, ScreenCaptureSceneWindow*>> all{
      {SceneWindowKind::selection, selectionController_.get()},
      {SceneWindowKind::annotation, annotationWindowController_.get()},
      {SceneWindowKind::bottomToolbar, toolbarWindowController_.get()},
      {SceneWindowKind::header, selectionHeaderWindowController_.get()},
      {SceneWindowKind::undoRedo, undoRedoWindowController_.get()},
      {SceneWindowKind::sizeControl, sizeControlWindowController_.get()},
      {SceneWindowKind::ocrToolbar, ocrToolbarWindowController_.get()},
      {SceneWindowKind::embeddedToolbar, embeddedToolbarWindowController_.get()},
  };
  // Callers such as restack() and updateWindowLevels() dereference the entries without a test, so
  // the nulls must go here.
  std::erase_if(all, [](const auto& entry) { return entry.second == nullptr; });
  return all;
}

// Takes each window's current level as input, so it has to run after the levels are set and again
// whenever a window is added or a level changes.
void ScreenCaptureScene::restack() {
  std::vector<window_levels::LeveledWindow> stack;
  for (const auto& [kind, window] : windows()) {
    stack.push_back({window->window(), window->level()});
    // The toolbars' letters act while any of the session's windows has the
    // keyboard.
    if (QWidget* real = window->window()) SessionKeyboard::markWindow(*real);
  }
  window_levels::restackWindows(stack);
}

// Falls back to the main frame while no screen is selected, so the layout has a rectangle to work
// with.
QRectF ScreenCaptureScene::selectedScreenFrame() const {
  if (const std::optional<Screen>& screen = framesManager_.selectedScreen()) return screen->frame;
  return framesManager_.mainFrame();
}

// ---------------------------------------------------------------- configuration

void ScreenCaptureScene::configureSelectionWindow(const QRectF& rect, const QImage& image, InitialImageMode mode) {
  // selectionController_ must be set by now: further down it is used without a test. The other
  // windows are made here one after another, and one the factory returns as null is skipped.
  ScreenCaptureSceneWindowFactory& factory = *environment_.windows;
  // The level is set before the window is shown, so it does not appear at another level first. No
  // frame is set here; that is the work of layoutToolWindows().
  auto place = [](ScreenCaptureSceneWindow& window, SceneWindowKind kind) {
    window.setLevel(window_levels::creationLevel(kind));
    window.show();
  };

  if ((annotationWindowController_ = factory.makeAnnotationWindow(*this))) {
    place(*annotationWindowController_, SceneWindowKind::annotation);
    if (selectionController_) selectionController_->setKeyTarget(annotationWindowController_->window());
  }
  if ((toolbarWindowController_ = factory.makeToolbarWindow(*this))) {
    if (environment_.activateApplication) environment_.activateApplication();
    place(*toolbarWindowController_, SceneWindowKind::bottomToolbar);
  }
  if ((selectionHeaderWindowController_ = factory.makeHeaderWindow(*this))) {
    place(*selectionHeaderWindowController_, SceneWindowKind::header);
  }
  if ((embeddedToolbarWindowController_ = factory.makeEmbeddedToolbarWindow(*this))) {
    place(*embeddedToolbarWindowController_, SceneWindowKind::embeddedToolbar);
    // Whether the vertical toolbar is needed is known only once layoutToolWindows() has compared
    // the frames, so it starts out hidden.
    embeddedToolbarWindowController_->setHidden(true);
  }
  if ((sizeControlWindowController_ = factory.makeSizeControlWindow(*this))) {
    place(*sizeControlWindowController_, SceneWindowKind::sizeControl);
  }
  if ((ocrToolbarWindowController_ = factory.makeOCRToolbarWindow(*this))) {
    place(*ocrToolbarWindowController_, SceneWindowKind::ocrToolbar);
    // Text recognition is offered for screenshots only. The button's state is decided here, from
    // the capture mode at the time the window is made.
    ocrToolbarWindowController_->setOCRButtonHidden(inputSettings_->captureModeType() != CaptureModeType::screenshot);
    // The weak pointer to lifetime_ tells whether the scene still exists when the button is
    // pressed; `this` may be used only after that test.
    ocrToolbarWindowController_->setOCRButtonPressed([alive = std::weak_ptr<int>(lifetime_), this] {
      if (alive.lock()) handleOCRButton();
    });
  }
  factory.configureToolbars(selectionHeaderWindowController_.get(), embeddedToolbarWindowController_.get(),
                            toolbarWindowController_.get());
  // The overlay's colours, once the toolbars that show them are there: the
  // overlay hands them on to every toolbar's colour picker, the first one
  // selected.
  if (annotationWindowController_) annotationWindowController_->setAnnotationColors(AnnotationColorsHelper::colors());
  // Has to come before the link below, which needs both the undo/redo window and the annotation
  // window.
  showUndoRedoWindow();
  selectionController_->addKnobs();
  if (undoRedoWindowController_) factory.linkUndoRedo(*undoRedoWindowController_, annotationWindowController_.get());
  // All the session's windows exist from here on, so one restack covers them together.
  restack();

  // The screen is looked for in four places, in this order: the selection window, the frames
  // manager, the main screen, the first screen listed. windowHasScreen remembers whether the first
  // one answered, since the rest count as a fallback.
  std::optional<Screen> screen = selectionController_->screen();
  const bool windowHasScreen = screen.has_value();
  if (!screen) screen = framesManager_.selectedScreen();
  if (!screen) screen = screenCaptureHelper_->mainScreen();
  if (!screen) {
    const QList<Screen> screens = screenCaptureHelper_->screenProvider()->screens();
    if (!screens.isEmpty()) screen = screens.first();
  }
  if (!screen) {
    Log::error(QStringLiteral("Can't resolve a screen for the selection window"));
    // The windows are already shown at this point. The state goes to hidden, and neither the
    // selection nor the webcam is set up.
    changeState(ScreenCaptureState::hidden);
    return;
  }
  // A fallback screen is good enough to go on with, so the error is only recorded and the session
  // continues.
  if (!windowHasScreen && environment_.recordNonFatalError) {
    const ScreenCaptureSceneError error(ScreenCaptureSceneErrorCode::selectionWindowScreenUnavailable);
    environment_.recordNonFatalError(QStringLiteral("ScreenCaptureSceneError"), static_cast<qint64>(error.code),
                                     error.localizedDescription());
  }

  // The correction works in global coordinates, while updateSelection() takes the window's own,
  // hence the conversion that follows it. The last argument is true only for an image that covers
  // just the selected area.
  const QRectF corrected = scene_geometry::correctedSelectionRect(
      rect, image.size(), *screen, settings_->experimentalDisplaySupport(), mode == InitialImageMode::part);
  const QRectF inWindow = selectionController_->convertFromScreen(corrected);
  selectionController_->setFrameValidator(&framesManager_);
  selectionController_->updateSelection(inWindow, image, mode);
  // The update's notification may have ended the session.
  if (!selectionController_) return;

  // The camera and microphone the settings store are known once the media
  // system has listed its devices: at once but right after the program's
  // start, when the toolbars show them as they are found.
  const auto inThisCall = std::make_shared<bool>(true);
  // The flag is shared because the callback may run after this method has returned. Run at once,
  // it reads true and the toolbars are left as just configured; run later, it reads false and they
  // are refreshed with the devices found since.
  whenDevicesListed([this, inThisCall] {
    // The session may have been closed while the devices were being listed, and setUpWebcam()
    // dereferences the selection window.
    if (!selectionController_) return;
    if (!*inThisCall) {
      if (ScreenCaptureSceneToolbarsManager* toolbars =
              environment_.windows ? environment_.windows->toolbarsManager() : nullptr) {
        toolbars->refreshModeAndInputs();
      }
    }
    setUpWebcam();
    if (inputSettings_->device(CaptureDeviceType::audio) && devicePermissionsService_) {
      devicePermissionsService_->requestAccess(CaptureDeviceType::audio);
    }
  });
  *inThisCall = false;
}

// Leaves the window unlinked and unstacked: the caller has to call linkUndoRedo() and restack()
// afterwards. With no window from the factory the member stays null.
void ScreenCaptureScene::showUndoRedoWindow() {
  if (!(undoRedoWindowController_ = environment_.windows->makeUndoRedoWindow())) return;
  undoRedoWindowController_->setLevel(window_levels::creationLevel(SceneWindowKind::undoRedo));
  undoRedoWindowController_->show();
}

// Needs a selection window, which the caller checks. The webcam stays only when the mode is not
// screenshot and a video device is stored; in screenshot mode a stored camera is still removed
// from the new scene.
void ScreenCaptureScene::setUpWebcam() {
  webcamScene_ = environment_.windows->makeWebcamScene(*selectionController_);
  if (webcamScene_) webcamScene_->setDelegate(this);
  if (inputSettings_->captureModeType() != CaptureModeType::screenshot &&
      inputSettings_->device(CaptureDeviceType::video)) {
    if (devicePermissionsService_) devicePermissionsService_->requestAccess(CaptureDeviceType::video);
    return;
  }
  if (webcamScene_) webcamScene_->removeWebcam();
}

// ---------------------------------------------------------------- layout

void ScreenCaptureScene::layoutToolWindows(const QRectF& rect) {
  // `rect` is in global coordinates. All frames are computed first, then the windows are moved,
  // and only then hidden or shown, so a toolbar that fades in does so at its new place.
  const QRectF screenFrame = selectedScreenFrame();
  // A toolbar that does not fit on the screen as it is takes the size of
  // its controls laid out anew.
  QSizeF bottomSize(ScreenCaptureSceneFramesManager::toolbarWidth, ScreenCaptureSceneFramesManager::toolbarHeight);
  // sizeFitting() gives none when the toolbar already fits, and value_or() then keeps the standard
  // size. The size must be settled before toolbarFrame() is asked for the frame below.
  if (toolbarWindowController_) bottomSize = toolbarWindowController_->sizeFitting(screenFrame.size()).value_or(bottomSize);
  QSizeF embeddedSize(scene_geometry::embeddedToolbarWidth, scene_geometry::embeddedToolbarHeight);
  if (embeddedToolbarWindowController_) {
    embeddedSize = embeddedToolbarWindowController_->sizeFitting(screenFrame.size()).value_or(embeddedSize);
  }
  const scene_geometry::ToolWindowFrames frames =
      scene_geometry::toolWindowFrames(framesManager_.captureFrame(), rect, framesManager_.toolbarFrame(bottomSize),
                                       screenFrame, framesManager_.mainFrame(), embeddedSize);

  // While the vertical toolbar stands in for them, the header and the
  // bottom toolbar fade out where they stand: moved to their places past the
  // screen's edge they would show there until the fade ends. One that stands
  // on no place of this screen yet fades out inside it.
  const auto placeAside = [&](ScreenCaptureSceneWindow& window, const QRectF& frame) {
    if (!frames.needsEmbeddedToolbar) return window.setFrame(frame);
    // contains() asks for the whole rectangle. On a screen 1080 high, a toolbar 50 high at y =
    // 1060 ends at 1110, so it is brought inside before it fades; one that already lies within the
    // screen is not moved.
    if (!screenFrame.contains(window.frame())) window.setFrame(scene_geometry::keptInside(frame, screenFrame));
  };
  if (selectionHeaderWindowController_) placeAside(*selectionHeaderWindowController_, frames.header);
  if (embeddedToolbarWindowController_) embeddedToolbarWindowController_->setFrame(frames.embeddedToolbar);
  // Without a selection window the layout stops here: the webcam cannot be converted to window
  // coordinates, and the remaining windows keep their frames and visibility.
  if (!selectionController_) return;

  if (webcamScene_) webcamScene_->updateWebcamFrame(selectionController_->convertFromScreen(rect));
  if (toolbarWindowController_) placeAside(*toolbarWindowController_, frames.bottomToolbar);

  // One flag drives all three, so the vertical toolbar is visible exactly when the header and the
  // bottom toolbar are not.
  if (toolbarWindowController_) toolbarWindowController_->setHidden(frames.needsEmbeddedToolbar);
  if (selectionHeaderWindowController_) selectionHeaderWindowController_->setHidden(frames.needsEmbeddedToolbar);
  if (embeddedToolbarWindowController_) embeddedToolbarWindowController_->setHidden(!frames.needsEmbeddedToolbar);

  // screenshotFrame() reads this frame back as the area to capture, so a change here also changes
  // what a screenshot contains.
  if (annotationWindowController_) annotationWindowController_->setFrame(frames.annotation);
  if (undoRedoWindowController_) {
    undoRedoWindowController_->setFrame(frames.undoRedo);
    undoRedoWindowController_->setHidden(frames.undoRedoHidden);
  }
  if (sizeControlWindowController_) sizeControlWindowController_->setFrame(frames.sizeControl);
  if (ocrToolbarWindowController_) ocrToolbarWindowController_->setFrame(frames.ocrToolbar);
}

// ---------------------------------------------------------------- levels

void ScreenCaptureScene::setIsFloating(bool floating) {
  isFloating_ = floating;
  updateWindowLevels();
}

// Replaces the creation levels with those for the current floating state. The restack comes after
// the loop because it reads the new levels.
void ScreenCaptureScene::updateWindowLevels() {
  for (const auto& [kind, window] : windows()) window->setLevel(window_levels::level(kind, isFloating_));
  restack();
}

// ---------------------------------------------------------------- annotation mode

void ScreenCaptureScene::setIsAnnotationModeEnabled(bool enabled) {
  // The mode is applied even when the value does not change; the old value serves only to tell a
  // real switch from a repeated call.
  const bool wasEnabled = isAnnotationModeEnabled_;
  isAnnotationModeEnabled_ = enabled;
  applyAnnotationMode(wasEnabled);
}

void ScreenCaptureScene::applyAnnotationMode(bool wasEnabled) {
  const bool enabled = isAnnotationModeEnabled_;
  if (selectionController_) selectionController_->removeKnobs();
  if (webcamScene_) webcamScene_->removeKnobs();
  // Clicks go to one of the two windows. With annotating on, the selection window lets them
  // through and the annotation window takes them; with it off, the roles are swapped. Outside the
  // selection state the selection window's setting is left as it is.
  if (state_ == ScreenCaptureState::selection && selectionController_) {
    selectionController_->setIgnoresMouseEvents(enabled);
  }
  if (annotationWindowController_) {
    annotationWindowController_->setIgnoresMouseEvents(!enabled);
    annotationWindowController_->setAnnotationMode(enabled ? std::optional<AnnotationMode>(annotationMode())
                                                           : std::nullopt);
  }
  if (enabled) {
    // Tracked only on the step from off to on, so enabling the mode twice in a row counts once.
    if (!wasEnabled && anotateProperties_) analyticsService_->track(ActionType::annotate, *anotateProperties_);
    // An image already shown is kept, so enabling the mode again does not replace the background.
    if (!annotationWindowController_ || !annotationWindowController_->showsImage()) captureAnnotationBackground();
    return;
  }
  if (embeddedToolbarWindowController_) embeddedToolbarWindowController_->resetAnnotationTools();
  if (toolbarWindowController_) toolbarWindowController_->resetAnnotationTools();
}

// Finds a background in one of two ways: the selection window's own picture, handled within this
// call, or a grab of the screen, whose result arrives through a callback. Failures of either are
// presented as alerts.
void ScreenCaptureScene::captureAnnotationBackground() {
  const QString prefix = QStringLiteral("Error taking screenshot while switching to annotation mode. Description: ");
  auto fail = [this, prefix](const QString& description) {
    if (environment_.alerts) environment_.alerts->presentError(prefix + description);
  };
  const CaptureResult<ScreenshotInput> input = screenshotFrame();
  if (!input) return fail(input.errorDescription());
  // The selection window's own picture of the area, where it shows one: a
  // grab of the screen would take in the size control, the text button and
  // whatever other tool window lies over the selection, and the overlay
  // would show them in every copy.
  if (selectionController_) {
    const QImage picture = selectionController_->pictureOf(input.value().originalFrame);
    if (!picture.isNull()) {
      std::optional<QImage> scaled = ScreenshotTaker::downscaledImage(picture, input.value().scale);
      if (!scaled) return fail(QStringLiteral("The selection's picture can't be scaled"));
      // In points, like a grab's image: the rectangle's size, divided by
      // the factor when the pixels were.
      const QSizeF points =
          input.value().scale >= 2 ? input.value().originalFrame.size() / input.value().scale : input.value().originalFrame.size();
      // For a frame 400 wide at scale 2, `points` is 200 wide, and a scaled image of 400 pixels
      // gets a ratio of 400 / 200 = 2. At scale 1 `points` stays 400, so an image of 800 pixels
      // gets 2 as well. The test keeps an empty frame from dividing by zero.
      if (points.width() > 0) scaled->setDevicePixelRatio(scaled->width() / points.width());
      return showAnnotationBackground(*scaled);
    }
  }
  if (!environment_.captureAreaImage) return;
  environment_.captureAreaImage(input.value(), [alive = std::weak_ptr<int>(lifetime_), this,
                                                fail](CaptureResult<ScreenshotData> result) {
    // Must come before the error branch too, because fail() uses the scene's members.
    if (!alive.lock()) return;
    if (!result) return fail(result.errorDescription());
    showAnnotationBackground(result.value().image);
  });
}

void ScreenCaptureScene::showAnnotationBackground(const QImage& image) {
  // The grab's result can arrive after the annotation window has been closed; the image is then
  // dropped.
  if (!annotationWindowController_) return;
  annotationWindowController_->showImage(image);
  if (!settings_->solidColorForObfuscateTool()) annotationWindowController_->publishBackgroundImage(image);
}

// ---------------------------------------------------------------- capture

void ScreenCaptureScene::handleOCRButton() {
  prepareForCapture([alive = std::weak_ptr<int>(lifetime_), this] {
    if (alive.lock()) captureSelection(SelectionCaptureAction::recognizeText);
  });
}

// Clears the way for a capture and runs `completion` later: after the delay or when the program
// quits, whichever comes first.
void ScreenCaptureScene::prepareForCapture(std::function<void()> completion) {
  // The completion of an ignored request is not kept and will not be called.
  if (isCapturing_) {
    Log::notice(QStringLiteral("A capture of the selection is under way; the new request is ignored"));
    return;
  }
  // Nothing in this method clears the flag again, so further requests are turned away until it is
  // reset elsewhere.
  isCapturing_ = true;
  Log::info(QStringLiteral("Preparing the capture of the selection"));
  if (annotationWindowController_) annotationWindowController_->deselectAllAnnotations();
  if (selectionController_) selectionController_->removeKnobs();
  // These four are closed, while the selection and annotation windows stay open: screenshotFrame()
  // takes the screen from the one and the area from the other.
  closeAndDrop(undoRedoWindowController_);
  closeAndDrop(sizeControlWindowController_);
  closeAndDrop(embeddedToolbarWindowController_);
  closeAndDrop(ocrToolbarWindowController_);
  preparedCapture_ = std::move(completion);
  const auto take = [this] {
    quitRegistration_.reset();
    // Taking the function out of the member makes it run once: if quitting has already triggered
    // it, the timer finds it empty and does nothing.
    if (auto capture = std::exchange(preparedCapture_, {})) capture();
  };
  if (environment_.whenQuitting) {
    quitRegistration_ = environment_.whenQuitting([alive = std::weak_ptr<int>(lifetime_), take] {
      if (!alive.lock()) return;
      Log::info(QStringLiteral("The program ends: the selection is captured now"));
      take();
    });
  }
  later(prepareForCaptureDelay, take);
}

// Fails, with a text for the alert, when the main screen, the selection window's screen or the
// annotation window is missing. The area comes from the annotation window's frame, not from the
// selection view's rectangle.
CaptureResult<ScreenshotInput> ScreenCaptureScene::screenshotFrame() const {
  const std::optional<Screen> base = screenCaptureHelper_->mainScreen();
  if (!base) return CaptureResult<ScreenshotInput>::failure(TextError(QStringLiteral("Base screen can't be found")));
  const std::optional<Screen> screen = selectionController_ ? selectionController_->screen() : std::nullopt;
  if (!screen) return CaptureResult<ScreenshotInput>::failure(TextError(QStringLiteral("Selected screen can't be found")));
  if (!annotationWindowController_) {
    return CaptureResult<ScreenshotInput>::failure(TextError(QStringLiteral("Screenshot frame can't be found")));
  }
  ScreenshotInput input;
  input.originalFrame = annotationWindowController_->frame();
  // The height is that of the main screen even when the selection lies on another one.
  input.quartzConvertedFrame = globalToDisplaySpace(input.originalFrame, base->frame.height());
  if (environment_.displayID) {
    input.mainScreenID = environment_.displayID(*base);
    input.screenId = environment_.displayID(*screen);
  }
  input.screenScaleFactor = screen->backingScaleFactor;
  // Chosen from the quality setting and the selected screen. The DPI below is derived from the
  // same value, so the two must be set in this order.
  input.scale = screenshotScale(inputSettings_->screenshotQuality(), *screen);
  input.dpi = ScreenshotHelper().scaledScreenDPI(*screen, input.scale);
  return CaptureResult<ScreenshotInput>::success(input);
}

// ---------------------------------------------------------------- closing

void ScreenCaptureScene::closeHeaderAndSizeControl() {
  closeAndDrop(selectionHeaderWindowController_);
  closeAndDrop(sizeControlWindowController_);
}

void ScreenCaptureScene::closeAll() {
  // Goes first, while the windows still exist: turning the mode off resets the tool buttons and
  // the annotation window's mode.
  setIsAnnotationModeEnabled(false);
  anotateProperties_.reset();
  // Dropped before the other windows, since a null selection window is the sign by which
  // layoutToolWindows() and the device callback tell that the session is over.
  closeAndDrop(selectionController_);
  closeAndDrop(toolbarWindowController_);
  closeAndDrop(annotationWindowController_);
  closeHeaderAndSizeControl();
  closeAndDrop(embeddedToolbarWindowController_);
  closeAndDrop(undoRedoWindowController_);
  closeAndDrop(ocrToolbarWindowController_);
  escHotKey_.reset();
  if (webcamScene_) webcamScene_->removeWebcam();
}

}  // namespace kelvo
