// The capture scene's after-capture actions: share, copy, recognise text and
// pin, and the analytics properties these actions and recordings send.
#include "capture/screen_capture_scene.h"

#include "capture/safe_capture.h"
#include "capture/screen_capture_scene_error.h"
#include "capture/screenshot_taker.h"
#include "core/alerts_presenter.h"
#include "core/annotation_color.h"
#include "core/annotation_window_controller.h"
#include "core/hot_key_settings_service.h"
#include "core/humanized.h"
#include "core/image_editor_service.h"
#include "core/input_settings.h"
#include "core/notification_type.h"
#include "core/screen_capture.h"
#include "core/screen_capture_helper.h"
#include "core/screenshot_errors.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "core/text_recognition_flow_manager.h"
#include "core/user_notifications_service.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/screen/screen_grabber.h"

#include <QDir>

namespace kelvo {

namespace {

// What the notifications service takes when it is made, beyond its own key:
// until the capture store can be made it cannot be either.
QStringList userNotificationsNeeds() {
  // The sender in AfterCapture and the check made before text recognition both pass this list, so
  // the two agree on when notifications count as available.
  return {service_keys::screenCaptureStoreService, service_keys::shareStatesService, service_keys::thumbnailsService};
}

// The annotation overlay's requests, handed to the scene.
class SceneAnnotationRequests final : public AnnotationViewControllerDelegate, public AnnotationMenuDelegate {
 public:
  // The scene is held by plain reference with no lifetime check, unlike the callbacks further
  // down. This object is a member of AfterCapture, which the scene keeps, so the pointers given to
  // the overlay must not be used once the scene is gone.
  explicit SceneAnnotationRequests(ScreenCaptureScene& scene) : scene_(scene) {}

  void selectAnnotationMode(AnnotationMode mode) override { scene_.selectAnnotationMode(mode); }
  // The overlay's menu.
  void didSelectMenuTool(AnnotationMode mode) override { scene_.selectAnnotationMode(mode); }
  // The scene picks the colour by its position alone, so the colour passed in is deliberately
  // dropped.
  void didSelectMenuColor(const QColor& color, int position) override {
    (void)color;
    scene_.annotationMenuDidSelectColor(position);
  }
  void toggleAnnotationMode() override { scene_.toggleAnnotationMode(); }
  void annotationSettingsDidChange(const std::vector<AnnotationColor>& colors) override {
    scene_.annotationSettingsDidChange(colors);
  }
  void didChangeAnnotationColor(const AnnotationColor& color) override { scene_.didChangeAnnotationColor(color); }
  void didBeginTextEditing() override { scene_.didBeginTextEditing(); }
  void didEndTextEditing() override { scene_.didEndTextEditing(); }
  void prepareForCapture(std::function<void()> completion) override { scene_.prepareForCapture(std::move(completion)); }
  // The action arrives as a plain number and is checked before the cast, so that no value outside
  // the enum reaches the switch in runCaptureBranch; -1, for example, is logged and nothing is
  // captured. The upper bound takes recognizeText as the highest value: an action added after it
  // would be refused here until the bound is moved.
  void captureSelection(int action) override {
    if (action < 0 || action > static_cast<int>(SelectionCaptureAction::recognizeText)) {
      Log::error(QStringLiteral("Unknown capture action %1").arg(action));
      return;
    }
    scene_.captureSelection(static_cast<SelectionCaptureAction>(action));
  }
  // The overlay's request counts as a shortcut in the analytics, hence the true.
  void pinSelection() override { scene_.pinSelection(true); }
  void recordButtonPressedByShortcut() override { scene_.recordButtonPressedByShortcut(); }
  // The overlay's copy shortcut names its share method.
  void trackCaptureAction(const QString& shareMethod) override {
    scene_.trackScreenshotShare(shareMethod, QStringLiteral("shortcut"));
  }

 private:
  ScreenCaptureScene& scene_;
};

}  // namespace

// The services only the actions use, resolved when first needed: the cloud
// upload and the notifications may be missing from a build.
struct ScreenCaptureScene::AfterCapture {
  // The actions stay empty here. Either afterCapture() fills them with the standard set or
  // setCaptureActions() supplies others.
  AfterCapture(Container& container, ScreenCaptureScene& scene)
      : shareService(service_keys::shareService, container),
        userNotificationsSender(service_keys::userNotificationsService, container, userNotificationsNeeds()),
        annotationRequests(scene) {}

