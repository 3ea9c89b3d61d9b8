/*
 * Keeps the bottom toolbar's window and its content in step: it places, shows and hides the
 * window, and locks the mode buttons and hot keys around a recording. Showing and closing both
 * consult the unmapper, which can hold back a show and tells close() whether the hot keys still
 * have to be cleared. Countdown and recording start set the same lock, and two flags record
 * whether a cancelled countdown may undo it and whether hot keys come back with it.
 */
#include "capture/toolbar_window_controller.h"

#include "capture/bottom_toolbar_view_controller.h"
#include "capture/mode_selection_view.h"
#include "controls/main_thread_check.h"

#include <QVBoxLayout>

namespace kelvo {

// The content is held as a plain pointer and not deleted here, so it has to live as long as the
// window; makeToolbarWindowController() ensures that by making it the window's child.
ToolbarWindowController::ToolbarWindowController(std::unique_ptr<QWidget> window, BottomToolbarViewController* content,
                                                 std::shared_ptr<ScreenProvider> screens)
    : window_(std::move(window)), content_(content), screens_(std::move(screens)) {
  // The window takes the mouse.
  window_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The toolbar keeps its hot keys while its window is off the screen for
  // a fade.
  unmapper_ = new FadedOutWindowUnmapper(*content_, *window_,
                                         [content = content_](bool fadedOut) { content->setWindowFadedOut(fadedOut); });
}

ToolbarWindowController::~ToolbarWindowController() = default;

QRectF ToolbarWindowController::frame() const { return screens_->coordinates().x11ToGlobal(QRectF(window_->geometry())); }

void ToolbarWindowController::setFrame(const QRectF& frame) {
  checkMainThread("ToolbarWindowController::setFrame");
  // QWidget geometry is whole pixels, so frame() may return a slightly different rectangle from
  // the one set here.
  window_->setGeometry(screens_->coordinates().globalToX11Pixels(frame));
}

void ToolbarWindowController::showWindow() {
  checkMainThread("ToolbarWindowController::showWindow");
  // The unmapper has to hear of the show before the window is mapped; when it answers false, the
  // window is not raised either.
  if (!unmapper_->windowWillShow()) return;
  window_->show();
  window_->raise();
}

void ToolbarWindowController::close() {
  checkMainThread("ToolbarWindowController::close");
  window_->hide();
  // Already off the screen, its hide left the hot keys.
  if (unmapper_->windowDidClose()) content_->clearHotKeys();
}

void ToolbarWindowController::disableModeSelection() {
  checkMainThread("ToolbarWindowController::disableModeSelection");
  isLocked_ = true;
  content_->clearHotKeys();
  content_->modeSelectionView()->setEnabled(false);
}

void ToolbarWindowController::timerBeforeRecordingDidStart(int) {
  // Must be read before disableModeSelection(), which clears the hot keys and would leave nothing
  // to count.
  countdownDroppedHotKeys_ = content_->hotKeyCount() > 0;
  // Also read before locking. If the modes were already locked, this becomes false and a cancelled
  // countdown leaves that earlier lock in place.
  isCountdownLock_ = !isLocked_;
  disableModeSelection();
}

void ToolbarWindowController::timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) {
  if (result != TimerBeforeRecordingResult::cancelled || !isCountdownLock_) return;
  // No recording follows: the toolbar is as it was before the countdown.
  isLocked_ = false;
  isCountdownLock_ = false;
  content_->modeSelectionView()->setEnabled(true);
  // Hot keys that were absent when the countdown began are not registered by its cancellation.
  if (countdownDroppedHotKeys_) content_->registerHotKeys();
  countdownDroppedHotKeys_ = false;
}

void ToolbarWindowController::screencastWillStart(const QRectF&) {
  // The recording takes the lock over: a cancelled result arriving later returns early, and
  // nothing in this class unlocks the modes again.
  isCountdownLock_ = false;
  disableModeSelection();
}

std::unique_ptr<ToolbarWindowController> makeToolbarWindowController(Container& container,
                                                                     ToolbarHotKeyRegistrar registerHotKey,
                                                                     std::shared_ptr<ScreenProvider> screens) {
  // A window that bypasses the window manager is not stacked by it, which is why showWindow()
  // raises it explicitly.
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                                       Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  // The window is shown without the focus and seldom gets it: its tooltips
  // show on hover all the same.
  window->setAttribute(Qt::WA_AlwaysShowToolTips);
  window->setObjectName(QStringLiteral("bottomToolbarWindow"));
  // Created without a parent; addWidget() below makes it a child of the window, which then deletes
  // it. The screen provider is copied here because it is moved from only in the last statement.
  auto* content = new BottomToolbarViewController(container, screens, std::move(registerHotKey));
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  return std::make_unique<ToolbarWindowController>(std::move(window), content, std::move(screens));
}

}  // namespace kelvo
