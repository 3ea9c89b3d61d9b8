// The Screenshots tab: the keys its controls write, the image format with
// its JPEG controls, the size offered by the screens, the JPEG percentage.
#include "settings/settings_screenshots_view_controller.h"
#include "settings_pane_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <limits>

namespace kelvo {
namespace {

using ::testing::Return;

// The pane is built on the first call of pane(), so a case can write defaults or set the screen
// mock before the pane loads them. pane_.reset() drops it, and the next pane() loads a new one
// from whatever is stored by then.
class SettingsScreenshotsTest : public test::SettingsPaneFixture {
 protected:
  SettingsScreenshotsViewController& pane() {
    if (!pane_) {
      pane_ = std::make_unique<SettingsScreenshotsViewController>(container);
      pane_->resize(500, 560);
      pane_->viewDidLoad();
      pane_->show();
    }
    return *pane_;
  }

  // What choosing an entry of a pop-up does.
  static void choose(QComboBox* popUp, int index) {
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice by the user,
    // so it is emitted by hand. That also makes it fire when the index was already current.
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }

  // isVisible() is true only if the ancestors are shown too, which is why pane() calls show() and
  // this goes through pane() first.
  bool jpegControlsVisible() {
    return pane().jpegSlider()->isVisible() && pane().jpegQualityLabel()->isVisible() &&
           pane().jpegQualityPercentageLabel()->isVisible();
  }

  std::unique_ptr<SettingsScreenshotsViewController> pane_;
};

TEST_F(SettingsScreenshotsTest, EachCheckboxWritesItsKey) {
  struct Case {
    QCheckBox* (SettingsScreenshotsViewController::*checkbox)() const;
    QString key;
    // The state the box shows while its key is not stored.
    bool shownWhenAbsent;
  };
  const Case cases[] = {
      {&SettingsScreenshotsViewController::playScreenshotSoundCheckbox, QStringLiteral("enableScreenshotSound"), false},
      {&SettingsScreenshotsViewController::saveToFilesCheckbox, QStringLiteral("saveToFilesOnCopy"), true},
      {&SettingsScreenshotsViewController::captureWindowShadowCheckbox, QStringLiteral("captureWindowsShadows"), false},
      {&SettingsScreenshotsViewController::pinnedWindowShadowCheckbox, QStringLiteral("addShadowToPinnedWindow"), true},
      {&SettingsScreenshotsViewController::pinnedRoundedCornersCheckbox, QStringLiteral("pinnedWindowCornerRadius"), true},
      {&SettingsScreenshotsViewController::solidColorObfuscateCheckbox, QStringLiteral("solidColorForObfuscateTool"), false},
      {&SettingsScreenshotsViewController::experimentalDisplayCheckbox, QStringLiteral("experimentalDisplaySupport"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    QCheckBox* box = (pane().*c.checkbox)();
    EXPECT_EQ(box->isChecked(), c.shownWhenAbsent);
    // Loading the pane shows a default without writing it, so an absent key stays absent until the
    // first click.
    EXPECT_FALSE(defaults->contains(c.key));
    // The first click stores the opposite of the shown state and the second stores that state
    // explicitly. For saveToFilesOnCopy the key goes from absent to false and then to true; it is
    // not removed when it returns to the default.
    box->click();
    EXPECT_EQ(defaults->boolForKey(c.key), std::optional<bool>(!c.shownWhenAbsent));
    box->click();
    EXPECT_EQ(defaults->boolForKey(c.key), std::optional<bool>(c.shownWhenAbsent));
  }
}

TEST_F(SettingsScreenshotsTest, AfterSelectionWritesItsIntegerAndAnyNonZeroShowsPin) {
  // Stored before the first pane() call, because the pane reads it while loading. The value 2 is
  // no index of its own here, yet entry 1 is shown.
  defaults->setInteger(QStringLiteral("afterSelectionAction"), 2);
  EXPECT_EQ(pane().afterSelectionPopupButton()->currentIndex(), 1);
  choose(pane().afterSelectionPopupButton(), 0);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("afterSelectionAction")), std::optional<qint64>(0));
  choose(pane().afterSelectionPopupButton(), 1);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("afterSelectionAction")), std::optional<qint64>(1));
}

TEST_F(SettingsScreenshotsTest, LargeSizeIsOfferedOnlyWithAScreenOfScaleTwo) {
  struct Case {
    bool retina;
    int items;
    int shownForStoredLarge;
  };
  // Without a scale-two screen there is one entry, and a stored "large" matches none, so the index
  // is -1. With one there are two entries and "large" is index 1.
  for (const Case& c : {Case{false, 1, -1}, Case{true, 2, 1}}) {
    SCOPED_TRACE(c.retina);
    pane_.reset();
    ON_CALL(*screenHelper, hasRetinaScreen()).WillByDefault(Return(c.retina));
    // Written again on each pass, since the pass before left "medium" in the store.
    defaults->setString(QStringLiteral("screenshotQuality"), QStringLiteral("large"));
    EXPECT_EQ(pane().screenshotSizePopupButton()->count(), c.items);
    EXPECT_EQ(pane().screenshotSizePopupButton()->currentIndex(), c.shownForStoredLarge);
    choose(pane().screenshotSizePopupButton(), 0);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("screenshotQuality")), std::optional<QString>(QStringLiteral("medium")));
    EXPECT_EQ(pane().selectedScreenshotQuality(), ScreenshotSize::large) << "choosing does not change what was loaded";
  }
  // This is still the pane of the last pass, the one with two entries. The case with the retina
  // screen must therefore stay last in the list.
  choose(pane().screenshotSizePopupButton(), 1);
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("screenshotQuality")), std::optional<QString>(QStringLiteral("large")));
}