  OptionalInjected<ShareService> shareService;
  OptionalInjected<UserNotificationsService> userNotificationsSender;
  // Code that goes through afterCapture() can dereference this without a check, because that
  // method fills it before returning.
  std::optional<CaptureActions> actions;
  SceneAnnotationRequests annotationRequests;
};

// The returned functions keep a reference to the container and resolve services from it when they
// run, so the container must outlive every copy of them.
ScreenCaptureScene::CaptureActions ScreenCaptureScene::CaptureActions::standard(Container& container) {
  CaptureActions actions;
  // One taker and one recognition flow for the scene's life, made on first
  // use: they take their services when they are made.
  auto taker = std::make_shared<std::unique_ptr<ScreenshotTaker>>();
  // The shared pointer holds a slot, not the taker itself. The take and copy actions, and any
  // copies of them, share that slot, so whichever runs first makes the taker and the others reuse
  // it. A unique pointer captured directly would not do, since std::function needs a copyable
  // callable.
  auto screenshotTaker = [&container, taker]() -> ScreenshotTaker& {
    if (!*taker) *taker = std::make_unique<ScreenshotTaker>(container);
    return **taker;
  };
  actions.takeAreaScreenshot = [screenshotTaker](const ScreenshotInput& input, bool toPasteboard,
                                                 CaptureCompletion<ScreenshotData> completion) {
    screenshotTaker().takeAreaScreenshot(input, toPasteboard, std::move(completion));
  };
  actions.copyAreaScreenshot = [screenshotTaker](const ScreenshotInput& input, bool toPasteboard,
                                                 CaptureCompletion<ScreenshotData> completion) {
    screenshotTaker().copyAreaScreenshot(input, toPasteboard, std::move(completion));
  };
  // The grabs for a recognition, which go with the scene's actions.
  auto captureQueue =
      std::make_shared<DispatchQueue>(QStringLiteral("com.kelvo.ScreenCaptureScene.capture"), QoS::userInitiated);
  // Work moves through three places: the rectangle is converted on the caller's thread, the pixels
  // are grabbed on the capture queue, and the completion runs on the main queue. The completion is
  // never called before this function returns control to the main queue, even when the conversion
  // fails.
  actions.captureDisplayImage = [&container, captureQueue](const QRectF& displaySpaceRect,
                                                           CaptureCompletion<QImage> completion) {
    const auto helper = container.resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService);
    // The screens are read before the hop to the queue, so the queued block needs only the
    // finished rectangle and not the helper.
    const std::optional<QRect> rootRect = rootPixelRect(displaySpaceRect, *helper->screenProvider());
    captureQueue->async([rootRect, completion = std::move(completion)]() mutable {
      // A rectangle that could not be converted becomes an ordinary failure, so the caller still
      // gets exactly one completion and can close its session.
      auto result = rootRect ? safeCaptureImage(*rootRect, *ScreenGrabber::system())
                             : CaptureResult<QImage>::failure(SafeCaptureError::nilImageReturned());
      // The scene's completion changes state and may show an alert, so it has to be brought back
      // to the main queue.
      MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
      });
    });
  };
  auto flow = std::make_shared<std::unique_ptr<TextRecognitionFlowManager>>();
  // True means that the image was handed to the flow, not that any text was found. False means
  // only that the notifications could not be made.
  actions.recognizeImage = [&container, flow](const QImage& image) {
    if (!*flow) {
      // The flow tells the user through the notifications service.
      const OptionalInjected<UserNotificationsService> notifications(service_keys::userNotificationsService, container,
                                                                     userNotificationsNeeds());
      // Leaving before the flow is made keeps the slot empty, so the next request checks again.
      // Once the flow exists this check is skipped.
      if (!notifications.isBuilt()) return false;
      *flow = std::make_unique<TextRecognitionFlowManager>(container);
    }
    (*flow)->recognizeImage(image);
    return true;
  };
  return actions;
}

ScreenCaptureScene::AfterCapture& ScreenCaptureScene::afterCapture() {
  if (!afterCapture_) afterCapture_ = std::make_shared<AfterCapture>(container_, *this);
  // The standard set is made only when none was supplied, so actions given earlier through
  // setCaptureActions() are kept.
  if (!afterCapture_->actions) afterCapture_->actions = CaptureActions::standard(container_);
  return *afterCapture_;
}

