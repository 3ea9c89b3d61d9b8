#pragma once

#include <QString>
#include <QValidator>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace kelvo {

class SettingHelpButton;

// Told of every change the user makes in a GIF settings view.
class GIFSettingsViewDelegate {
 public:
  virtual ~GIFSettingsViewDelegate() = default;
  virtual void fpsDidChange(int fps) = 0;
  virtual void downscaleDidChange(int downscale) = 0;
  // None: no limit.
  virtual void maxFileSizeDidChange(std::optional<qint64> bytes) = 0;
};

// A downscale factor as the menu shows it: "Don't apply" below 2, else "3x".
struct GIFDownscaleItem {
  int downscaleValue = 1;
  QString title() const;
};

// A size limit as the menu shows it: "No limit", "5 MB" or "1.5 MB".
struct GIFMaxFileSizeItem {
  std::optional<qint64> bytes;
  QString title() const;
};

// What the custom size field accepts while typing: nothing, or up to four
// ASCII digits.
class PositiveIntegerFormatter final : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  static constexpr int maximum = 9999;
  State validate(QString& input, int& pos) const override;
};

// How a recording becomes a GIF: its frame rate, a downscale factor and an
// optional size limit (presets or a custom number of megabytes). It stores
// nothing: its owner shows values in it and hears the user's changes
// through the delegate; values the owner sets are not reported.
class GIFSettingsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 bytesPerMegabyte = 1048576;

  explicit GIFSettingsView(QWidget* parent = nullptr);
  ~GIFSettingsView() override;

  // Not owned; the owner outlives the view.
  void setDelegate(GIFSettingsViewDelegate* delegate) { delegate_ = delegate; }

  int minFPSValue() const { return minFPSValue_; }
  int maxFPSValue() const { return maxFPSValue_; }
  void setMinFPSValue(int value);
  void setMaxFPSValue(int value);
  // Shows a frame rate on the slider and its label.
  void showFPS(int fps);

  // Selects the item titled as `value` is; no change when none is.
  void selectDownscale(int value);
  // Selects the preset of `bytes`, or "Custom..." with the whole megabytes in
  // the field when no preset has it; none selects "No limit".
  void selectMaxFileSize(std::optional<qint64> bytes);

  // Where the controls column starts (250 by default) and the slider's width.
  void setRightViewLeading(int leading);
  int rightViewLeading() const { return rightViewLeading_; }
  void setSliderWidth(int width);

  QSlider* gifFPSSlider() const { return gifFPSSlider_; }
  QLabel* gifFPSValueLabel() const { return gifFPSValueLabel_; }
  QComboBox* gifDownscalePopupButton() const { return gifDownscalePopupButton_; }
  QComboBox* maxFileSizePopupButton() const { return maxFileSizePopupButton_; }
  QLineEdit* customFileSizeField() const { return customFileSizeField_; }
  QLabel* customFileSizeMBLabel() const { return customFileSizeMBLabel_; }
  SettingHelpButton* maxFileSizeHelpButton() const { return maxFileSizeHelpButton_; }

  // The help text of the size limit.
  static QString maxFileSizeHelpText();
  // The index of "Custom..." in the size menu.
  int customItemIndex() const;

  // The custom field has been left: reports n megabytes, or no limit for
  // nothing or 0 (and selects "No limit").
  void commitCustomFileSize();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeViews();
  void setCustomFieldShown(bool shown);
  void sliderValueChanged(int value);
  void popupButtonValueChanged(int index);
  void maxFileSizePopupChanged(int index);

  int minFPSValue_ = 1;
  int maxFPSValue_ = 30;
  GIFSettingsViewDelegate* delegate_ = nullptr;
  int rightViewLeading_ = 250;
  int sliderWidth_ = 180;

  QLabel* gifFPSLabel_;
  QLabel* gifFPSValueLabel_;
  QSlider* gifFPSSlider_;
  QLabel* gifDownscaleLabel_;
  QComboBox* gifDownscalePopupButton_;
  QLabel* maxFileSizeLabel_;
  SettingHelpButton* maxFileSizeHelpButton_;
  QComboBox* maxFileSizePopupButton_;
  QLineEdit* customFileSizeField_;
  QLabel* customFileSizeMBLabel_;
};

}  // namespace kelvo
