/*
 * Changes the session's selection by a preset, by a double click or on a report from the selection
 * window, and keeps the stored selection, the current preset and the tool windows in step. Presets
 * and double clicks go through applySelectionRect, which records the new global frame at once,
 * suspends the size control and hot keys, and lets the selection window animate.
 * endSelectionReshape then lays out the tool windows and restores the controls. A change the
 * selection window reports itself arrives in selectionDidChange and is laid out without animation.
 */
#include "capture/screen_capture_scene.h"

#include "capture/screen_capture_scene_geometry.h"
#include "capture/selection_preset_processor.h"
#include "core/selection_preset_service.h"
#include "core/settings.h"
#include "core/webcam_scene.h"
#include "platform/logging/log.h"

namespace kelvo {

namespace {

constexpr std::chrono::milliseconds webcamReshapeDuration{300};

}  // namespace

bool ScreenCaptureScene::headerDoesNotFit() const {
  return scene_geometry::headerDoesNotFit(framesManager_.captureFrame(), selectedScreenFrame());
}

// `rect` is global. The frames manager keeps it that way, while the selection window animates in
// its own coordinates, so both forms are needed.
void ScreenCaptureScene::applySelectionRect(const QRectF& rect, bool isFullScreen) {
  if (!selectionController_) return;
  const QRectF inWindow = selectionController_->convertFromScreen(rect);
  framesManager_.setCaptureFrame(rect);
  beginSelectionReshape();
  reshapeSelection(*selectionController_, inWindow, isFullScreen);
}

void ScreenCaptureScene::sizeControlDidSelectPreset(SelectionPresetType preset) {
  // The frame being left is remembered before the new one is applied, so that a later double click
  // can return to it. Freeform stores neither a frame nor a preset.
  if (preset != SelectionPresetType::freeform) settings_->setLatestSelection(framesManager_.captureFrame());
  if (preset != SelectionPresetType::freeform) settings_->setSelectionPresetType(preset);
  selectionPresetService_->setCurrentPresetType(preset);

  if (preset == SelectionPresetType::fullScreen) {
    const QRectF screenFrame = framesManager_.mainFrame();
    QRectF rect = screenFrame;
    // Choosing full screen while already there toggles back to the last capture frame.
    if (framesManager_.captureFrame() == screenFrame) {
      // The frame before the first selection is empty: nothing to return to.
      const std::optional<QRectF>& last = framesManager_.lastCaptureFrame();
      if (!last || last->isEmpty()) return;
      rect = *last;
    }
    applySelectionRect(rect, rect == screenFrame);
    return;
  }

  if (!selectionController_) return;
  const QRectF current = selectionController_->convertToScreen(selectionController_->selectionRect());
  QRectF rect = current;
  // A preset without a ratio leaves `rect` at the current selection.
  if (const std::optional<PresetRatio> ratio = presetRatio(preset)) {
    // Fitted on the selection's own screen, wherever the mouse is.
    rect = scene_geometry::ratioPresetRect(ratio->width, ratio->height, current, selectedScreenFrame());
  }
  applySelectionRect(rect, false);
}

void ScreenCaptureScene::selectionDoubleClicked() {
  const QRectF current = framesManager_.captureFrame();
  const std::optional<QRectF> latest = settings_->latestSelection();
  // A selection remembered from a session on another screen is not applied
  // here: the selection would leave its own screen. It stays remembered for
  // a session on its screen.
  if (latest && !selectedScreenFrame().contains(*latest)) {
    Log::debug(QStringLiteral("The latest selection lies on another screen; the selection stays as it is"));
    return;
  }

  // Out of a preset, the double click swaps the current and the remembered frame and falls back to
  // freeform.
  if (selectionPresetService_->currentPresetType() != SelectionPresetType::freeform) {
    if (!latest) return;
    settings_->setLatestSelection(current);
    applySelectionRect(*latest, false);
    selectionPresetService_->setCurrentPresetType(SelectionPresetType::freeform);
    return;
  }
  // With nothing remembered yet, the stored preset is applied instead, and the current frame
  // becomes the one to return to.
  if (!latest) {
    settings_->setLatestSelection(current);
    sizeControlDidSelectPreset(settings_->selectionPresetType());
    return;
  }
  settings_->setLatestSelection(current);
  applySelectionRect(*latest, false);
  const SelectionPresetType stored = settings_->selectionPresetType();
  if (stored != SelectionPresetType::freeform) settings_->setSelectionPresetType(stored);
  selectionPresetService_->setCurrentPresetType(stored);
}

void ScreenCaptureScene::selectionDidChange(const QRectF& rect) {
  framesManager_.setCaptureFrame(rect);
  layoutToolWindows(rect);
  // The selection's own screen decides whether it covers a whole screen.
  const bool isFullScreen = rect == selectedScreenFrame();
  const SelectionPresetType current = selectionPresetService_->currentPresetType();
  // A selection that does not fill its screen can't stay marked full screen; a ratio preset keeps
  // its mark.
  if (!isFullScreen) {
    if (current == SelectionPresetType::fullScreen) {
      selectionPresetService_->setCurrentPresetType(SelectionPresetType::freeform);
    }
    return;
  }
  if (current == SelectionPresetType::freeform) {
    settings_->userDefaults().setString(settings_keys::selectionPresetType, rawValue(SelectionPresetType::fullScreen));
    selectionPresetService_->setCurrentPresetType(SelectionPresetType::fullScreen);
  }
}

// Has to be paired with endSelectionReshape, which enables the size control and registers the hot
// keys again.
void ScreenCaptureScene::beginSelectionReshape() {
  if (sizeControlWindowController_) sizeControlWindowController_->setEnabled(false);
  escHotKey_.reset();
  if (annotationWindowController_) annotationWindowController_->unregisterHotKeys();
}

void ScreenCaptureScene::reshapeSelection(ScreenCaptureSceneSelectionWindow& controller, const QRectF& rect,
                                          bool isFullScreen) {
  if (webcamScene_) {
    const QRectF webcamFrame =
        webcamScene_->mode() == WebcamSceneMode::duet ? scene_geometry::duetWebcamFrame(rect) : rect;
    webcamScene_->updateWebcamFrame(webcamFrame, webcamReshapeDuration);
  }
  // The completion may come after the scene is gone; the weak pointer then no longer locks and
  // `this` is left alone.
  controller.animateSelection(rect, [alive = std::weak_ptr<int>(lifetime_), this, rect] {
    if (alive.lock()) endSelectionReshape(rect);
  });
  controller.removeFrozenImage();

  // The header needs 8 + 28 = 36 points above the selection. On a screen whose upper edge is at
  // 1080, a selection ending at 1050 would put the header's top at 1086, so the bars hide.
  const bool hideBars = isFullScreen || headerDoesNotFit();
  if (selectionHeaderWindowController_) selectionHeaderWindowController_->setHidden(hideBars);
  if (toolbarWindowController_) toolbarWindowController_->setHidden(hideBars);
  if (sizeControlWindowController_) sizeControlWindowController_->setHidden(true);
  if (!isFullScreen && !headerDoesNotFit() && embeddedToolbarWindowController_) {
    embeddedToolbarWindowController_->setHidden(true);
  }
}

void ScreenCaptureScene::endSelectionReshape(const QRectF& rect) {
  // A session closed while the selection moved keeps no Escape hot key.
  if (!selectionController_) return;
  // `rect` is in the selection window's coordinates; the tool windows stand
  // in global ones.
  layoutToolWindows(selectionController_->convertToScreen(rect));
  if (sizeControlWindowController_) {
    sizeControlWindowController_->setHidden(false);
    sizeControlWindowController_->setEnabled(true);
  }
  registerEscHotKey();
  if (annotationWindowController_) annotationWindowController_->registerHotKeys();
}

}  // namespace kelvo
