#pragma once

#include "platform/reactive/passthrough_subject.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

namespace kelvo {

// One labelled slider with a value field. The slider runs from 0 to 1; the
// field shows and takes the whole value it stands for.
class CustomSliderView final : public QWidget {
  Q_OBJECT

 public:
  explicit CustomSliderView(QWidget* parent = nullptr);

  QLabel* textLabel() const { return textLabel_; }
  QSlider* slider() const { return slider_; }
  QLineEdit* valueTextField() const { return valueTextField_; }

  // The slider's position, 0 to 1.
  double value() const;
  // Moves the slider without sending on the publishers.
  void setValue(double value);
  void setValueText(const QString& text);
  // The slider's range in whole values, used to check the field's input.
  void setValueRange(int minimum, int maximum);

  QSize sizeHint() const override { return {170, 40}; }

  // The slider's value (0 to 1) on every move by the user.
  PassthroughSubject<double> sliderValueChangedPublisher;
  // A whole value typed into the field and confirmed with Return.
  PassthroughSubject<int> valueEnteredPublisher;

 private:
  void sliderValueChanged();

  QLabel* textLabel_;
  QSlider* slider_;
  QLineEdit* valueTextField_;
};

// The row of the decorator's sliders: padding, corner radius, shadow.
class ImageSocialControlsView final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageSocialControlsView(QWidget* parent = nullptr);

  CustomSliderView* paddingSliderView() const { return paddingSliderView_; }
  CustomSliderView* cornerRadiusSliderView() const { return cornerRadiusSliderView_; }
  CustomSliderView* shadowSliderView() const { return shadowSliderView_; }

 private:
  CustomSliderView* paddingSliderView_;
  CustomSliderView* cornerRadiusSliderView_;
  CustomSliderView* shadowSliderView_;
};

}  // namespace kelvo
