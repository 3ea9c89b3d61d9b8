/*
 * Builds the frame rate slider, the downscale menu and the size limit menu with its custom field,
 * and translates between what they show and plain values. User actions run through the slider,
 * menu and field handlers to the delegate. Values from the owner come in through showFPS,
 * selectDownscale and selectMaxFileSize and stay silent: the slider's signals are blocked, and the
 * menus are connected to activated, which changes made in code do not emit. placeViews positions
 * everything from size hints and the column settings.
 */
#include "settings/gif_settings_view.h"

#include "settings/setting_help.h"
#include "settings/setting_help_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace kelvo {
namespace {

// Each entry of the size menu carries its kind, and presets also their byte count, so a pick is
// read from this data and not from its title.
enum SizeRole { bytesRole = Qt::UserRole, kindRole = Qt::UserRole + 1 };
enum SizeKind { noLimitKind, presetKind, customKind };

// These follow "No limit" in the menu in this order. customItemIndex counts the array, so
// "Custom..." stays last when a preset is added.
const qint64 presetMegabytes[] = {5, 10, 25, 50};

}  // namespace

QString GIFDownscaleItem::title() const {
  if (downscaleValue < 2) return QStringLiteral("Don't apply");
  return QStringLiteral("%1x").arg(downscaleValue);
}

// 5242880 bytes give "5 MB" and 1572864 give "1.5 MB". selectMaxFileSize finds presets by this
// text, so a limit slightly over 10 MB reads "10.0 MB" and does not match the "10 MB" preset.
QString GIFMaxFileSizeItem::title() const {
  if (!bytes) return QStringLiteral("No limit");
  const double megabytes = double(*bytes) / double(GIFSettingsView::bytesPerMegabyte);
  if (megabytes == std::round(megabytes)) return QString::asprintf("%.0f MB", megabytes);
  return QString::asprintf("%.1f MB", megabytes);
}

// Empty input has to be Acceptable, because QLineEdit holds back editingFinished while its
// validator is not satisfied, and an emptied field means no limit. Comparing against '0' and '9'
// keeps out the non-ASCII digits that QChar::isDigit would let through.
QValidator::State PositiveIntegerFormatter::validate(QString& input, int&) const {
  if (input.size() > 4) return Invalid;
  for (const QChar c : input) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
  }
  return Acceptable;
}

