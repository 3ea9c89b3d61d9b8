/*
 * Keeps the webcam picture placed inside the recording selection, either as a sticky webcam at one
 * of eight places or as a duet filling the left half. Device requests create the view and start or
 * switch the session, whose frames go to the view. Selection changes, drags, resizes and mode
 * switches all end in setWebcamFrame, directly or through animateTo, which moves the view and the
 * knobs. The stored place and size link these paths, and lastSourceFrame_ is the selection that
 * mouse actions are measured against. Callbacks that may outlive the manager hold a weak lifetime_
 * and give up once it has expired.
 */
#include "recording/webcam/webcam_scene_manager.h"

#include "core/alerts_presenter.h"
#include "core/localized_error.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "recording/webcam/webcam_view.h"

#include <QRect>

#include <cmath>
#include <cstdio>

namespace kelvo {

namespace {

constexpr double kMinimumVisibleSide = 40;

QRect pixels(const QRectF& rect) {
  return {static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(rect.y())),
          static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height()))};
}

void printLine(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

WebcamSceneManager::WebcamSceneManager(std::shared_ptr<WebcamSceneHost> host,
                                       std::shared_ptr<WebcamSceneErrorsPresenter> errors, UserDefaults& defaults,
                                       WebcamSessionManager::MakeSession makeSession)
    : host_(std::move(host)), errorPresenter_(errors), defaults_(defaults), session_(std::move(makeSession)) {
  session_.setFrameReceiver([this](const QImage& frame) {
    // Frames can arrive while there is no view, for example after removeWebcam has destroyed it
    // and the session is still stopping.
    if (view_) view_->showFrame(frame);
  });
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
    setWebcamFrame(value.toRectF(), true);
  });
  QObject::connect(&animation_, &QVariantAnimation::finished, [this] {
    // The member is emptied before the call, so a completion that starts another animation can
    // store its own without losing it.
    if (std::function<void()> completion = std::exchange(animationCompletion_, {})) completion();
  });
}

WebcamSceneManager::~WebcamSceneManager() {
  animation_.stop();
  session_.setFrameReceiver({});
  if (host_) host_->removeKnobs();
}

// ---------------------------------------------------------------- stored values

long long WebcamSceneManager::storedPlaceRaw() const {
  // A missing value counts as 0, which is rightBottom, whereas storedPlace() turns a value outside
  // 0 to 7 into leftBottom.
  return defaults_.integerForKey(WebcamSceneSettings::stickyPlaceKey).value_or(0);
}

WebcamStickyPlace WebcamSceneManager::storedPlace() const {
  return webcamStickyPlace(storedPlaceRaw()).value_or(WebcamStickyPlace::leftBottom);
}

double WebcamSceneManager::storedSide() const {
  const double side = defaults_.doubleForKey(WebcamSceneSettings::sizeKey).value_or(0);
  return side > 0 ? side : WebcamSceneSettings::webcamDefaultSide;
}

// Picks a corner facing the inside of the selection, away from the edges the webcam rests on, so
// there is room to drag it. An unknown value gets the same corner as 3, in line with storedPlace()
// falling back to leftBottom.
WebcamKnobCorner WebcamSceneManager::knobCorner(long long storedPlace) {
  switch (storedPlace) {
    case 0: return WebcamKnobCorner::leftTop;
    case 1: return WebcamKnobCorner::leftBottom;
    case 2: return WebcamKnobCorner::leftBottom;
    case 3: return WebcamKnobCorner::rightTop;
    case 4: return WebcamKnobCorner::rightBottom;
    case 5: return WebcamKnobCorner::rightBottom;
    case 6: return WebcamKnobCorner::rightBottom;
    case 7: return WebcamKnobCorner::leftTop;
    default: return WebcamKnobCorner::rightTop;
  }
}

// ---------------------------------------------------------------- frame

void WebcamSceneManager::setWebcamFrame(const QRectF& frame, bool animated) {
  (void)animated;  // the picture is painted to the view's size, nothing else to resize
  // frame_ stays in the selection's coordinates and is converted only for the view. It is updated
  // even when there is no view.
  frame_ = frame;
  if (view_ && host_) {
    view_->setFrame(pixels(host_->toGlobal(frame)));
    view_->raise();
  }
  if (host_) host_->layoutKnobs();
  // Runs on each animation step too, so the final step leaves the target width stored. The duet
  // width is never stored, which lets toggleMode return to the earlier sticky size.
  if (mode_ == WebcamSceneMode::sticky) defaults_.setDouble(WebcamSceneSettings::sizeKey, frame.width());
}

