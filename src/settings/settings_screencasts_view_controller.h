#pragma once

#include "core/input_settings.h"
#include "core/optional_injected.h"
#include "core/settings.h"
#include "settings/gif_settings_view.h"
#include "settings/settings_child_view_controller.h"

#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kelvo {

class ScreenCaptureHelperService;
class ScreencastActionsWindowService;

// The Screencasts tab: video quality, highlighting of clicks, the countdown
// before a recording, stopping by a click on the tray icon, the window of
// after-recording actions, the link type of uploaded recordings and, under "GIF settings", how recordings become
// GIFs. Every change is stored at once.
class SettingsScreencastsViewController final : public SettingsChildViewController, public GIFSettingsViewDelegate {
  Q_OBJECT

 public:
  // The countdowns the menu offers; none is no countdown.
  static const std::vector<std::optional<int>>& timerItems();
  static QString timerTitle(std::optional<int> seconds);

  explicit SettingsScreencastsViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsScreencastsViewController() override;

  QComboBox* videoQualityPopupButton() const { return videoQualityPopupButton_; }
  QCheckBox* highlightMouseClicksCheckbox() const { return highlightMouseClicksCheckbox_; }
  QComboBox* screencastTimerPopupButton() const { return screencastTimerPopupButton_; }
  QCheckBox* stopScreencastOnMenuBarItemCheckbox() const { return stopScreencastOnMenuBarItemCheckbox_; }
  QComboBox* urlLinkTypePopupButton() const { return urlLinkTypePopupButton_; }
  QPushButton* afterSelectionActionsButton() const { return afterSelectionActionsButton_; }
  // The open after-recording actions window; none once it is closed.
  QWidget* screencastActionsWindowController() const { return screencastActionsWindowController_; }
  // Opens the after-recording actions window, or brings the open one
  // forward.
  void afterRecordingCompletedPressed();
  GIFSettingsView* gifSettingsView() const { return gifSettingsView_; }
  URLLinkType selectedURLLinkType() const { return selectedURLLinkType_; }
  VideoQuality selectedVideoQuality() const { return selectedVideoQuality_; }
  // The quality the menu shows for `stored`: on a screen of scale 1 a GIF
  // recording is made at medium quality, so high shows as medium there.
  static VideoQuality shownQuality(VideoQuality stored, bool screenOfScaleOne, VideoFormat format);

  void fpsDidChange(int fps) override;
  void downscaleDidChange(int downscale) override;
  void maxFileSizeDidChange(std::optional<qint64> bytes) override;

 protected:
  void setupViews() override;
  void loadValues() override;

 private:
  void applyQualityMarks();
  bool pointerScreenHasScaleOne() const;
  void setSelectedURLLinkType(URLLinkType type);
  void captureSettingsItemSelected(int index);
  void urlLinkTypeItemSelected(int index);
  void screencastTimerItemPressed(int index);

  OptionalInjected<SettingsService> settings_;
  OptionalInjected<InputSettingsService> inputSettings_;
  OptionalInjected<ScreenCaptureHelperService> screenCaptureHelper_;
  OptionalInjected<ScreencastActionsWindowService> screencastActionsWindowService_;

  QComboBox* videoQualityPopupButton_ = nullptr;
  QCheckBox* highlightMouseClicksCheckbox_ = nullptr;
  QComboBox* screencastTimerPopupButton_ = nullptr;
  QCheckBox* stopScreencastOnMenuBarItemCheckbox_ = nullptr;
  QComboBox* urlLinkTypePopupButton_ = nullptr;
  QPushButton* afterSelectionActionsButton_ = nullptr;
  QPointer<QWidget> screencastActionsWindowController_;
  GIFSettingsView* gifSettingsView_ = nullptr;
  URLLinkType selectedURLLinkType_ = URLLinkType::html;
  VideoQuality selectedVideoQuality_ = VideoQuality::high;
};

}  // namespace kelvo
