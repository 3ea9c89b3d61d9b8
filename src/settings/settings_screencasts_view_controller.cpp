/*
 * Shows the recording options held by two settings services and writes a changed option straight
 * back. setupViews builds the controls and connects their handlers, then loadValues fills in the
 * stored values. The pop-up items carry the value to store as their data, which the handlers read
 * instead of the title. The GIF settings view reports through the delegate methods at the end,
 * which check a value before writing it. The quality shown can be lower than the one stored, as it
 * also depends on the video format and on the screen under the pointer.
 */
#include "settings/settings_screencasts_view_controller.h"

#include "controls/miniaturizable_window_controller.h"
#include "core/screen_capture_helper.h"
#include "core/screencast_actions_window_service.h"
#include "core/service_keys.h"
#include "settings/settings_pane_helpers.h"
#include "settings/settings_shortcut_headline_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace kelvo {
namespace {

using settings_pane::helpLabel;
using settings_pane::popUp;

// The countdown item's data: its seconds, or -1 for none.
constexpr int noTimer = -1;

}  // namespace

// Built once on first use and shared afterwards. The order is that of the menu, with no countdown
// at the top.
const std::vector<std::optional<int>>& SettingsScreencastsViewController::timerItems() {
  static const std::vector<std::optional<int>> items{std::nullopt, 3, 5, 10, 20};
  return items;
}

// The title also serves as the search key in loadValues, so items of the countdown menu must get
// their titles from here.
QString SettingsScreencastsViewController::timerTitle(std::optional<int> seconds) {
  if (!seconds) return qtTrId("screencasts_settings_no_timer");
  return QString::number(*seconds) + QLatin1Char(' ') + qtTrId("screencasts_seconds");
}

