#include "capture/window_picker_manager.h"

#include "platform/logging/log.h"
#include "platform/screen/pointer_grab.h"

#include <QTimer>

namespace kelvo {

WindowPickerManager::WindowPickerManager(std::shared_ptr<ScreenProvider> screens) : screens_(std::move(screens)) {}

WindowPickerManager::~WindowPickerManager() { stopListening(); }

void WindowPickerManager::startListening(Callback callback) {
  stopListening();
  windowSelectedCallback_ = std::move(callback);
  QString why;
  grab_ = PointerGrab::start(std::chrono::milliseconds(1500), &why);
  if (!grab_) {
    Log::error(QStringLiteral("Can't pick a window: the pointer is not available. %1").arg(errorSuffix(why)));
    listeningState_ = WindowPickerManagerListeningState::listening;
    // Reported like a cancelled pick, after this call has returned.
    QTimer::singleShot(0, this, [this, generation = generation_] {
      if (generation == generation_) cancel();
    });
    return;
  }
  const quint64 generation = generation_;
  // A grab that is not active yet (the shortcut that started the pick is
  // still held) starts delivering events once it is; one that gives up ends
  // the pick as Escape would.
  connect(grab_.get(), &PointerGrab::failed, this, [this, generation](const QString& reason) {
    Log::error(QStringLiteral("Can't pick a window: the pointer is not available. %1").arg(errorSuffix(reason)));
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) cancel();
    });
  });
  connect(grab_.get(), &PointerGrab::connectionLost, this, [this, generation](const QString& reason) {
    Log::error(QStringLiteral("The window pick ended: the pointer was lost. %1").arg(errorSuffix(reason)));
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) cancel();
    });
  });
  connect(grab_.get(), &PointerGrab::grabbed, this, [this, generation] {
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) handleEvent(false);
    });
  });
  // Each event is handled in a task of its own on the main loop; a task of
  // an earlier pick finds another generation and does nothing.
  auto post = [this, generation](bool leftMouseUp) {
    QTimer::singleShot(0, this, [this, generation, leftMouseUp] {
      if (generation == generation_) handleEvent(leftMouseUp);
    });
  };
  connect(grab_.get(), &PointerGrab::pointerMoved, this, [post](QPoint) { post(false); });
  connect(grab_.get(), &PointerGrab::buttonReleased, this, [post](QPoint, PointerGrab::Button button) {
    if (button == PointerGrab::Button::left) post(true);
  });
  connect(grab_.get(), &PointerGrab::escapePressed, this, [this, generation] {
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) cancel();
    });
  });
  listeningState_ = WindowPickerManagerListeningState::listening;
  // The window already under the pointer is outlined at once.
  post(false);
}

void WindowPickerManager::stopListening() {
  ++generation_;
  listeningState_ = WindowPickerManagerListeningState::notListening;
  if (grab_) {
    grab_->release();
    // The grab may be delivering the event that led here.
    grab_.release()->deleteLater();
  }
  closeHighlight();
  windowSelectedCallback_ = nullptr;
}

void WindowPickerManager::cancel() {
  Callback callback = std::move(windowSelectedCallback_);
  stopListening();
  if (callback) callback(std::nullopt);
}

void WindowPickerManager::closeHighlight() {
  if (!highlightWindowController_) return;
  highlightWindowController_->close();
  highlightWindowController_.reset();
}

void WindowPickerManager::handleEvent(bool leftMouseUp) {
  if (listeningState_ != WindowPickerManagerListeningState::listening || !grab_) return;
  // Where the pointer is now, not where the event saw it.
  const QPointF point = WindowPicker::pointOfPixel(grab_->pointerPosition(), *screens_);
  const std::optional<SystemWindow> window = WindowPicker::windowAtPoint(point, *screens_);
  if (window) {
    // One outline window follows the pointer: moved, not made anew, so it
    // does not flicker on a desktop without a compositor.
    if (!highlightWindowController_) highlightWindowController_ = HighlightControllerAssembler::assemble(screens_);
    if (highlightWindowController_->frame() != window->frame) highlightWindowController_->setFrame(window->frame);
    highlightWindowController_->show();
    highlightWindowController_->raise();
  } else {
    closeHighlight();
  }
  if (!leftMouseUp) return;
  closeHighlight();
  // The callback may stop or restart the picker.
  if (windowSelectedCallback_) {
    Callback callback = windowSelectedCallback_;
    callback(window);
  }
}

}  // namespace kelvo