GIFSettingsView::GIFSettingsView(QWidget* parent)
    : QWidget(parent),
      gifFPSLabel_(new QLabel(QStringLiteral("GIF FPS:"), this)),
      gifFPSValueLabel_(new QLabel(QStringLiteral("15"), this)),
      gifFPSSlider_(new QSlider(Qt::Horizontal, this)),
      gifDownscaleLabel_(new QLabel(QStringLiteral("GIF Downscale:"), this)),
      gifDownscalePopupButton_(new QComboBox(this)),
      maxFileSizeLabel_(new QLabel(QStringLiteral("Max File Size:"), this)),
      maxFileSizeHelpButton_(new SettingHelpButton(SettingHelp{std::nullopt, maxFileSizeHelpText(), {}}, this)),
      maxFileSizePopupButton_(new QComboBox(this)),
      customFileSizeField_(new QLineEdit(this)),
      customFileSizeMBLabel_(new QLabel(QStringLiteral("MB"), this)) {
  setObjectName(QStringLiteral("GIFSettingsView"));
  gifFPSValueLabel_->setObjectName(QStringLiteral("gifFPSValueLabel"));
  // placeViews uses this minimum as the label's width, so there is room for three digits whatever
  // the current value is.
  gifFPSValueLabel_->setMinimumWidth(gifFPSValueLabel_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  gifFPSSlider_->setRange(minFPSValue_, maxFPSValue_);
  gifFPSSlider_->setValue(15);
  connect(gifFPSSlider_, &QSlider::valueChanged, this, [this](int value) { sliderValueChanged(value); });

  gifDownscalePopupButton_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (int value = 1; value <= 10; ++value) {
    gifDownscalePopupButton_->addItem(GIFDownscaleItem{value}.title(), value);
  }
  connect(gifDownscalePopupButton_, &QComboBox::activated, this, [this](int i) { popupButtonValueChanged(i); });

  maxFileSizePopupButton_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  maxFileSizePopupButton_->addItem(GIFMaxFileSizeItem{}.title());
  maxFileSizePopupButton_->setItemData(0, noLimitKind, kindRole);
  for (const qint64 megabytes : presetMegabytes) {
    const qint64 bytes = megabytes * bytesPerMegabyte;
    const int index = maxFileSizePopupButton_->count();
    maxFileSizePopupButton_->addItem(GIFMaxFileSizeItem{bytes}.title());
    maxFileSizePopupButton_->setItemData(index, bytes, bytesRole);
    maxFileSizePopupButton_->setItemData(index, presetKind, kindRole);
  }
  maxFileSizePopupButton_->addItem(QStringLiteral("Custom..."));
  maxFileSizePopupButton_->setItemData(customItemIndex(), customKind, kindRole);
  connect(maxFileSizePopupButton_, &QComboBox::activated, this, [this](int i) { maxFileSizePopupChanged(i); });

  customFileSizeField_->setObjectName(QStringLiteral("customFileSizeField"));
  customFileSizeField_->setPlaceholderText(QStringLiteral("MB"));
  customFileSizeField_->setValidator(new PositiveIntegerFormatter(customFileSizeField_));
  customFileSizeField_->setMinimumWidth(50);
  connect(customFileSizeField_, &QLineEdit::editingFinished, this, [this] {
    // Leaving the field untouched reports nothing.
    if (!customFileSizeField_->isModified()) return;
    // Cleared before the commit, since editingFinished can come again for the same edit, for
    // example on Return and then when the field loses focus. The second call then stops at the
    // check above.
    customFileSizeField_->setModified(false);
    commitCustomFileSize();
  });
  setCustomFieldShown(false);
  placeViews();
}

GIFSettingsView::~GIFSettingsView() = default;

QString GIFSettingsView::maxFileSizeHelpText() {
  return QStringLiteral(
      "When a max file size is set, the FPS and downscale values above are used as starting points. If the resulting "
      "GIF exceeds the target size, they will be automatically reduced (FPS first, then downscale) until the file fits "
      "or minimum quality is reached.");
}

int GIFSettingsView::customItemIndex() const { return 1 + int(std::size(presetMegabytes)); }

void GIFSettingsView::setMinFPSValue(int value) {
  minFPSValue_ = value;
  // Raising the minimum past the current value moves the slider, and without the blocker that
  // would be reported as a user's change. The label does not follow either, so showFPS belongs
  // after the range is set.
  const QSignalBlocker blocker(gifFPSSlider_);
  gifFPSSlider_->setMinimum(value);
}

void GIFSettingsView::setMaxFPSValue(int value) {
  maxFPSValue_ = value;
  const QSignalBlocker blocker(gifFPSSlider_);
  gifFPSSlider_->setMaximum(value);
}

// With the signals blocked sliderValueChanged does not run, so the label has to be written here.
void GIFSettingsView::showFPS(int fps) {
  const QSignalBlocker blocker(gifFPSSlider_);
  gifFPSSlider_->setValue(fps);
  gifFPSValueLabel_->setText(QString::number(fps));
}

// Values below 2 share the title "Don't apply", so 0 and 1 select the same entry. For 11 no title
// matches and the selection stays as it was.
void GIFSettingsView::selectDownscale(int value) {
  const int index = gifDownscalePopupButton_->findText(GIFDownscaleItem{value}.title(), Qt::MatchExactly);
  if (index >= 0) gifDownscalePopupButton_->setCurrentIndex(index);
}

// 10485760 bytes match "10 MB" at index 2. 7340032 bytes match no preset, so "Custom..." at index
// 5 is selected with 7 in the field.
void GIFSettingsView::selectMaxFileSize(std::optional<qint64> bytes) {
  const QString title = GIFMaxFileSizeItem{bytes}.title();
  for (int i = 0; i < maxFileSizePopupButton_->count(); ++i) {
    if (maxFileSizePopupButton_->itemText(i) == title) {
      maxFileSizePopupButton_->setCurrentIndex(i);
      setCustomFieldShown(false);
      return;
    }
  }
  if (!bytes) {
    maxFileSizePopupButton_->setCurrentIndex(0);
    setCustomFieldShown(false);
    return;
  }
  maxFileSizePopupButton_->setCurrentIndex(customItemIndex());
  // The field holds whole megabytes, at least 1: 1.5 MB shows as 2 and 300000 bytes as 1. As the
  // field is left unmodified, the rounded number is not reported unless the user edits it.
  const qint64 megabytes = std::max<qint64>(1, std::llround(double(*bytes) / double(bytesPerMegabyte)));
  customFileSizeField_->setText(QString::number(megabytes));
  customFileSizeField_->setModified(false);
  setCustomFieldShown(true);
}

void GIFSettingsView::setRightViewLeading(int leading) {
  rightViewLeading_ = leading;
  placeViews();
}

void GIFSettingsView::setSliderWidth(int width) {
  sliderWidth_ = width;
  placeViews();
}

void GIFSettingsView::setCustomFieldShown(bool shown) {
  customFileSizeField_->setVisible(shown);
  customFileSizeMBLabel_->setVisible(shown);
}

void GIFSettingsView::sliderValueChanged(int value) {
  gifFPSValueLabel_->setText(QString::number(value));
  if (delegate_) delegate_->fpsDidChange(value);
}

void GIFSettingsView::popupButtonValueChanged(int index) {
  const QVariant value = gifDownscalePopupButton_->itemData(index);
  if (!value.isValid()) return;
  if (delegate_) delegate_->downscaleDidChange(value.toInt());
}

// For "No limit" the optional stays empty, which is how the delegate is told that there is no
// limit.
void GIFSettingsView::maxFileSizePopupChanged(int index) {
  if (index < 0) return;
  const int kind = maxFileSizePopupButton_->itemData(index, kindRole).toInt();
  if (kind == customKind) {
    // Nothing is reported until a number has been entered.
    setCustomFieldShown(true);
    customFileSizeField_->setFocus(Qt::OtherFocusReason);
    return;
  }
  setCustomFieldShown(false);
  std::optional<qint64> bytes;
  if (kind == presetKind) bytes = maxFileSizePopupButton_->itemData(index, bytesRole).toLongLong();
  if (delegate_) delegate_->maxFileSizeDidChange(bytes);
}

// Empty text converts to 0 and so takes the no limit path; 25 is reported as 26214400 bytes. The
// product is computed in 64 bits because 9999 MB does not fit in 32. Resetting the menu does not
// emit activated, so the delegate hears this only once.
void GIFSettingsView::commitCustomFileSize() {
  const qint64 megabytes = customFileSizeField_->text().toLongLong();
  if (megabytes < 1) {
    if (delegate_) delegate_->maxFileSizeDidChange(std::nullopt);
    maxFileSizePopupButton_->setCurrentIndex(0);
    setCustomFieldShown(false);
    return;
  }
  if (delegate_) delegate_->maxFileSizeDidChange(megabytes * bytesPerMegabyte);
}

// The height is read from the last label's geometry, so it relies on placeViews having run, which
// the constructor sees to. By default the width is 250 + 180 = 430.
QSize GIFSettingsView::sizeHint() const {
  return {rightViewLeading_ + sliderWidth_, maxFileSizeLabel_->geometry().bottom() + 12};
}

void GIFSettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeViews();
}