SettingsScreencastsViewController::SettingsScreencastsViewController(Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      settings_(service_keys::settingsService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      screenCaptureHelper_(service_keys::screenCaptureHelperService, container),
      screencastActionsWindowService_(service_keys::screencastActionsWindowService, container) {}

// The pointer turns null once the window has deleted itself, and deleting null does nothing, so
// this covers an open window as well as a closed one.
SettingsScreencastsViewController::~SettingsScreencastsViewController() {
  delete screencastActionsWindowController_.data();
}

void SettingsScreencastsViewController::setupViews() {
  videoQualityPopupButton_ = popUp();
  for (const VideoQuality quality : {VideoQuality::low, VideoQuality::medium, VideoQuality::high}) {
    const char* key = quality == VideoQuality::low      ? "video_quality_low"
                      : quality == VideoQuality::medium ? "video_quality_medium"
                                                        : "video_quality_high";
    // The enum's number is kept as item data, and applyQualityMarks searches by it, so the
    // selection does not depend on the order of the items.
    videoQualityPopupButton_->addItem(qtTrId(key), int(quality));
  }
  // Only a choice by the user emits activated. A high quality shown as medium by applyQualityMarks
  // is therefore not stored as medium.
  connect(videoQualityPopupButton_, &QComboBox::activated, this, [this](int i) { captureSettingsItemSelected(i); });
  QWidget* qualityLabel = helpLabel("screencasts_settings_video_quality");
  layoutRow(qualityLabel, videoQualityPopupButton_);

  highlightMouseClicksCheckbox_ = makeCheckbox(
      [this] { if (settings_) settings_->setHighlightMouseClicks(highlightMouseClicksCheckbox_->isChecked()); });
  QWidget* highlightLabel = helpLabel("screencasts_settings_highlight_mouse");
  layoutRow(highlightLabel, highlightMouseClicksCheckbox_, qualityLabel);

  screencastTimerPopupButton_ = popUp();
  for (const std::optional<int>& seconds : timerItems()) {
    // An item's data is a plain number, so no countdown needs one of its own: the items hold -1,
    // 3, 5, 10 and 20.
    screencastTimerPopupButton_->addItem(timerTitle(seconds), seconds.value_or(noTimer));
  }
  connect(screencastTimerPopupButton_, &QComboBox::activated, this, [this](int i) { screencastTimerItemPressed(i); });
  QWidget* timerLabel = helpLabel("screencasts_settings_timer_screencast");
  layoutRow(timerLabel, screencastTimerPopupButton_, highlightLabel);

  stopScreencastOnMenuBarItemCheckbox_ = makeCheckbox([this] {
    if (settings_) settings_->setStopScreencastOnMenuBarItem(stopScreencastOnMenuBarItemCheckbox_->isChecked());
  });
  QLabel* stopLabel = settings_pane::plainLabel("screencasts_settings_stop_recording_menu_bar");
  layoutRow(stopLabel, stopScreencastOnMenuBarItemCheckbox_, timerLabel);

  afterSelectionActionsButton_ =
      makeButton(qtTrId("screencasts_after_recording_completed_actions"), [this] { afterRecordingCompletedPressed(); });
  QWidget* afterRecordingLabel = helpLabel("screencasts_after_recording_completed");
  layoutRow(afterRecordingLabel, afterSelectionActionsButton_, stopLabel);

  urlLinkTypePopupButton_ = popUp();
  urlLinkTypePopupButton_->addItem(qtTrId("screencasts_settings_url_link_type_html"), rawValue(URLLinkType::html));
  urlLinkTypePopupButton_->addItem(qtTrId("screencasts_settings_url_link_type_video"), rawValue(URLLinkType::video));
  connect(urlLinkTypePopupButton_, &QComboBox::activated, this, [this](int i) { urlLinkTypeItemSelected(i); });
  QWidget* linkLabel = helpLabel("screencasts_settings_url_link_type");
  layoutRow(linkLabel, urlLinkTypePopupButton_, afterRecordingLabel);
  latestFormView = linkLabel;

  auto* headline = new SettingsShortcutHeadlineView(QStringLiteral("GIF settings"));
  // Starts 12 pixels below the last row: with that label's bottom at 299 the headline begins at
  // 312.
  layoutView(headline, [this, headline, linkLabel] {
    return QRect(16, linkLabel->geometry().bottom() + 1 + 12, std::max(0, width() - 32), headline->sizeHint().height());
  });
  gifSettingsView_ = new GIFSettingsView;
  gifSettingsView_->setRightViewLeading(250);
  // Only the left margin is kept here: the view starts at 16 and runs to the right edge, with a
  // fixed height of 190.
  layoutView(gifSettingsView_, [this, headline] {
    return QRect(16, headline->geometry().bottom() + 1, std::max(0, width() - 16), 190);
  });
}

// Needs both services. If either is absent nothing is filled in, and the GIF view gets no
// delegate, so it reports nothing here.
void SettingsScreencastsViewController::loadValues() {
  if (!settings_ || !inputSettings_) return;
  // Holds the stored quality, not the one shown; applyQualityMarks derives the latter from it.
  selectedVideoQuality_ = inputSettings_->videoQuality();
  applyQualityMarks();

  // Only a stored 1 means the video link; a missing key or another number falls back to HTML.
  setSelectedURLLinkType(settings_->userDefaults().integerForKey(settings_keys::urlLinkType).value_or(0) == 1
                             ? URLLinkType::video
                             : URLLinkType::html);
  highlightMouseClicksCheckbox_->setChecked(settings_->highlightMouseClicks());

  // A stored countdown the menu does not offer is still the one a recording
  // waits for: it is shown as an item of its own rather than as none.
  const std::optional<int> seconds = settings_->timerBeforeScreencastSeconds();
  // With 7 seconds stored the search gives -1, so an item for 7 is added at index 5, after the
  // five offered. A later load finds it by its title and does not add it twice.
  int timerIndex = screencastTimerPopupButton_->findText(timerTitle(seconds), Qt::MatchExactly);
  if (timerIndex < 0 && seconds) {
    timerIndex = screencastTimerPopupButton_->count();
    screencastTimerPopupButton_->addItem(timerTitle(seconds), *seconds);
  }
  if (timerIndex >= 0) screencastTimerPopupButton_->setCurrentIndex(timerIndex);

  stopScreencastOnMenuBarItemCheckbox_->setChecked(settings_->stopScreencastOnMenuBarItem());

  gifSettingsView_->setDelegate(this);
  // The limits 1 and 30 are the same as those fpsDidChange accepts; change them together, or the
  // view offers rates that are then dropped.
  gifSettingsView_->setMinFPSValue(1);
  gifSettingsView_->setMaxFPSValue(30);
  gifSettingsView_->showFPS(int(inputSettings_->gifFPS()));
  gifSettingsView_->selectDownscale(int(inputSettings_->gifDownscale()));
  gifSettingsView_->selectMaxFileSize(inputSettings_->gifMaxFileSizeBytes());
}

// Lowers a single combination: high, GIF and scale 1 give medium. Low and medium come back
// unchanged, and so does high on a screen of scale 2.
VideoQuality SettingsScreencastsViewController::shownQuality(VideoQuality stored, bool screenOfScaleOne,
                                                             VideoFormat format) {
  if (stored == VideoQuality::high && screenOfScaleOne && format == VideoFormat::gif) return VideoQuality::medium;
  return stored;
}

// Asks for the screen under the pointer, then for the main screen. With no helper or no screen
// found the answer is true, so a high GIF quality is shown as medium.
bool SettingsScreencastsViewController::pointerScreenHasScaleOne() const {
  if (!screenCaptureHelper_) return true;
  std::optional<Screen> screen;
  if (const std::shared_ptr<ScreenProvider> provider = screenCaptureHelper_->screenProvider()) {
    screen = screenCaptureHelper_->screenWithMouse(provider->mouseLocation());
  }
  if (!screen) screen = screenCaptureHelper_->mainScreen();
  // The fraction is cut off before comparing: a factor of 1.5 becomes 1 and counts as scale one,
  // while 2 does not.
  return !screen || std::trunc(screen->backingScaleFactor) <= 1;
}

// Uses inputSettings_ without a test, so it may run only after a check such as the one at the
// start of loadValues.
void SettingsScreencastsViewController::applyQualityMarks() {
  // Only a GIF needs the screen asked; a stored format other than the two
  // reads as MP4.
  const VideoQuality shown = selectedVideoQuality_ == VideoQuality::high
                                 ? shownQuality(selectedVideoQuality_, pointerScreenHasScaleOne(), inputSettings_->videoFormat())
                                 : selectedVideoQuality_;
  videoQualityPopupButton_->setCurrentIndex(videoQualityPopupButton_->findData(int(shown)));
}

// Keeps the field and the menu in step. Setting the index from code does not emit activated, so
// urlLinkTypeItemSelected can call this without being called again.
void SettingsScreencastsViewController::setSelectedURLLinkType(URLLinkType type) {
  selectedURLLinkType_ = type;
  urlLinkTypePopupButton_->setCurrentIndex(urlLinkTypePopupButton_->findData(rawValue(type)));
}

void SettingsScreencastsViewController::captureSettingsItemSelected(int index) {
  // Without an item the data would be empty, and toInt would read it as 0, which would then be
  // stored like a real choice. The other two item handlers test the index for the same reason.
  if (index < 0 || !inputSettings_) return;
  inputSettings_->setVideoQuality(VideoQuality(videoQualityPopupButton_->itemData(index).toInt()));
}

void SettingsScreencastsViewController::urlLinkTypeItemSelected(int index) {
  if (index < 0 || !settings_) return;
  const int raw = urlLinkTypePopupButton_->itemData(index).toInt();
  settings_->userDefaults().setInteger(settings_keys::urlLinkType, raw);
  setSelectedURLLinkType(raw == 1 ? URLLinkType::video : URLLinkType::html);
}

void SettingsScreencastsViewController::screencastTimerItemPressed(int index) {
  if (index < 0 || !settings_) return;
  const int seconds = screencastTimerPopupButton_->itemData(index).toInt();
  // Turns the -1 of the first item back into no countdown; other items pass their seconds on, so
  // 10 is stored as 10.
  settings_->setTimerBeforeScreencastSeconds(seconds == noTimer ? std::nullopt : std::optional<int>(seconds));
}

void SettingsScreencastsViewController::afterRecordingCompletedPressed() {
  if (!screencastActionsWindowController_) {
    if (!screencastActionsWindowService_) return;
    // The window deletes itself once closed, and the next press builds a
    // new one.
    screencastActionsWindowController_ = screencastActionsWindowService_->assembleScreencastActionsWindow();
    // If no window could be assembled the pointer stays null, and the next press tries again.
    if (!screencastActionsWindowController_) return;
  }
  presentWindow(*screencastActionsWindowController_);
}

// A rate outside 1 to 30 is dropped and the former one stays stored: 0 and 31 are ignored, 1 and
// 30 are kept.
void SettingsScreencastsViewController::fpsDidChange(int fps) {
  if (fps < 1 || fps > 30 || !inputSettings_) return;
  inputSettings_->userDefaults().setInteger(QStringLiteral("gifFPS"), fps);
}

void SettingsScreencastsViewController::downscaleDidChange(int downscale) {
  if (downscale < 1 || !inputSettings_) return;
  inputSettings_->userDefaults().setInteger(QStringLiteral("gifDownscale"), downscale);
}

// No value means no limit, so the key is removed. A limit below one megabyte is ignored instead,
// which leaves the earlier one in force.
void SettingsScreencastsViewController::maxFileSizeDidChange(std::optional<qint64> bytes) {
  if (!inputSettings_) return;
  if (!bytes) {
    inputSettings_->userDefaults().remove(QStringLiteral("gifMaxFileSizeBytes"));
    return;
  }
  if (*bytes < GIFSettingsView::bytesPerMegabyte) return;
  inputSettings_->userDefaults().setInteger(QStringLiteral("gifMaxFileSizeBytes"), *bytes);
}

}  // namespace kelvo