// This and annotationMenuRequests() return the same object through its two interfaces. The pointer
// leads into afterCapture_, and replacing the actions does not invalidate it.
AnnotationViewControllerDelegate* ScreenCaptureScene::annotationRequests() { return &afterCapture().annotationRequests; }

AnnotationMenuDelegate* ScreenCaptureScene::annotationMenuRequests() { return &afterCapture().annotationRequests; }

void ScreenCaptureScene::setCaptureActions(CaptureActions actions) {
  // The holder is made here directly, because going through afterCapture() would build the
  // standard actions only to replace them.
  if (!afterCapture_) afterCapture_ = std::make_shared<AfterCapture>(container_, *this);
  afterCapture_->actions = std::move(actions);
}

// ---------------------------------------------------------------- requests

void ScreenCaptureScene::requestCapture(SelectionCaptureAction action) {
  // Preparation may finish later, when the scene no longer exists. The weak pointer to lifetime_
  // is tested before anything touches the scene; the other callbacks here use the same guard.
  prepareForCapture([alive = std::weak_ptr<int>(lifetime_), this, action] {
    if (alive.lock()) captureSelection(action);
  });
}

// This captures at once, without preparing. Callers that still need the preparation go through
// requestCapture(), which runs it first and then comes here.
void ScreenCaptureScene::captureSelection(SelectionCaptureAction action) {
  const CaptureResult<ScreenshotInput> input = screenshotFrame();
  if (!input) {
    changeState(ScreenCaptureState::hidden);
    if (environment_.alerts) environment_.alerts->presentError(input.errorDescription());
    return;
  }
  runCaptureBranch(action, input.value());
}

// Every branch must reach finishCaptureBranch() while the scene is alive, whether the action is
// unset, fails or succeeds; otherwise the session would stay open. A new action has to keep to
// this.
void ScreenCaptureScene::runCaptureBranch(SelectionCaptureAction action, const ScreenshotInput& input) {
  AfterCapture& after = afterCapture();
  const CaptureActions& actions = *after.actions;
  const std::weak_ptr<int> alive = lifetime_;

  switch (action) {
    case SelectionCaptureAction::share: {
      // A supplied set may leave an action unset, and calling an empty std::function throws, so
      // the session is simply ended instead. The other two branches do the same.
      if (!actions.takeAreaScreenshot) return finishCaptureBranch();
      actions.takeAreaScreenshot(input, false, [alive, this](CaptureResult<ScreenshotData> result) {
        if (!alive.lock()) return;
        QString error;
        if (!result) {
          error = QStringLiteral("Error capturing = ") + result.errorDescription();
        } else if (!result.value().fileUrl.isEmpty()) {
          const QUrl fileUrl = result.value().fileUrl;
          // The service is looked up when the result arrives, and a missing one turns into an
          // error that tells the user where the file is.
          if (afterCapture().shareService) {
            afterCapture().shareService->share(std::make_shared<Screenshot>(fileUrl));
          } else {
            // The screenshot stays where it was written; only the upload
            // cannot happen.
            error = QStringLiteral("Error capturing = ") +
                    QStringLiteral("There is no upload service. The screenshot was saved as %1")
                        .arg(QDir::toNativeSeparators(fileUrl.toLocalFile()));
          }
        }
        finishCaptureBranch(error);
      });
      return;
    }
    case SelectionCaptureAction::copy: {
      if (!actions.copyAreaScreenshot) return finishCaptureBranch();
      // The setting is passed on inverted: with saving to files switched on, toPasteboard is
      // false; with it off, toPasteboard is true.
      const bool saveToFiles = settings_->saveToFilesOnCopy();
      actions.copyAreaScreenshot(input, !saveToFiles, [alive, this](CaptureResult<ScreenshotData> result) {
        if (!alive.lock()) return;
        QString error;
        if (!result) {
          error = QStringLiteral("Error copying image = ") + result.errorDescription();
        } else if (!result.value().fileUrl.isEmpty()) {
          // Only a result with a file is announced. A missing notifications service is no error
          // here, because the copy itself has already succeeded.
          if (const auto& notifications = afterCapture().userNotificationsSender.get()) {
            notifications->send(NotificationType::paste(capitalized(qtTrId("title_screenshot"))),
                                std::make_shared<Screenshot>(result.value().fileUrl));
          }
        }
        finishCaptureBranch(error);
      });
      return;
    }
    case SelectionCaptureAction::recognizeText: {
      if (!actions.captureDisplayImage) return finishCaptureBranch();
      actions.captureDisplayImage(input.quartzConvertedFrame, [alive, this](CaptureResult<QImage> result) {
        if (!alive.lock()) return;
        QString error;
        if (!result) {
          // The actions are read again when the image arrives, so a set replaced in the meantime
          // is the one used. An unset recognizeImage is passed over without an error; only one
          // that returns false gives the message below.
          error = QStringLiteral("Can't capture image for screenshot recognition. Error = ") + result.errorDescription();
        } else if (const CaptureActions& current = *afterCapture().actions;
                   current.recognizeImage && !current.recognizeImage(result.value())) {
          error = QStringLiteral("Can't recognise the text: there are no notifications to report it with");
        }
        // The session closes while the text is recognised.
        finishCaptureBranch(error);
      });
      return;
    }
  }
}