void GIFSettingsView::placeViews() {
  // Centres a view vertically on a row's label: a label 16 high at y 12 has its centre at 19, so a
  // menu 24 high goes to y 7. A negative width means the view's own hint.
  const auto centredOn = [](QWidget* view, const QRect& on, int x, int width = -1) {
    const QSize size = view->sizeHint();
    const int w = width < 0 ? size.width() : width;
    view->setGeometry(x, on.center().y() - size.height() / 2, w, size.height());
  };
  gifFPSLabel_->setGeometry(QRect(QPoint(0, 12), gifFPSLabel_->sizeHint()));
  const QRect fps = gifFPSLabel_->geometry();
  centredOn(gifFPSValueLabel_, fps, fps.right() + 1 + 5, gifFPSValueLabel_->minimumWidth());
  centredOn(gifFPSSlider_, fps, rightViewLeading_, sliderWidth_);

  gifDownscaleLabel_->setGeometry(QRect(QPoint(0, fps.bottom() + 1 + 12), gifDownscaleLabel_->sizeHint()));
  centredOn(gifDownscalePopupButton_, gifDownscaleLabel_->geometry(), rightViewLeading_);

  const QRect downscale = gifDownscaleLabel_->geometry();
  maxFileSizeLabel_->setGeometry(QRect(QPoint(0, downscale.bottom() + 1 + 15), maxFileSizeLabel_->sizeHint()));
  const QRect size = maxFileSizeLabel_->geometry();
  centredOn(maxFileSizeHelpButton_, size, size.right() + 1 + 4);
  centredOn(maxFileSizePopupButton_, size, rightViewLeading_);
  const QSize mb = customFileSizeMBLabel_->sizeHint();
  centredOn(customFileSizeMBLabel_, size, width() - 12 - mb.width());
  // The field fills the gap between the menu and the "MB" label, so both must be placed first.
  // With the menu ending at 340 and "MB" starting at 468, it runs from 348 to 464 and is 116 wide;
  // the width is never set below 50.
  const int fieldLeft = maxFileSizePopupButton_->geometry().right() + 1 + 8;
  const int fieldRight = customFileSizeMBLabel_->geometry().left() - 4;
  centredOn(customFileSizeField_, size, fieldLeft, std::max(50, fieldRight - fieldLeft));
}

}  // namespace kelvo