void WebcamSceneManager::animateTo(const QRectF& target, std::chrono::milliseconds duration, QEasingCurve curve,
                                   std::function<void()> completion) {
  // Stopping halfway does not emit finished, so the completion of an interrupted animation is
  // dropped without having run.
  animation_.stop();
  animationCompletion_ = std::move(completion);
  // With no duration or no view the frame is set at once, and the completion still runs, before
  // this call returns.
  if (duration.count() <= 0 || !view_) {
    setWebcamFrame(target);
    if (std::function<void()> done = std::exchange(animationCompletion_, {})) done();
    return;
  }
  // Starts from the current frame, so a move that interrupts another continues from where the
  // webcam stands.
  animation_.setStartValue(frame_);
  animation_.setEndValue(target);
  animation_.setDuration(static_cast<int>(duration.count()));
  animation_.setEasingCurve(curve);
  animation_.start();
}

void WebcamSceneManager::applyLayoutType() {
  if (mode_ == WebcamSceneMode::sticky) {
    showKnobsIfNeeded();
    if (host_) host_->layoutKnobs();
    if (view_) view_->setLayoutType(WebcamViewLayoutType::circular);
  } else {
    if (host_) host_->removeKnobs();
    if (view_) view_->setLayoutType(WebcamViewLayoutType::roundedCorners);
  }
}

void WebcamSceneManager::showKnobsIfNeeded() {
  // The knob belongs only to a visible sticky webcam outside a recording. Callers need not check
  // this themselves.
  if (isRecordingActive_ || !view_ || webcamHidden_ || mode_ != WebcamSceneMode::sticky || !host_) return;
  if (!host_->selectionRect()) return;
  host_->setUpKnob(view_.get(), knobCorner(storedPlaceRaw()), this);
}

void WebcamSceneManager::removeKnobs() {
  if (host_) host_->removeKnobs();
}

void WebcamSceneManager::setRecordingActive(bool active) {
  isRecordingActive_ = active;
  // The end of a recording only clears the flag; the knob comes back with the next
  // showKnobsIfNeeded.
  if (active) removeKnobs();
}

// ---------------------------------------------------------------- presenting

void WebcamSceneManager::presentWebcam(const CaptureDevice& device) {
  // A request made while a device is still being set up is dropped, not queued.
  if (webcamIsBeingConfigured_) return;
  if (!view_) {
    createWebcamView(device);
    return;
  }
  if (session_.currentCaptureDeviceId() == device.uniqueID) {
    printLine("The same webcam device is already presented");
    return;
  }
  webcamIsBeingConfigured_ = true;
  view_->setLoading(true);
  std::weak_ptr<int> alive = lifetime_;
  session_.switchDevice(device, [this, alive](std::optional<QString> error) {
    if (alive.expired()) return;
    if (error) {
      if (const std::shared_ptr<WebcamSceneErrorsPresenter> errors = errorPresenter_.lock()) {
        errors->present(TextError(*error));
      }
      // This destroys the view, so the endLoading below then only clears the configuring flag and
      // lets a new device be presented.
      removeWebcam();
    }
    endLoading();
  });
}

void WebcamSceneManager::endLoading() {
  if (view_) view_->setLoading(false);
  webcamIsBeingConfigured_ = false;
}

void WebcamSceneManager::createWebcamView(const CaptureDevice& device) {
  if (!host_) return;
  const std::optional<QRectF> selection = host_->selectionRect();
  if (!selection) return;
  webcamIsBeingConfigured_ = true;
  const double side = storedSide();
  view_ = std::make_unique<WebcamView>();
  // Only the size matters at this point: layoutStickyWebcam reads it from frame_ and works out the
  // origin.
  frame_ = QRectF(0, 0, side, side);
  std::weak_ptr<int> alive = lifetime_;
  view_->draggableEventClosure = [this, alive](const DraggableEvent& event) {
    if (!alive.expired()) handleDraggableEvent(event);
  };
  view_->movementCompletedClosure = [this, alive] {
    if (!alive.expired()) movementCompleted();
  };
  view_->doubleClickPerformed = [this, alive] {
    if (!alive.expired()) toggleMode();
  };
  lastSourceFrame_ = *selection;
  layoutStickyWebcam(*selection);
  // The layout above may have hidden the webcam for lack of room, and it must not be shown again
  // here.
  if (view_ && !webcamHidden_) {
    view_->show();
    view_->raise();
  }
  showKnobsIfNeeded();
  if (!view_) return;
  view_->setLoading(true);
  session_.startSession(device, [this, alive](std::optional<QString> error) {
    if (alive.expired()) return;
    if (error) {
      if (const std::shared_ptr<WebcamSceneErrorsPresenter> errors = errorPresenter_.lock()) {
        errors->present(TextError(*error));
      }
      removeWebcam();
    }
    endLoading();
  });
}