void ScreenCaptureScene::finishCaptureBranch(const QString& error) {
  // The capture is over before its alert is shown: the alert waits for the
  // user, and a new selection meanwhile must be able to capture.
  changeState(ScreenCaptureState::hidden);
  // An empty text stands for success, so callers can pass their error string on without testing
  // it.
  if (!error.isEmpty()) showCaptureError(error);
}

void ScreenCaptureScene::showCaptureError(const QString& message) {
  // Alerts are optional in the environment, but the message is logged either way.
  if (environment_.alerts) environment_.alerts->presentError(message);
  Log::error(message);
}

// ---------------------------------------------------------------- pin and share

namespace {

// These errors go to the log and, if the environment has a recorder, to it as a domain, a number
// and a description. The user sees no alert.
void logSceneError(ScreenCaptureSceneErrorCode code,
                   const std::function<void(const QString&, qint64, const QString&)>& recordNonFatalError) {
  const QString description = ScreenCaptureSceneError(code).localizedDescription();
  Log::error(QStringLiteral("Error: \"%1\"").arg(description));
  if (recordNonFatalError) {
    recordNonFatalError(QStringLiteral("ScreenCaptureSceneError"), static_cast<qint64>(code), description);
  }
}

}  // namespace

// The window and its screen are checked first, then the event is tracked, and only then is the
// selection prepared, captured and opened in the editor. The event therefore counts attempts: a
// pin that fails later has already been tracked.
void ScreenCaptureScene::pinSelection(bool byShortcut) {
  if (!annotationWindowController_) {
    return logSceneError(ScreenCaptureSceneErrorCode::annotationWindowControllerNil, environment_.recordNonFatalError);
  }
  // The screen the annotation window stands on.
  std::optional<Screen> screen;
  // The centre decides when the window spans two screens. With screens at x 0 to 1920 and 1920 to
  // 3840, a window at x 1800 that is 400 wide has its centre at 2000 and belongs to the second. A
  // centre right on a shared edge goes to whichever screen is listed first.
  const QPointF centre = annotationWindowController_->frame().center();
  for (const Screen& candidate : screenCaptureHelper_->screenProvider()->screens()) {
    if (candidate.frame.contains(centre)) {
      screen = candidate;
      break;
    }
  }
  if (!screen) return logSceneError(ScreenCaptureSceneErrorCode::undefinedProperty, environment_.recordNonFatalError);

  AnalyticsProperties properties = annotationAnalyticsProperties();
  properties.insert_or_assign(ActionProperty::actionTrigger,
                              humanized(byShortcut ? QStringLiteral("shortcut") : QStringLiteral("buttonClick")));
  analyticsService_->track(ActionType::pinScreenshotWindow, properties);

  const std::weak_ptr<int> alive = lifetime_;
  // Unlike finishCaptureBranch(), this does not hide the scene. It has its own lifetime check, and
  // the later steps copy it, since they may run after pinSelection() has returned.
  auto fail = [alive, this](const QString& description) {
    if (!alive.lock()) return;
    showCaptureError(QStringLiteral("Can't create pinned window = ") + description);
    // The selection stays; another action may start.
    captureRequestDidEnd();
  };
  prepareForCapture([alive, this, screen = *screen, fail] {
    if (!alive.lock()) return;
    const CaptureResult<ScreenshotInput> input = screenshotFrame();
    if (!input) return fail(input.errorDescription());
    if (!environment_.captureAreaImage) return fail(QStringLiteral("This build can't capture the selection"));
    // The rectangle is rounded outwards so that it covers the whole selection: a left edge of 10.4
    // and a right edge of 30.6 become 10 and 31, a width of 21.
    const QRectF rect(input.value().originalFrame.toAlignedRect());
    environment_.captureAreaImage(input.value(), [alive, this, screen, fail, rect](CaptureResult<ScreenshotData> result) {
      if (!alive.lock()) return;
      if (!result) return fail(result.errorDescription());
      if (!imageEditorService_) return fail(QStringLiteral("This build has no image editor to pin the screenshot in"));
      imageEditorService_->openEditor(result.value().image, rect, screen, ImageEditorMode::pinnedWindow,
                                      ImageEditorOptions{});
      // A pin made during a recording must not end the recording state, so the scene is hidden
      // only in other states.
      if (state_ != ScreenCaptureState::recording) changeState(ScreenCaptureState::hidden);
    });
  });
}

