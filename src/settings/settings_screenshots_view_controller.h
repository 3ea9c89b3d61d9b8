#pragma once

#include "core/input_settings.h"
#include "core/optional_injected.h"
#include "core/settings.h"
#include "settings/settings_child_view_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace kelvo {

// The Screenshots tab: what follows an area selection, the image format and
// JPEG quality, the screenshot size, the capture sound, saving copied
// screenshots, window and pinned-window shadows, rounded pinned corners,
// the solid-colour redaction and the experimental display support. Every
// change is stored at once.
class SettingsScreenshotsViewController final : public SettingsChildViewController {
  Q_OBJECT

 public:
  explicit SettingsScreenshotsViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsScreenshotsViewController() override;

  // The slider's value in whole per cent, rounded up; 0 for a value that is
  // not finite.
  static int percentage(double value);
  // The slider's 0...1 value as the slider's integer position and back.
  static constexpr int sliderSteps = 1000;

  QComboBox* afterSelectionPopupButton() const { return afterSelectionPopupButton_; }
  QComboBox* imageFormatPopupButton() const { return imageFormatPopupButton_; }
  QComboBox* screenshotSizePopupButton() const { return screenshotSizePopupButton_; }
  QLabel* screenshotSizeDescription() const { return screenshotSizeDescription_; }
  QSlider* jpegSlider() const { return jpegSlider_; }
  QLabel* jpegQualityLabel() const { return jpegQualityLabel_; }
  QLabel* jpegQualityPercentageLabel() const { return jpegQualityPercentageLabel_; }
  QCheckBox* playScreenshotSoundCheckbox() const { return playScreenshotSoundCheckbox_; }
  QCheckBox* saveToFilesCheckbox() const { return saveToFilesCheckbox_; }
  QCheckBox* captureWindowShadowCheckbox() const { return captureWindowShadowCheckbox_; }
  QCheckBox* pinnedWindowShadowCheckbox() const { return pinnedWindowShadowCheckbox_; }
  QCheckBox* pinnedRoundedCornersCheckbox() const { return pinnedRoundedCornersCheckbox_; }
  QCheckBox* solidColorObfuscateCheckbox() const { return solidColorObfuscateCheckbox_; }
  QCheckBox* experimentalDisplayCheckbox() const { return experimentalDisplayCheckbox_; }
  ScreenshotSize selectedScreenshotQuality() const { return selectedScreenshotQuality_; }

  // Shows `value` and stores it when it lies within 0...1 (what moving the
  // slider does).
  void sliderValueChanged(double value);

 protected:
  void setupViews() override;
  void loadValues() override;

 private:
  void setSelectedScreenshotQuality(ScreenshotSize size);
  // The stored "imageFormat": none when absent, png or jpeg, or an error
  // (a text that is neither) as an empty optional inside.
  std::optional<std::optional<ImageFormat>> storedImageFormat() const;
  void setJpegControlsHidden(bool hidden);
  void afterSelectionActionSelected(int index);
  void imageFormatSelected(int index);
  void captureSettingsItemSelected(int index);

  OptionalInjected<SettingsService> settings_;
  OptionalInjected<InputSettingsService> inputSettings_;

  QComboBox* afterSelectionPopupButton_ = nullptr;
  QComboBox* screenshotSizePopupButton_ = nullptr;
  QLabel* screenshotSizeDescription_ = nullptr;
  QCheckBox* playScreenshotSoundCheckbox_ = nullptr;
  QCheckBox* saveToFilesCheckbox_ = nullptr;
  QCheckBox* captureWindowShadowCheckbox_ = nullptr;
  QCheckBox* pinnedWindowShadowCheckbox_ = nullptr;
  QCheckBox* pinnedRoundedCornersCheckbox_ = nullptr;
  QCheckBox* solidColorObfuscateCheckbox_ = nullptr;
  QCheckBox* experimentalDisplayCheckbox_ = nullptr;
  QComboBox* imageFormatPopupButton_ = nullptr;
  QLabel* jpegQualityLabel_ = nullptr;
  QLabel* jpegQualityPercentageLabel_ = nullptr;
  QSlider* jpegSlider_ = nullptr;
  ScreenshotSize selectedScreenshotQuality_ = ScreenshotSize::medium;
};

}  // namespace kelvo
