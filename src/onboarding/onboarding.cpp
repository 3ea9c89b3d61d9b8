/*
 * Leads the user through the tutorial cards and shows the separate cards that ask for a
 * permission. The sequence goes from the capture card to the format card to the finish card: each
 * bottom button opens the next, and the last one records the tutorial as finished. An Anchor
 * passed along the chain keeps the later cards at the same captured area. currentWindow_ follows
 * the sequence only, so the escape hot key closes neither the initial card nor a permission card.
 */
#include "onboarding/onboarding.h"

#include "core/analytics_service.h"
#include "core/hot_key_settings_service.h"
#include "core/input_settings.h"
#include "core/permissions_helper.h"
#include "core/service_keys.h"
#include "core/user_account_store_service.h"
#include "onboarding/privacy_settings_presenter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notificationcenter/notification_center.h"
#include "platform/permissions/privacy_access.h"
#include "platform/screen/screen_provider.h"

namespace kelvo {
namespace {

// Both strings are names of stored values: changing one would make the program forget what the
// user has already done. The first lives in the account store's storage, the second in the
// standard defaults.
const QString finishedTutorialKey = QStringLiteral("finishedTutorial");
const QString hasRequestedScreenRecordingKey = QStringLiteral("hasRequestedScreenRecordingPermission");

// `title` is a translation key, while `description` is finished text, because some descriptions
// are joined from two parts or have a shortcut filled in first.
OnboardingState state(OnboardingState::Case kind, const QString& picture, const char* title, const QString& description,
                      std::optional<QString> button) {
  return {kind, picture, qtTrId(title), description, std::move(button)};
}

// Joins two separately translated texts, so the second can depend on whether access was rejected
// while the first stays the same.
QString twoPartDescription(const char* first, const char* second) {
  return qtTrId(first) + QLatin1Char('\n') + qtTrId(second);
}

}  // namespace

Onboarding::Onboarding(Container& container) : Onboarding(container, Environment{}) {}

Onboarding::Onboarding(Container& container, Environment environment)
    : container_(container),
      environment_(std::move(environment)),
      userStore_(service_keys::userAccountStoreService, container),
      hotKeySettings_(service_keys::hotkeySettingsService, container),
      analyticsService_(service_keys::analyticsService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      permissionsHelper_(service_keys::permissionsHelperService, container) {
  // Members left empty get the system's implementation, so the rest of the class uses them without
  // a null check. The services above may be absent and are tested at each use.
  if (!environment_.screens) environment_.screens = systemScreenProvider();
  if (!environment_.privacyAccess) environment_.privacyAccess = PrivacyAccess::system();
  if (!environment_.privacySettings) environment_.privacySettings = PrivacySettingsPresenter::system();
  if (!environment_.standardDefaults) environment_.standardDefaults = &UserDefaults::standard();
  // The screenshot metadata watcher of other systems has no counterpart
  // here: the desktop does not mark its screenshots.
  escapeObservation_ = NotificationCenter::defaultCenter().addObserver(notifications::didSelectEscapeHotKey,
                                                                       [this](const Notification&) {
                                                                         if (currentWindow_) currentWindow_->close();
                                                                       });
}

Onboarding::~Onboarding() {
  *alive_ = false;
  // The observer captures this, so it has to be cancelled before the members go.
  escapeObservation_.cancel();
}

CardWindow* Onboarding::kept(CardWindow* card) {
  cardWindows_.keep(card->contentWindow());
  return card;
}

// Places a card centred at the top of the first screen's usable area, with y pointing up; an empty
// usable area falls back to the whole frame. For a usable area of 1440 by 860 at (0, 0) the origin
// is (720 - 167, 860 - 182) = (553, 678).
QPointF Onboarding::cardOriginWithoutArea() const {
  const QList<Screen> screens = environment_.screens->screens();
  const QRectF main = screens.isEmpty() ? QRectF() : screens.first().frame;
  const QRectF usable = screens.isEmpty() || screens.first().visibleFrame.isEmpty() ? main : screens.first().visibleFrame;
  return {usable.center().x() - CardWindow::cardSize.width() / 2,
          usable.y() + usable.height() - CardWindow::cardSize.height()};
}

// Makes the card if there is none and leaves showing it to the caller. The shortcut's text is read
// at that moment, so a later change does not reach a card already made; without a shortcut the
// placeholder becomes empty.
QWidget* Onboarding::initialWindow() {
  if (!initialWindow_) {
    std::optional<QString> shortcut;
    if (hotKeySettings_) shortcut = hotKeySettings_->shortcutDescription(ShortcutKey::selectShortcut);
    initialWindow_ = kept(CardWindow::make(
        std::nullopt,
        state(OnboardingState::Case::selectArea, QStringLiteral("select_area"), "onboarding_main_select_capture_area",
              qtTrId("onboarding_main_get_habit").arg(shortcut.value_or(QString())), qtTrId("onboarding_main_click_here")),
        std::nullopt, container_, environment_.screens));
  }
  return initialWindow_ ? initialWindow_->contentWindow() : nullptr;
}

// Unlike initialWindow(), this never creates the card.
QWidget* Onboarding::initialWindowIfMade() const {
  return initialWindow_ ? initialWindow_->contentWindow() : nullptr;
}

QWidget* Onboarding::currentWindow() const { return currentWindow_ ? currentWindow_->contentWindow() : nullptr; }

// The capture mode is read when the card is about to be shown. Without the input settings service
// the card describes the capture modes.
OnboardingState Onboarding::captureState() const {
  const bool screencast = inputSettings_ && inputSettings_->captureModeType() == CaptureModeType::screencast;
  if (screencast) {
    return state(OnboardingState::Case::capture, QStringLiteral("webcam_microphone"), "onboarding_microphone_webcam",
                 qtTrId("onboarding_turn_on_microphone_webcam"), qtTrId("onboarding_main_next"));
  }
  return state(OnboardingState::Case::capture, QStringLiteral("capture_options"), "onboarding_capture_modes",
               qtTrId("onboarding_capture_modes_description"), qtTrId("onboarding_main_next"));
}

CardWindow* Onboarding::showSequenceCard(const QPointF& origin, const std::optional<QRectF>& area,
                                         OnboardingState cardState) {
  const QRectF frame(origin, CardWindow::cardSize);
  // Kept on the screen of the captured area, inside its usable part.
  const std::optional<QPointF> anchor = area ? std::optional<QPointF>(area->center()) : std::nullopt;
  CardWindow* card = kept(CardWindow::make(frame, std::move(cardState), anchor, container_, environment_.screens));
  // A card's bottom button closes its window before it runs its callback, so the previous card of
  // the sequence is already closed when its successor takes this place.
  currentWindow_ = card;
  card->showWindow();
  return card;
}

void Onboarding::showCaptureModesCard(const std::optional<QRectF>& rect) {
  if (analyticsService_) analyticsService_->track(ActionType::viewOnboarding);
  // The fallback origin is worked out once and handed on, so without an area all three cards stand
  // at the same place even if the screens change meanwhile.
  const Anchor anchor{rect, cardOriginWithoutArea()};
  // The first card starts at the area's right edge, level with its bottom. An area from x 1000 to
  // 1440 on a screen 1440 wide would put it wholly outside; CardWindow::make then moves it back to
  // x = 1440 - 334 = 1106.
  const QPointF origin = rect ? QPointF(rect->x() + rect->width(), rect->y()) : anchor.origin;
  CardWindow* card = showSequenceCard(origin, rect, captureState());
  // The card belongs to its window and can outlive this object, so its callback must check the
  // flag before it uses this.
  std::weak_ptr<bool> alive = alive_;
  card->setButtonAction([this, alive, anchor] {
    if (alive.lock() && *alive.lock()) showFormatCard(anchor);
  });
}

void Onboarding::showFormatCard(const Anchor& anchor) {
  // From here on the cards stand at the area's lower left corner instead of its right edge.
  const QPointF origin = anchor.area ? QPointF(anchor.area->x(), anchor.area->y()) : anchor.origin;
  CardWindow* card = showSequenceCard(
      origin, anchor.area,
      state(OnboardingState::Case::formatType, QStringLiteral("image_video"), "onboarding_main_image_or_video",
            qtTrId("onboarding_main_choose_your_format"), qtTrId("onboarding_main_next")));
  std::weak_ptr<bool> alive = alive_;
  card->setButtonAction([this, alive, anchor] {
    if (alive.lock() && *alive.lock()) showFinishCard(anchor);
  });
}

void Onboarding::showFinishCard(const Anchor& anchor) {
  const QPointF origin = anchor.area ? QPointF(anchor.area->x(), anchor.area->y()) : anchor.origin;
  // This card has no picture and no exit button, so its bottom button is what ends the tutorial.
  CardWindow* card =
      showSequenceCard(origin, anchor.area,
                       state(OnboardingState::Case::finish, QString(), "onboarding_thats_it",
                             qtTrId("onboarding_keep_an_eye"), qtTrId("onboarding_exit_tutorial")));
  std::weak_ptr<bool> alive = alive_;
  card->setButtonAction([this, alive] {
    if (alive.lock() && *alive.lock()) finishOnboarding();
  });
}

// The two services are independent: without an account store the event is still tracked, but the
// flag is not stored.
void Onboarding::finishOnboarding() {
  if (userStore_) userStore_->storage().setBool(finishedTutorialKey, true);
  if (analyticsService_) analyticsService_->track(ActionType::finishedOnboarding);
}

// ------------------------------------------------------- permission cards

void Onboarding::showPermissionCard(const QString& title, const QString& description, CardAction action) {
  const QList<Screen> screens = environment_.screens->screens();
  const QRectF main = screens.isEmpty() ? QRectF() : screens.first().frame;
  // Centred on the whole frame rather than the usable area: on a screen of 1440 by 900 the origin
  // is (720 - 167, 450 - 91) = (553, 359).
  const QRectF frame(main.center().x() - CardWindow::cardSize.width() / 2,
                     main.center().y() - CardWindow::cardSize.height() / 2, CardWindow::cardSize.width(),
                     CardWindow::cardSize.height());
  // formatType merely selects the ordinary look with an exit button; the texts come from the
  // caller.
  CardWindow* card = kept(CardWindow::make(
      frame, OnboardingState{OnboardingState::Case::formatType, QString(), title, description, qtTrId("onboarding_next")},
      std::nullopt, container_, environment_.screens));
  // Closing a permission card is no answer about the tutorial.
  card->setExitEndsOnboarding(false);
  card->showWindow();
  card->setButtonAction(std::move(action));
}

void Onboarding::showScreenRecordingCard(bool rejected, CardAction action) {
  showPermissionCard(qtTrId("onboarding_give_kelvo_access"),
                     twoPartDescription("onboarding_kelvo_recording_description",
                                        rejected ? "onboarding_screen_recording_rejected"
                                                 : "onboarding_screen_recording_popup"),
                     std::move(action));
}

void Onboarding::showMicrophoneCard(bool rejected, CardAction action) {
  showPermissionCard(qtTrId("onboarding_audio_permission_title"),
                     twoPartDescription("onboarding_audio_permission_desc",
                                        rejected ? "onboarding_device_rejected" : "onboarding_audio_recording_popup"),
                     std::move(action));
}

void Onboarding::showCameraCard(bool rejected, CardAction action) {
  showPermissionCard(qtTrId("onboarding_camera_permission_title"),
                     twoPartDescription("onboarding_camera_permission_desc",
                                        rejected ? "onboarding_device_rejected" : "onboarding_camera_recording_popup"),
                     std::move(action));
}

void Onboarding::showScreenRecordingPermissionCardIfNeeded() {
  // The permissions helper decides alone when it is there; the direct check serves only in its
  // absence.
  if (permissionsHelper_ && permissionsHelper_->hasScreenRecordingPermission()) return;
  if (!permissionsHelper_ && environment_.privacyAccess->screenCapturePreflight()) return;
  // A value that was never stored counts as not yet requested.
  const bool requested = environment_.standardDefaults->boolForKey(hasRequestedScreenRecordingKey).value_or(false);
  std::weak_ptr<bool> alive = alive_;
  // `requested` is captured as it was when the card was made, so the button acts in line with the
  // text on the card.
  showScreenRecordingCard(requested, [this, alive, requested] {
    if (!alive.lock() || !*alive.lock()) return;
    if (requested) {
      environment_.privacySettings->openPrivacySettings(QStringLiteral("ScreenRecording"));
      return;
    }
    (void)environment_.privacyAccess->screenCapturePreflight();
    // Stored on the button press, not when the card appears: a user who leaves by the exit button
    // sees the first form of the card again next time.
    environment_.standardDefaults->setBool(hasRequestedScreenRecordingKey, true);
  });
}

}  // namespace kelvo