void WebcamSceneManager::removeWebcam(std::function<void()> completion) {
  animation_.stop();
  // A pending completion is discarded, so a snap cut short cannot bring the knob back for a
  // removed view.
  animationCompletion_ = {};
  if (host_) host_->removeKnobs();
  view_.reset();
  webcamHidden_ = false;
  std::weak_ptr<int> alive = lifetime_;
  session_.stopSession([this, alive, completion = std::move(completion)] {
    // The rest is posted to the main queue, and the caller's completion is skipped if the manager
    // is gone by then.
    MainQueue::async([this, alive, completion] {
      if (alive.expired()) return;
      // A new presentation may have begun meanwhile: it starts clean.
      if (view_ && !webcamIsBeingConfigured_) view_->showFrame(QImage());
      if (completion) completion();
    });
  });
}

// ---------------------------------------------------------------- layout

void WebcamSceneManager::layoutStickyWebcam(const QRectF& source, std::chrono::milliseconds animation) {
  const WebcamStickyPlace place = storedPlace();
  const QSizeF size = view_ ? frame_.size() : QSizeF(0, 0);
  const QPointF origin = WebcamStickyFrameTransformer::webcamOrigin(place, source, size);
  const QRectF inset = source.normalized().adjusted(fitMargin, fitMargin, -fitMargin, -fitMargin);
  const QRectF wanted(origin, size);
  // The webcam keeps its size as long as it lies wholly inside the selection less fitMargin on
  // each side.
  if (inset.contains(wanted)) {
    animateTo(wanted, animation, QEasingCurve::InQuad);
    return;
  }
  // The largest square that leaves fitMargin on both sides of the shorter dimension: a selection
  // of 300 by 200 allows 200 minus twice fitMargin. setWebcamFrame stores the reduced side, so a
  // selection that grows again does not bring the old size back.
  const double side = std::min(source.width() - 2 * fitMargin, source.height() - 2 * fitMargin);
  const QPointF shrunk = WebcamStickyFrameTransformer::webcamOrigin(place, source, {side, side});
  if (view_ && size.width() > kMinimumVisibleSide && size.height() > kMinimumVisibleSide && side > 0) {
    animateTo(QRectF(shrunk, QSizeF(side, side)), animation, QEasingCurve::InQuad);
    return;
  }
  // It no longer fits: hidden, and the camera goes off.
  webcamHidden_ = true;
  if (view_) view_->hide();
  if (host_) host_->removeKnobs();
  if (delegate_) delegate_->selectCaptureDevice(std::nullopt, CaptureDeviceType::video);
}

void WebcamSceneManager::updateWebcamFrame(const QRectF& frame, std::chrono::milliseconds animation) {
  // The animated path does not record the selection in lastSourceFrame_; the path without
  // animation does so at its end.
  if (animation.count() > 0) {
    // The session reshapes its selection: in duet mode it hands over the
    // duet frame itself.
    if (!view_) return;
    if (mode_ == WebcamSceneMode::duet) {
      applyLayoutType();
      animateTo(frame, animation, QEasingCurve::InQuad);
    } else {
      layoutStickyWebcam(frame, animation);
    }
    return;
  }
  if (!view_) {
    // Remembered even without a view, so the selection is known before a webcam exists.
    lastSourceFrame_ = frame;
    return;
  }
  if (mode_ == WebcamSceneMode::duet) {
    applyLayoutType();
    setWebcamFrame(WebcamFrameTransformer::halfLeftFrame(frame));
  } else if (!lastSourceFrame_) {
    lastSourceFrame_ = frame;
    layoutStickyWebcam(frame);
    showKnobsIfNeeded();
  } else if (frame.size() == lastSourceFrame_->size()) {
    // The selection only moved: the webcam goes with it, size kept.
    setWebcamFrame(QRectF(WebcamStickyFrameTransformer::webcamOrigin(storedPlace(), frame, frame_.size()),
                          frame_.size()));
  } else {
    layoutStickyWebcam(frame);
  }
  // Must come last, because the branches above compare the new size with the previous selection.
  lastSourceFrame_ = frame;
}