TEST_F(SettingsScreenshotsTest, ImageFormatWritesOnlyChangesAndShowsTheJpegControlsForJpeg) {
  QComboBox* format = pane().imageFormatPopupButton();
  EXPECT_EQ(format->currentText(), QStringLiteral("PNG"));
  EXPECT_FALSE(jpegControlsVisible());
  // Entry 0 is already current, so only the emitted activated() reaches the pane here.
  choose(format, 0);
  EXPECT_FALSE(defaults->contains(QStringLiteral("imageFormat"))) << "PNG over nothing stored writes nothing";
  choose(format, 1);
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("imageFormat")), std::optional<QString>(QStringLiteral("JPEG")));
  EXPECT_TRUE(jpegControlsVisible());
  // PNG is written this time because JPEG is stored, so the choice is a change.
  choose(format, 0);
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("imageFormat")), std::optional<QString>(QStringLiteral("PNG")));
  EXPECT_FALSE(jpegControlsVisible());
}

TEST_F(SettingsScreenshotsTest, StoredImageFormatTexts) {
  struct Case {
    QString stored;
    int shown;
    bool jpegControls;
  };
  // Both spellings of JPEG select entry 1. A text that matches no format selects nothing, but the
  // JPEG controls still show: of these texts only "png" hides them.
  for (const Case& c : {Case{QStringLiteral("jpeg"), 1, true}, Case{QStringLiteral("JPEG"), 1, true},
                        Case{QStringLiteral("png"), 0, false}, Case{QStringLiteral("tiff"), -1, true}}) {
    SCOPED_TRACE(c.stored.toStdString());
    pane_.reset();
    defaults->setString(QStringLiteral("imageFormat"), c.stored);
    EXPECT_EQ(pane().imageFormatPopupButton()->currentIndex(), c.shown);
    EXPECT_EQ(jpegControlsVisible(), c.jpegControls);
  }
  // The pane left from the "tiff" case is used, so that case has to come last.
  choose(pane().imageFormatPopupButton(), 0);  // over an unreadable text: written
  EXPECT_EQ(defaults->stringForKey(QStringLiteral("imageFormat")), std::optional<QString>(QStringLiteral("PNG")));
}

TEST_F(SettingsScreenshotsTest, JpegPercentageRoundsUp) {
  struct Case {
    double value;
    int percent;
  };
  // A fraction of a percent goes up: 0.501 is 50.1 and gives 51. But 0.55 * 100 comes out slightly
  // above 55 in binary floating point, and a plain ceiling would give 56, so the case pins 55. NaN
  // and infinity have no integer value to convert to and give 0.
  for (const Case& c : {Case{0.5, 50}, Case{0.501, 51}, Case{0.554, 56}, Case{0.55, 55}, Case{0.0, 0}, Case{1.0, 100},
                        Case{std::numeric_limits<double>::quiet_NaN(), 0},
                        Case{std::numeric_limits<double>::infinity(), 0}}) {
    EXPECT_EQ(SettingsScreenshotsViewController::percentage(c.value), c.percent) << c.value;
  }
}

TEST_F(SettingsScreenshotsTest, SliderShowsAndStoresInRangeValuesOnly) {
  defaults->setDouble(QStringLiteral("jpegQuality"), 0.8);
  EXPECT_EQ(pane().jpegQualityPercentageLabel()->text(), QStringLiteral("80%"));
  // The slider counts in thousandths, so 0.8 stands at 800.
  EXPECT_EQ(pane().jpegSlider()->value(), 800);
  // 554 is stored as 0.554, while the label rounds 55.4 up to 56%.
  pane().jpegSlider()->setValue(554);  // as a drag does
  EXPECT_EQ(pane().jpegQualityPercentageLabel()->text(), QStringLiteral("56%"));
  EXPECT_EQ(defaults->doubleForKey(QStringLiteral("jpegQuality")), std::optional<double>(0.554));
  // Called directly with a value above 1. The label follows it to 150%, but nothing is stored, so
  // the 0.554 of the drag remains.
  pane().sliderValueChanged(1.5);
  EXPECT_EQ(pane().jpegQualityPercentageLabel()->text(), QStringLiteral("150%"));
  EXPECT_EQ(defaults->doubleForKey(QStringLiteral("jpegQuality")), std::optional<double>(0.554));
}

}  // namespace
}  // namespace kelvo
