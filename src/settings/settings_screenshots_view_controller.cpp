/*
 * Shows the options for taking, saving and pinning screenshots and stores the changes the user
 * makes. setupViews adds the rows from top to bottom, with latestFormView carrying the last label
 * as the anchor for the next row; loadValues then fills the controls from the two settings
 * services. The JPEG quality is stored as a fraction from 0 to 1 but moved in whole slider steps,
 * so it is converted both ways. The slider and its two texts are hidden while PNG is the chosen
 * format.
 */
#include "settings/settings_screenshots_view_controller.h"

#include "core/service_keys.h"
#include "settings/settings_pane_helpers.h"
#include "settings/settings_shortcut_headline_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace kelvo {
namespace {

using settings_pane::helpLabel;
using settings_pane::popUp;
using settings_pane::plainLabel;

}  // namespace

SettingsScreenshotsViewController::SettingsScreenshotsViewController(Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      settings_(service_keys::settingsService, container),
      inputSettings_(service_keys::inputSettingsService, container) {}

SettingsScreenshotsViewController::~SettingsScreenshotsViewController() = default;

int SettingsScreenshotsViewController::percentage(double value) {
  // Converting NaN or an infinity to int is undefined, so such a value reads as 0 before any
  // rounding.
  if (!std::isfinite(value)) return 0;
  // Rounded up, but a value that is a whole per cent up to the double's
  // precision (0.55 * 100 = 55.000000000000007) stays that per cent.
  const double percent = value * 100.0;
  // A value of 0.501 gives 50.1, which is 0.1 away from 50 and so is rounded up to 51. With 0.55
  // the distance is far below 1e-9 and the result is 55.
  const double nearest = std::round(percent);
  if (std::abs(percent - nearest) < 1e-9) return int(nearest);
  return int(std::ceil(percent));
}

void SettingsScreenshotsViewController::setupViews() {
  auto* common = new SettingsShortcutHeadlineView(QStringLiteral("Common"));
  layoutView(common, [this, common] { return QRect(20, 5, std::max(0, width() - 40), common->sizeHint().height()); });
  latestFormView = common;

  afterSelectionPopupButton_ = popUp();
  afterSelectionPopupButton_->addItem(qtTrId("screenshot_settings_show_selected_area"),
                                      rawValue(AfterSelectionAction::showSelectedArea));
  afterSelectionPopupButton_->addItem(qtTrId("screenshot_settings_pin_selection"),
                                      rawValue(AfterSelectionAction::pinSelection));
  // QComboBox emits activated only when the user picks an item, so filling the three menus in
  // loadValues stores nothing.
  connect(afterSelectionPopupButton_, &QComboBox::activated, this, [this](int i) { afterSelectionActionSelected(i); });
  QWidget* afterSelectionLabel = helpLabel("screenshot_settings_after_selection");
  layoutRow(afterSelectionLabel, afterSelectionPopupButton_, latestFormView);
  latestFormView = afterSelectionLabel;

  imageFormatPopupButton_ = popUp();
  imageFormatPopupButton_->addItem(QStringLiteral("PNG"), int(ImageFormat::png));
  imageFormatPopupButton_->addItem(QStringLiteral("JPEG"), int(ImageFormat::jpeg));
  connect(imageFormatPopupButton_, &QComboBox::activated, this, [this](int i) { imageFormatSelected(i); });
  QLabel* imageFormatLabel = plainLabel("screenshot_settings_image_format");
  layoutRow(imageFormatLabel, imageFormatPopupButton_, latestFormView);
  latestFormView = imageFormatLabel;

  screenshotSizePopupButton_ = popUp();
  // The item titled with the "regular" text stands for ScreenshotSize::medium;
  // setSelectedScreenshotQuality finds items by this data, not by title or position.
  screenshotSizePopupButton_->addItem(qtTrId("screenshot_size_regular"), int(ScreenshotSize::medium));
  // Large pictures are only worth offering where a screen has more pixels
  // than points.
  if (retinaHelper && retinaHelper->hasRetinaScreen()) {
    // Whether this item exists is settled while the pane is built; setSelectedScreenshotQuality
    // has to cope with its absence.
    screenshotSizePopupButton_->addItem(qtTrId("screenshot_size_large"), int(ScreenshotSize::large));
  }
  connect(screenshotSizePopupButton_, &QComboBox::activated, this, [this](int i) { captureSettingsItemSelected(i); });
  QWidget* sizeLabel = helpLabel("screenshot_settings_screenshot_size");
  layoutRow(sizeLabel, screenshotSizePopupButton_, latestFormView);
  latestFormView = sizeLabel;

  screenshotSizeDescription_ = settings_pane::smallLabel(qtTrId("screenshot_settings_high_resolution_message"), 10);
  // The note lines up with the left edge of the pop-up and starts 5 pixels below it: a pop-up
  // whose bottom is 99 puts the note at 105.
  layoutView(screenshotSizeDescription_, [this] {
    const QRect popUp = screenshotSizePopupButton_->geometry();
    return QRect(QPoint(popUp.left(), popUp.bottom() + 1 + 5), screenshotSizeDescription_->sizeHint());
  });

  playScreenshotSoundCheckbox_ = makeCheckbox([this] {
    settings_->userDefaults().setBool(settings_keys::enableScreenshotSound, playScreenshotSoundCheckbox_->isChecked());
  });
  QLabel* soundLabel = plainLabel("screenshot_settings_screenshot_sound");
  // Anchored to the note instead of latestFormView, which is still the size label, so that the row
  // leaves room for the note as well.
  layoutRow(soundLabel, playScreenshotSoundCheckbox_, screenshotSizeDescription_);
  latestFormView = soundLabel;

  saveToFilesCheckbox_ = makeCheckbox([this] { settings_->setSaveToFilesOnCopy(saveToFilesCheckbox_->isChecked()); });
  QWidget* saveLabel = helpLabel("screenshot_settings_save_on_copy");
  layoutRow(saveLabel, saveToFilesCheckbox_, latestFormView);
  latestFormView = saveLabel;

  auto* pinned = new SettingsShortcutHeadlineView(QStringLiteral("Pinned windows"));
  // Measured from the checkbox of the row above, with a gap of 20 pixels: a bottom of 199 gives a
  // top of 220. The "Other settings" headline further down is placed the same way.
  layoutView(pinned, [this, pinned] {
    return QRect(20, saveToFilesCheckbox_->geometry().bottom() + 1 + 20, std::max(0, width() - 40),
                 pinned->sizeHint().height());
  });
  latestFormView = pinned;

  captureWindowShadowCheckbox_ = makeCheckbox([this] {
    settings_->userDefaults().setBool(settings_keys::captureWindowsShadows, captureWindowShadowCheckbox_->isChecked());
  });
  QWidget* shadowLabel = helpLabel("screenshot_settings_window_shadow");
  layoutRow(shadowLabel, captureWindowShadowCheckbox_, latestFormView);
  latestFormView = shadowLabel;

  pinnedWindowShadowCheckbox_ =
      makeCheckbox([this] { settings_->setAddShadowToPinnedWindow(pinnedWindowShadowCheckbox_->isChecked()); });
  QWidget* pinnedShadowLabel = helpLabel("screenshot_settings_pinned_window_shadow");
  layoutRow(pinnedShadowLabel, pinnedWindowShadowCheckbox_, latestFormView);
  latestFormView = pinnedShadowLabel;

  pinnedRoundedCornersCheckbox_ =
      makeCheckbox([this] { settings_->setPinnedWindowCornerRadius(pinnedRoundedCornersCheckbox_->isChecked()); });
  QWidget* cornerLabel = helpLabel("screenshot_settings_pinned_corner");
  layoutRow(cornerLabel, pinnedRoundedCornersCheckbox_, latestFormView);
  latestFormView = cornerLabel;

  auto* other = new SettingsShortcutHeadlineView(QStringLiteral("Other settings"));
  layoutView(other, [this, other] {
    return QRect(20, pinnedRoundedCornersCheckbox_->geometry().bottom() + 1 + 20, std::max(0, width() - 40),
                 other->sizeHint().height());
  });
  latestFormView = other;

  solidColorObfuscateCheckbox_ =
      makeCheckbox([this] { settings_->setSolidColorForObfuscateTool(solidColorObfuscateCheckbox_->isChecked()); });
  QWidget* solidLabel = helpLabel("screenshot_settings_color_obfuscate");
  layoutRow(solidLabel, solidColorObfuscateCheckbox_, latestFormView);
  latestFormView = solidLabel;

  experimentalDisplayCheckbox_ =
      makeCheckbox([this] { settings_->setExperimentalDisplaySupport(experimentalDisplayCheckbox_->isChecked()); });
  QWidget* displayLabel = helpLabel("screenshot_settings_experimental_display");
  layoutRow(displayLabel, experimentalDisplayCheckbox_, latestFormView);
  latestFormView = displayLabel;

  jpegSlider_ = new QSlider(Qt::Horizontal);
  jpegSlider_->setRange(0, sliderSteps);
  // Set before valueChanged is connected, so this starting position, which goes with the 50% text
  // below, is never stored.
  jpegSlider_->setValue(sliderSteps / 2);
  // Unlike the pop-ups' activated, valueChanged is also emitted when code moves the slider. The
  // cast keeps the fraction: two integers would divide to 0 for positions below the top one.
  connect(jpegSlider_, &QSlider::valueChanged, this, [this](int position) {
    // Only the user's moves; loadValues sets the slider with signals blocked.
    sliderValueChanged(double(position) / sliderSteps);
  });
  jpegQualityLabel_ = settings_pane::smallLabel(qtTrId("screenshot_settings_jpeg_quality"), 10);
  jpegQualityPercentageLabel_ = settings_pane::smallLabel(QStringLiteral("50%"), 10);
  jpegQualityPercentageLabel_->setObjectName(QStringLiteral("jpegQualityPercentageLabel"));
  // Fills the space from 10 pixels after the format pop-up to 10 pixels before the pane's edge.
  // With the pop-up's right at 299 and a pane 500 wide, the slider starts at 310 and is 180 wide.
  // It sits 5 pixels below the pop-up's centre, as its caption goes above it.
  layoutView(jpegSlider_, [this] {
    const QRect popUp = imageFormatPopupButton_->geometry();
    const int left = popUp.right() + 1 + 10;
    const int height = jpegSlider_->sizeHint().height();
    return QRect(left, popUp.center().y() + 5 - height / 2, std::max(0, width() - 10 - left), height);
  });
  // Centred 10 pixels left of the slider's middle, since the percentage follows on its right. With
  // the slider's top at 100 and a text 12 high, the caption starts at 87 and leaves one pixel
  // free.
  layoutView(jpegQualityLabel_, [this] {
    const QSize size = jpegQualityLabel_->sizeHint();
    const QRect slider = jpegSlider_->geometry();
    return QRect(QPoint(slider.center().x() - 10 - size.width() / 2, slider.top() - 1 - size.height()), size);
  });
  // At least the width of "100%" is reserved, so the text is not cut off when it grows from "9%"
  // to "100%" without a new layout.
  layoutView(jpegQualityPercentageLabel_, [this] {
    const QRect label = jpegQualityLabel_->geometry();
    const QSize size = jpegQualityPercentageLabel_->sizeHint().expandedTo(
        jpegQualityPercentageLabel_->fontMetrics().size(0, QStringLiteral("100%")));
    return QRect(QPoint(label.right() + 1 + 3, label.center().y() - size.height() / 2), size);
  });
}

// Fills the controls made by setupViews. If either service is absent, they all keep the state they
// were built with.
void SettingsScreenshotsViewController::loadValues() {
  if (!settings_ || !inputSettings_) return;
  const std::optional<qint64> afterSelection = settings_->userDefaults().integerForKey(settings_keys::afterSelectionAction);
  // A stored number other than 0 selects pinning, so 1 and 2 both do; 0 or a missing key selects
  // the first action.
  const AfterSelectionAction action = afterSelection.value_or(0) != 0 ? AfterSelectionAction::pinSelection
                                                                       : AfterSelectionAction::showSelectedArea;
  afterSelectionPopupButton_->setCurrentIndex(afterSelectionPopupButton_->findData(rawValue(action)));

  setSelectedScreenshotQuality(inputSettings_->screenshotQuality());

  // The sound and the window shadow settings may have no stored value; they are then shown as off.
  playScreenshotSoundCheckbox_->setChecked(settings_->enableScreenshotSound().value_or(false));
  saveToFilesCheckbox_->setChecked(settings_->saveToFilesOnCopy());
  captureWindowShadowCheckbox_->setChecked(settings_->captureWindowsShadows().value_or(false));
  pinnedWindowShadowCheckbox_->setChecked(settings_->addShadowToPinnedWindow());
  pinnedRoundedCornersCheckbox_->setChecked(settings_->pinnedWindowCornerRadius());
  solidColorObfuscateCheckbox_->setChecked(settings_->solidColorForObfuscateTool());
  experimentalDisplayCheckbox_->setChecked(settings_->experimentalDisplaySupport());

  const std::optional<std::optional<ImageFormat>> format = storedImageFormat();
  // Separates the three answers of storedImageFormat: nothing stored shows PNG, a known name shows
  // its format, and an unknown text such as "TIFF" leaves this empty.
  const std::optional<ImageFormat> shown = format ? format->value_or(ImageFormat::png) : std::optional<ImageFormat>();
  if (shown) {
    imageFormatPopupButton_->setCurrentIndex(imageFormatPopupButton_->findData(int(*shown)));
    setJpegControlsHidden(*shown != ImageFormat::jpeg);
  } else {
    // An index of -1 leaves the menu without a choice, so an unknown format is not passed off as
    // PNG. The JPEG controls keep their present state.
    imageFormatPopupButton_->setCurrentIndex(-1);
  }

  const double quality = inputSettings_->jpegQuality();
  {
    // Without the blocker, moving the slider would run sliderValueChanged and store the position,
    // rounded to a whole step, over the exact fraction.
    const QSignalBlocker blocker(jpegSlider_);
    // NaN and infinities are replaced by 0 first, because std::clamp gives no usable result for
    // NaN. After that 1.4 becomes 1 and lands on the last step, and 0.5 on the middle.
    jpegSlider_->setValue(int(std::lround(std::clamp(std::isfinite(quality) ? quality : 0.0, 0.0, 1.0) * sliderSteps)));
  }
  // Set here by hand because the blocked signal does not update it. It is worked out from the
  // stored fraction, not from the rounded slider position.
  jpegQualityPercentageLabel_->setText(QStringLiteral("%1%").arg(percentage(quality)));
}

// The outer optional is empty for a text that is not recognised, the inner one when nothing is
// stored. Only the four spellings below count, so "Jpeg" is unknown. inputSettings_ is used
// without a test, so callers check it first.
std::optional<std::optional<ImageFormat>> SettingsScreenshotsViewController::storedImageFormat() const {
  const std::optional<QString> text = inputSettings_->userDefaults().stringForKey(QStringLiteral("imageFormat"));
  // The type is spelled out because a plain std::nullopt would empty the outer optional and so
  // report an unknown text.
  if (!text) return std::optional<ImageFormat>();
  if (*text == QStringLiteral("PNG") || *text == QStringLiteral("png")) return std::optional(ImageFormat::png);
  if (*text == QStringLiteral("JPEG") || *text == QStringLiteral("jpeg")) return std::optional(ImageFormat::jpeg);
  return std::nullopt;
}

void SettingsScreenshotsViewController::setJpegControlsHidden(bool hidden) {
  jpegSlider_->setHidden(hidden);
  jpegQualityLabel_->setHidden(hidden);
  jpegQualityPercentageLabel_->setHidden(hidden);
}

void SettingsScreenshotsViewController::setSelectedScreenshotQuality(ScreenshotSize size) {
  selectedScreenshotQuality_ = size;
  // If the size is not among the items, as with large stored and no Retina screen found while
  // building, findData gives -1 and the menu shows no choice. The field still holds the stored
  // size.
  screenshotSizePopupButton_->setCurrentIndex(screenshotSizePopupButton_->findData(int(size)));
}

void SettingsScreenshotsViewController::afterSelectionActionSelected(int index) {
  // An index below 0 has no data, and toInt would turn that into 0 and store it as the first
  // action.
  if (index < 0 || !settings_) return;
  settings_->userDefaults().setInteger(settings_keys::afterSelectionAction,
                                       afterSelectionPopupButton_->itemData(index).toInt());
}

void SettingsScreenshotsViewController::imageFormatSelected(int index) {
  if (index < 0 || !inputSettings_) return;
  const auto choice = ImageFormat(imageFormatPopupButton_->itemData(index).toInt());
  // With an unknown text stored this is empty, so the test below fails and either choice is
  // written, replacing that text. With "jpeg" stored, picking PNG writes it and hides the slider,
  // while picking JPEG again changes nothing.
  const std::optional<std::optional<ImageFormat>> stored = storedImageFormat();
  // Nothing stored reads as PNG: choosing PNG then writes nothing.
  if (stored && stored->value_or(ImageFormat::png) == choice) return;
  inputSettings_->setImageFormat(choice);
  setJpegControlsHidden(choice != ImageFormat::jpeg);
}

void SettingsScreenshotsViewController::captureSettingsItemSelected(int index) {
  if (index < 0 || !inputSettings_) return;
  inputSettings_->setScreenshotQuality(ScreenshotSize(screenshotSizePopupButton_->itemData(index).toInt()));
}

// The text follows the slider even when the value cannot be stored: at the middle it shows 50% and
// 0.5 is written.
void SettingsScreenshotsViewController::sliderValueChanged(double value) {
  jpegQualityPercentageLabel_->setText(QStringLiteral("%1%").arg(percentage(value)));
  // Written as a negated range so that NaN is refused too: each comparison with it is false,
  // whereas testing for below 0 or above 1 would let it through.
  if (!(value >= 0.0 && value <= 1.0) || !inputSettings_) return;
  inputSettings_->userDefaults().setDouble(QStringLiteral("jpegQuality"), value);
}

}  // namespace kelvo