void ScreenCaptureScene::shareSelectionFromToolbar() {
  if (!annotationWindowController_) {
    return logSceneError(ScreenCaptureSceneErrorCode::annotationWindowControllerNil, environment_.recordNonFatalError);
  }
  // Tracking comes first because its properties describe the current selection and annotations,
  // and the capture ends by hiding the scene. No share method is named, so "default" is sent.
  trackScreenshotShare(std::nullopt, QStringLiteral("buttonClick"));
  requestCapture(SelectionCaptureAction::share);
}

// ---------------------------------------------------------------- analytics

AnalyticsProperties ScreenCaptureScene::annotationAnalyticsProperties() {
  // Callers use this once for each event and add their own properties to the returned map. Without
  // an annotation window the frame size is still sent, with default annotation values.
  const QRectF frame = framesManager_.captureFrame();
  const ScreenCaptureSceneAnnotationWindow::AnnotationAnalytics annotations =
      annotationWindowController_ ? annotationWindowController_->takeAnnotationAnalytics()
                                  : ScreenCaptureSceneAnnotationWindow::AnnotationAnalytics{};
  return {
      {ActionProperty::width, static_cast<double>(frame.width())},
      {ActionProperty::height, static_cast<double>(frame.height())},
      {ActionProperty::annotations, annotations.annotationTypes},
      {ActionProperty::colorSelection, annotations.colorTypes},
      {ActionProperty::colorSelectionCount, static_cast<qint64>(annotations.colorTypes.size())},
      {ActionProperty::undoUsed, annotations.undoUsed},
      {ActionProperty::redoUsed, annotations.redoUsed},
  };
}

void ScreenCaptureScene::trackScreenshotShare(const std::optional<QString>& shareMethod, const QString& trigger) {
  AnalyticsProperties properties = annotationAnalyticsProperties();
  properties.insert_or_assign(ActionProperty::actionTrigger, humanized(trigger));
  properties.insert_or_assign(ActionProperty::shareMethod, shareMethod.value_or(QStringLiteral("default")));
  // Only two values are sent: the large size is reported as Retina and any other as Regular.
  properties.insert_or_assign(ActionProperty::screenshotSize, inputSettings_->screenshotQuality() == ScreenshotSize::large
                                                                  ? QStringLiteral("Retina")
                                                                  : QStringLiteral("Regular"));
  analyticsService_->track(ActionType::shareScreenshot, properties);
}

AnalyticsProperties ScreenCaptureScene::screencastAnalyticsProperties() {
  // Without an annotation window the map is empty, so not even the frame size or the recording
  // settings are sent.
  if (!annotationWindowController_) return {};
  AnalyticsProperties properties = annotationAnalyticsProperties();
  // This and the microphone property say only whether a device is set, not which one.
  properties.insert_or_assign(ActionProperty::isCameraEnabled, inputSettings_->device(CaptureDeviceType::video).has_value());
  properties.insert_or_assign(ActionProperty::isMicrophoneEnabled,
                              inputSettings_->device(CaptureDeviceType::audio).has_value());
  properties.insert_or_assign(ActionProperty::screencastType, rawValue(inputSettings_->videoFormat()).toUpper());
  // The quality's case name, so the value does not change with the locale.
  properties.insert_or_assign(ActionProperty::screencastQuality, humanized(rawValue(inputSettings_->videoQuality())));
  return properties;
}

AnalyticsProperties ScreenCaptureScene::screencastAnalyticsPropertiesWithLength(qint64 length) {
  AnalyticsProperties properties = screencastAnalyticsProperties();
  // The length is added even to an empty map, so without an annotation window it is the only
  // property. It is passed on as given, with no change of unit.
  properties.insert_or_assign(ActionProperty::screencastLength, length);
  return properties;
}

}  // namespace kelvo
