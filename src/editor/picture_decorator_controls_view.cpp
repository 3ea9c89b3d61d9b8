/*
 * Builds a labelled slider with a number field, and a row of three of them. The slider publishes a
 * fraction from 0 to 1 and the field a whole number, and neither updates the other. The owner
 * listens to both publishers, works out the whole value and writes it back through setValue,
 * setValueRange and setValueText.
 */
#include "editor/picture_decorator_controls_view.h"

#include "controls/view_helpers.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {
// The slider's steps between 0 and 1.
constexpr int kSliderSteps = 10000;
}  // namespace

CustomSliderView::CustomSliderView(QWidget* parent)
    : QWidget(parent),
      textLabel_(new QLabel(QStringLiteral("Corner radius:"))),
      slider_(new QSlider(Qt::Horizontal)),
      valueTextField_(new QLineEdit(QStringLiteral("55"))) {
  textLabel_->setFont(systemFont(12));
  textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  slider_->setRange(0, kSliderSteps);
  valueTextField_->setFixedWidth(30);
  // Until setValueRange is called the range is 0 to 0, so Return works for 0 only: QLineEdit holds
  // back returnPressed while the validator finds the text unacceptable.
  valueTextField_->setValidator(new QIntValidator(0, 0, valueTextField_));

  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(slider_, 1);
  row->addWidget(valueTextField_);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(4);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch();
  column->addWidget(textLabel_);
  column->addLayout(row);
  column->addStretch();

  setValue(0.5);
  QPalette palette = slider_->palette();
  palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
  slider_->setPalette(palette);

  // Moves by the program go through setValue(), which blocks the signal.
  connect(slider_, &QSlider::valueChanged, this, [this] { sliderValueChanged(); });
  connect(valueTextField_, &QLineEdit::returnPressed, this, [this] {
    bool ok = false;
    const int value = valueTextField_->text().toInt(&ok);
    if (ok) valueEnteredPublisher.send(value);
  });
}

double CustomSliderView::value() const { return double(slider_->value()) / kSliderSteps; }

void CustomSliderView::setValue(double value) {
  const QSignalBlocker blocker(slider_);
  // Clamping holds a fraction outside 0 to 1 at the nearer end, and rounding picks the nearest
  // step: 1/3 becomes step 3333, which value() reads back as 0.3333.
  slider_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * kSliderSteps)));
}

void CustomSliderView::setValueText(const QString& text) { valueTextField_->setText(text); }

void CustomSliderView::setValueRange(int minimum, int maximum) {
  if (auto* validator = qobject_cast<QIntValidator*>(const_cast<QValidator*>(valueTextField_->validator()))) {
    // A maximum below the minimum is raised to it, so the validator gets a range of one value
    // instead of an inverted one.
    validator->setRange(minimum, std::max(minimum, maximum));
  }
}

// Raises the window and asks for focus on the slider before it publishes the fraction.
void CustomSliderView::sliderValueChanged() {
  if (QWidget* top = window()) {
    top->raise();
    top->activateWindow();
  }
  slider_->setFocus(Qt::MouseFocusReason);
  sliderValueChangedPublisher.send(value());
}

ImageSocialControlsView::ImageSocialControlsView(QWidget* parent)
    : QWidget(parent),
      paddingSliderView_(new CustomSliderView),
      cornerRadiusSliderView_(new CustomSliderView),
      shadowSliderView_(new CustomSliderView) {
  paddingSliderView_->textLabel()->setText(qtTrId("filter_slider_view_padding"));
  cornerRadiusSliderView_->textLabel()->setText(qtTrId("filter_slider_view_corner_radius"));
  shadowSliderView_->textLabel()->setText(qtTrId("filter_slider_view_shadow"));
  auto* row = new QHBoxLayout(this);
  row->setSpacing(20);
  row->addStretch();
  for (CustomSliderView* view : {paddingSliderView_, cornerRadiusSliderView_, shadowSliderView_}) {
    view->setFixedWidth(view->sizeHint().width());
    row->addWidget(view);
  }
  row->addStretch();
}

}  // namespace kelvo
