#include "capture/selection_overlay_controller.h"

#include "capture/safe_capture.h"
#include "core/selection_tool_service.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/screen/display_space.h"
#include "platform/screen/pointer_grab.h"

#include <QCoreApplication>

#include <cmath>

namespace kelvo {

namespace {

double scaleOf(const Screen& screen) { return screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0; }

}  // namespace

SelectionOverlayController::SelectionOverlayController(std::shared_ptr<ScreenProvider> screens,
                                                       std::shared_ptr<ScreenGrabber> grabber)
    : screens_(std::move(screens)), grabber_(std::move(grabber)) {}

SelectionOverlayController::~SelectionOverlayController() {
  // A controller dropped mid-selection frees the pointer and closes its
  // windows; its completion is not called.
  activeContinuation_ = nullptr;
  tearDown();
  destroyWindows();
}

void SelectionOverlayController::performSelection(CaptureCompletion<Selection> completion) {
  auto fail = [&completion](CaptureErrorPtr error) {
    MainQueue::async([completion = std::move(completion), error = std::move(error)] {
      completion(CaptureResult<Selection>::failure(error));
    });
  };
  if (activeContinuation_) {
    return fail(makeCaptureError(SelectionToolError::captureError(qtTrId("selectiontool_already_running"))));
  }
  const QList<Screen> screens = screens_->screens();
  if (screens.isEmpty()) {
    return fail(makeCaptureError(SelectionToolError::captureError(QStringLiteral("No screens found"))));
  }
  coordinates_ = screens_->coordinates();
  prepareWindows(screens, coordinates_);

  // The pictures the overlays show, taken together before any of them
  // appears, each into the memory of the picture its window showed last
  // time.
  std::vector<ScreenGrabber::Area> areas;
  for (OverlayEntry& entry : overlayEntries_) {
    areas.push_back({coordinates_.x11ToRootPixels(QRectF(entry.geometry)), entry.window->takeScreenPicture()});
  }
  std::vector<CaptureResult<QImage>> pictures = safeCaptureImages(std::move(areas), *grabber_);
  for (qsizetype i = 0; i < overlayEntries_.size(); ++i) {
    CaptureResult<QImage>& picture = pictures[static_cast<size_t>(i)];
    if (!picture) return fail(picture.error());
    picture.value().setDevicePixelRatio(scaleOf(overlayEntries_[i].screen));
    overlayEntries_[i].window->setScreenPicture(std::move(picture.value()));
  }

  QString why;
  grab_ = PointerGrab::start(std::chrono::milliseconds(1500), &why);
  if (!grab_) {
    Log::error(QStringLiteral("Can't show the selection overlay. %1").arg(errorSuffix(why)));
    return fail(makeCaptureError(SelectionToolError::captureError(qtTrId("selectiontool_pointer_busy"))));
  }

  if (!grab_->isActive()) {
    // The shortcut that opened the selection may still be held, or a menu
    // of another program is open: the overlay shows at once and takes the
    // pointer and keyboard when they come free.
    Log::info(QStringLiteral("The pointer or keyboard is held; the selection takes them when they come free"));
  }
  connect(grab_.get(), &PointerGrab::failed, this, [this](const QString& reason) {
    Log::error(QStringLiteral("Can't show the selection overlay. %1").arg(errorSuffix(reason)));
    finish(CaptureResult<Selection>::failure(SelectionToolError::captureError(qtTrId("selectiontool_pointer_busy"))));
  });
  connect(grab_.get(), &PointerGrab::connectionLost, this, [this](const QString& reason) {
    Log::error(QStringLiteral("The custom selection ended: the pointer was lost. %1").arg(errorSuffix(reason)));
    finish(CaptureResult<Selection>::failure(SelectionToolError::userCancelled()));
  });

  Log::info(QStringLiteral("Showing custom selection overlay on %1 screen(s)").arg(screens.size()));
  activeContinuation_ = std::move(completion);
  for (const OverlayEntry& entry : overlayEntries_) {
    entry.window->show();
    entry.window->raise();
  }
  // Showing asks for a repaint later; taken now, it is the one paint the
  // window's first exposure makes, instead of a second full one after it.
  for (const OverlayEntry& entry : overlayEntries_) {
    QCoreApplication::sendPostedEvents(entry.window, QEvent::UpdateLater);
  }

  connect(grab_.get(), &PointerGrab::buttonPressed, this, [this](QPoint root, PointerGrab::Button button) {
    if (button != PointerGrab::Button::left) return;
    const OverlayEntry* entry = entryAt(root);
    if (!entry) return;
    activeEntry_ = static_cast<int>(entry - overlayEntries_.constData());
    entry->window->mouseDown(localPoint(*entry, root));
  });
  connect(grab_.get(), &PointerGrab::pointerMoved, this, [this](QPoint root) {
    if (activeEntry_ < 0) return;
    const OverlayEntry& entry = overlayEntries_[activeEntry_];
    entry.window->mouseDragged(localPoint(entry, root));
  });
  connect(grab_.get(), &PointerGrab::buttonReleased, this, [this](QPoint root, PointerGrab::Button button) {
    if (button != PointerGrab::Button::left || activeEntry_ < 0) return;
    const OverlayEntry& entry = overlayEntries_[activeEntry_];
    activeEntry_ = -1;
    entry.window->mouseUp(localPoint(entry, root));
  });
  connect(grab_.get(), &PointerGrab::escapePressed, this, [this] {
    if (overlayEntries_.isEmpty()) return;
    overlayEntries_.first().window->keyDown(Qt::Key_Escape);
  });
}

void SelectionOverlayController::prepareWindows(const QList<Screen>& screens, const ScreenCoordinates& coordinates) {
  const auto sameScreens = [&] {
    if (screens.size() != overlayEntries_.size()) return false;
    for (qsizetype i = 0; i < screens.size(); ++i) {
      const Screen& kept = overlayEntries_[i].screen;
      if (kept.id != screens[i].id || kept.frame != screens[i].frame ||
          scaleOf(kept) != scaleOf(screens[i]) ||
          overlayEntries_[i].geometry != coordinates.globalToX11Pixels(screens[i].frame)) {
        return false;
      }
    }
    return true;
  };
  if (sameScreens()) {
    // The rest of what the screens tell (their usable parts) is taken as it is now.
    for (qsizetype i = 0; i < screens.size(); ++i) overlayEntries_[i].screen = screens[i];
    return;
  }
  destroyWindows();
  for (const Screen& screen : screens) {
    OverlayEntry entry;
    entry.screen = screen;
    entry.geometry = coordinates.globalToX11Pixels(screen.frame);
    entry.window = new SelectionOverlayView(QImage());
    entry.window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                 Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    entry.window->setWindowTitle(QStringLiteral("Kelvo selection"));
    entry.window->setGeometry(entry.geometry);
    const qsizetype index = overlayEntries_.size();
    entry.window->onSelectionComplete = [this, index](QRectF local) { complete(overlayEntries_[index], local); };
    entry.window->onSelectionCancelled = [this] {
      finish(CaptureResult<Selection>::failure(SelectionToolError::userCancelled()));
    };
    overlayEntries_.append(entry);
  }
}

void SelectionOverlayController::destroyWindows() {
  for (OverlayEntry& entry : overlayEntries_) {
    entry.window->onSelectionComplete = nullptr;
    entry.window->onSelectionCancelled = nullptr;
    entry.window->hide();
    // The view may be handling the event that ended the last selection.
    entry.window->deleteLater();
  }
  overlayEntries_.clear();
}

void SelectionOverlayController::cancel() {
  if (activeContinuation_) finish(CaptureResult<Selection>::failure(SelectionToolError::userCancelled()));
}

const SelectionOverlayController::OverlayEntry* SelectionOverlayController::entryAt(QPoint root) const {
  for (const OverlayEntry& entry : overlayEntries_) {
    if (coordinates_.x11ToRootPixels(QRectF(entry.geometry)).contains(root)) return &entry;
  }
  return nullptr;
}

QPointF SelectionOverlayController::localPoint(const OverlayEntry& entry, QPoint root) const {
  // Through the overlay's own screen, also where the pointer has gone on to
  // another one of another scale: a drag begun here stays in this screen's
  // units.
  const QRect pixels = coordinates_.x11ToRootPixels(QRectF(entry.geometry));
  const double scale = entry.geometry.width() > 0 ? double(pixels.width()) / entry.geometry.width() : 1.0;
  return QPointF(root - pixels.topLeft()) / (scale > 0 ? scale : 1.0);
}

void SelectionOverlayController::complete(const OverlayEntry& entry, const QRectF& local) {
  const QList<Screen> screens = screens_->screens();
  const double height = screens.isEmpty() ? entry.screen.frame.height() : screens.first().frame.height();
  const QRectF x11 = local.translated(entry.geometry.topLeft());
  const QRectF global = screens_->coordinates().x11ToGlobal(x11);
  Selection selection;
  selection.rect = globalToDisplaySpace(global, height);
  selection.screenFrame = entry.screen.frame;
  selection.image = entry.window->screenPicture().copy(
      coordinates_.x11ToRootPixels(x11).translated(-coordinates_.x11ToRootPixels(QRectF(entry.geometry)).topLeft()));
  Log::info(QStringLiteral("Custom selection result in screen coordinates: %1").arg(describeRect(selection.rect)));
  finish(CaptureResult<Selection>::success(std::move(selection)));
}

void SelectionOverlayController::finish(CaptureResult<Selection> result) {
  // Only the first ending finds the continuation.
  CaptureCompletion<Selection> continuation = std::move(activeContinuation_);
  activeContinuation_ = nullptr;
  if (!continuation) return;
  tearDown();
  continuation(std::move(result));
}

void SelectionOverlayController::tearDown() {
  if (grab_) {
    grab_->release();
    // It may be delivering the event that ends the selection.
    grab_.release()->deleteLater();
  }
  // The windows stay, hidden, for the next selection.
  for (OverlayEntry& entry : overlayEntries_) {
    entry.window->hide();
    entry.window->reset();
  }
  activeEntry_ = -1;
}

}  // namespace kelvo