void WebcamSceneManager::sourceFrameChanged(const QRectF& source, std::chrono::milliseconds animation) {
  if (!view_) return;
  if (mode_ == WebcamSceneMode::duet) {
    setWebcamFrameAsHalfLeftSize(source, animation);
  } else {
    layoutStickyWebcam(source, animation);
  }
}

void WebcamSceneManager::setWebcamFrameAsHalfLeftSize(const QRectF& source, std::chrono::milliseconds animation) {
  // The mode changes before any frame is set, so applyLayoutType removes the knob and
  // setWebcamFrame does not store the duet width as the sticky size.
  mode_ = WebcamSceneMode::duet;
  applyLayoutType();
  animateTo(WebcamFrameTransformer::halfLeftFrame(source), animation, QEasingCurve::OutQuad);
}

// ---------------------------------------------------------------- mouse

void WebcamSceneManager::handleDraggableEvent(const DraggableEvent& event) {
  if (event.kind != DraggableEvent::Kind::mouseDragged || !view_) return;
  if (lastSourceFrame_) {
    // A running animation would otherwise keep setting frames against the mouse.
    animation_.stop();
    // The event's value is an offset from the current frame, which the previous drag step has
    // already kept within the selection.
    const QRectF moved = frame_.translated(event.value);
    setWebcamFrame(
        WebcamFrameTransformer::clampedFrame(moved, *lastSourceFrame_, framesTransformer_.sourceFrameOffset));
  }
  // The knob stays away during the drag and returns when the snap that follows it has finished.
  removeKnobs();
}

void WebcamSceneManager::movementCompleted() {
  printLine("Movement completed");
  snapToNearestPlace(frame_);
}

void WebcamSceneManager::snapToNearestPlace(const QRectF& frame) {
  if (mode_ != WebcamSceneMode::sticky || !lastSourceFrame_) return;
  const WebcamStickyPlace place = WebcamFrameTransformer::nearestStickyPlace(frame, *lastSourceFrame_);
  // Stored before the animation, because its completion picks the knob's corner from the stored
  // place.
  defaults_.setInteger(WebcamSceneSettings::stickyPlaceKey, static_cast<qint64>(place));
  const QRectF target(WebcamStickyFrameTransformer::webcamOrigin(place, *lastSourceFrame_, frame.size()),
                      frame.size());
  std::weak_ptr<int> alive = lifetime_;
  animateTo(target, snapDuration, QEasingCurve::OutQuad, [this, alive] {
    if (alive.expired()) return;
    showKnobsIfNeeded();
    if (host_) host_->layoutKnobs();
  });
}

void WebcamSceneManager::toggleMode() {
  if (!lastSourceFrame_) return;
  if (mode_ == WebcamSceneMode::duet) {
    mode_ = WebcamSceneMode::sticky;
    applyLayoutType();
    // Read before animating, since the mode is sticky by now and each step overwrites the stored
    // size with its own width.
    const double side = storedSide();
    const QRectF target(
        WebcamStickyFrameTransformer::webcamOrigin(storedPlace(), *lastSourceFrame_, QSizeF(side, side)),
        QSizeF(side, side));
    animateTo(target, snapDuration, QEasingCurve::OutQuad, [this, alive = std::weak_ptr<int>(lifetime_)] {
      if (!alive.expired() && host_) host_->layoutKnobs();
    });
  } else {
    setWebcamFrameAsHalfLeftSize(*lastSourceFrame_, snapDuration);
  }
}

// ---------------------------------------------------------------- knob

void WebcamSceneManager::resizeWebcam(const QRectF& proposed) {
  if (!lastSourceFrame_) return;
  // Out of bounds or too small: refused quietly, the webcam keeps its frame.
  if (!WebcamFrameTransformer::isFrameInside(proposed, *lastSourceFrame_, framesTransformer_.sourceFrameOffset)) {
    return;
  }
  // The limit is exclusive on both axes: a side of exactly 40 is refused, 41 is accepted.
  if (framesTransformer_.mininumWebcamSide < proposed.width() &&
      framesTransformer_.mininumWebcamSide < proposed.height()) {
    animation_.stop();
    setWebcamFrame(proposed);
  }
}

// A finished resize snaps like a finished drag, so the webcam regains its margins at the new size,
// and its place may change.
void WebcamSceneManager::resizeEnded() { snapToNearestPlace(view_ ? frame_ : QRectF()); }

}  // namespace kelvo
