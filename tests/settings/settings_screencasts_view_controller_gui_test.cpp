// The Screencasts tab: what it shows with nothing stored, the keys its
// controls write, the countdown the menu does not offer, the quality shown
// for GIF recordings on screens of scale 1, and the GIF settings it stores.
#include "recording/actions/screencast_actions_scene_assembler.h"
#include "recording/actions/screencast_actions_view_controller.h"
#include "settings/gif_settings_view.h"
#include "settings/settings_screencasts_view_controller.h"
#include "settings_pane_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace kelvo {
namespace {

using ::testing::Return;

// The pane is built on first use, after a test has stored its values. Resetting pane_ makes the
// next pane() call load a new one, which one test needs to compare several stored states.
class SettingsScreencastsTest : public test::SettingsPaneFixture {
 protected:
  SettingsScreencastsViewController& pane() {
    if (!pane_) {
      pane_ = std::make_unique<SettingsScreencastsViewController>(container);
      pane_->resize(500, 430);
      pane_->viewDidLoad();
      pane_->show();
    }
    return *pane_;
  }
  static void choose(QComboBox* popUp, int index) {
    // Setting the index does not emit activated, which Qt keeps for choices by the user, so the
    // signal follows by hand.
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }

  std::unique_ptr<SettingsScreencastsViewController> pane_;
};

TEST_F(SettingsScreencastsTest, NothingStoredShowsTheDefaultsAndWritesNothing) {
  // Taken before the pane exists and compared again at the end, so a default written under any key
  // while loading would show up.
  const QStringList before = defaults->keys();
  EXPECT_EQ(pane().videoQualityPopupButton()->currentText(), QStringLiteral("High"));
  EXPECT_FALSE(pane().highlightMouseClicksCheckbox()->isChecked());
  EXPECT_EQ(pane().screencastTimerPopupButton()->currentText(), QStringLiteral("No countdown"));
  EXPECT_TRUE(pane().stopScreencastOnMenuBarItemCheckbox()->isChecked());
  EXPECT_EQ(pane().urlLinkTypePopupButton()->currentText(), QStringLiteral("Share page"));
  GIFSettingsView* gif = pane().gifSettingsView();
  EXPECT_EQ(gif->gifFPSSlider()->value(), 16);
  EXPECT_EQ(gif->gifFPSValueLabel()->text(), QStringLiteral("16"));
  EXPECT_EQ(gif->gifDownscalePopupButton()->currentText(), QStringLiteral("Don't apply"));
  EXPECT_EQ(gif->maxFileSizePopupButton()->currentText(), QStringLiteral("No limit"));
  // The pane is on screen by now, so a false here comes from the field or its containers being
  // hidden, not from a window that was never shown.
  EXPECT_FALSE(gif->customFileSizeField()->isVisible());
  EXPECT_EQ(defaults->keys(), before);
}

TEST_F(SettingsScreencastsTest, ControlsWriteTheirKeys) {
  pane().highlightMouseClicksCheckbox()->click();
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("highlightMouseClicks")), std::optional<bool>(true));
  pane().stopScreencastOnMenuBarItemCheckbox()->click();
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("stopScreencastOnMenuBarItem")), std::optional<bool>(false));

  struct Choice {
    QComboBox* (SettingsScreencastsViewController::*popUp)() const;
    int index;
    QString key;
    QVariant stored;  // invalid: the key is removed
  };
  // The rows run in order over one pane. The last one matters most: "No countdown" must remove the
  // 20 that the row before it stored, not write a 0. The quality is stored as text, the other two
  // as numbers.
  const Choice choices[] = {
      {&SettingsScreencastsViewController::videoQualityPopupButton, 0, "videoQuality", QStringLiteral("low")},
      {&SettingsScreencastsViewController::videoQualityPopupButton, 1, "videoQuality", QStringLiteral("medium")},
      {&SettingsScreencastsViewController::videoQualityPopupButton, 2, "videoQuality", QStringLiteral("high")},
      {&SettingsScreencastsViewController::urlLinkTypePopupButton, 1, "urlLinkType", qint64(1)},
      {&SettingsScreencastsViewController::urlLinkTypePopupButton, 0, "urlLinkType", qint64(0)},
      {&SettingsScreencastsViewController::screencastTimerPopupButton, 2, "timerBeforeScreencastSeconds", qint64(5)},
      {&SettingsScreencastsViewController::screencastTimerPopupButton, 4, "timerBeforeScreencastSeconds", qint64(20)},
      {&SettingsScreencastsViewController::screencastTimerPopupButton, 0, "timerBeforeScreencastSeconds", QVariant()},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE((c.key + QLatin1Char(' ') + QString::number(c.index)).toStdString());
    choose((pane().*c.popUp)(), c.index);
    // The kind of variant picks the check: an invalid one wants the key gone, a string is read as
    // text, and the rest as integers.
    if (!c.stored.isValid()) {
      EXPECT_FALSE(defaults->contains(c.key));
    } else if (c.stored.typeId() == QMetaType::QString) {
      EXPECT_EQ(defaults->stringForKey(c.key), std::optional<QString>(c.stored.toString()));
    } else {
      EXPECT_EQ(defaults->integerForKey(c.key), std::optional<qint64>(c.stored.toLongLong()));
    }
  }
  // The last link-type row stored 0, which has to read back as html.
  EXPECT_EQ(pane().selectedURLLinkType(), URLLinkType::html);
}

TEST_F(SettingsScreencastsTest, ACountdownTheMenuDoesNotOfferIsShownAsItsOwnItem) {
  // The menu has no item for 7 seconds, so the pane has to add one. Loading must leave the 7 in
  // the defaults instead of replacing it with an offered value.
  defaults->setInteger(QStringLiteral("timerBeforeScreencastSeconds"), 7);
  EXPECT_EQ(pane().screencastTimerPopupButton()->currentText(), QStringLiteral("7 seconds"));
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("timerBeforeScreencastSeconds")), std::optional<qint64>(7));
  // Index 1 must still mean 3 seconds with the extra item in the menu, so that item may not shift
  // the offered ones before it.
  choose(pane().screencastTimerPopupButton(), 1);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("timerBeforeScreencastSeconds")), std::optional<qint64>(3));
}

TEST_F(SettingsScreencastsTest, UnknownLinkTypeShowsHtml) {
  // 2 names no link type the pane knows, so the menu falls back to its first item.
  defaults->setInteger(QStringLiteral("urlLinkType"), 2);
  EXPECT_EQ(pane().urlLinkTypePopupButton()->currentIndex(), 0);
  EXPECT_EQ(pane().selectedURLLinkType(), URLLinkType::html);
}

TEST_F(SettingsScreencastsTest, HighQualityShowsAsMediumForGifOnAScreenOfScaleOne) {
  struct Case {
    double scale;
    QString format;
    QString shown;
  };
  // Only the first row differs: GIF at scale 1. Changing either the format or the scale alone
  // brings "High" back, so both conditions are needed.
  const Case cases[] = {{1.0, "gif", "Medium"}, {1.0, "mp4", "High"}, {1.0, "webm", "High"}, {2.0, "gif", "High"}};
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::number(c.scale) + c.format).toStdString());
    // The old pane has to go first, as the new screen and format are to be seen by a pane that
    // loads after they are set.
    pane_.reset();
    Screen screen;
    screen.backingScaleFactor = c.scale;
    // A later ON_CALL takes precedence over an earlier one, so each row gets its own scale.
    ON_CALL(*screenHelper, mainScreen()).WillByDefault(Return(std::optional<Screen>(screen)));
    defaults->setString(QStringLiteral("videoQuality"), QStringLiteral("high"));
    defaults->setString(QStringLiteral("videoFormat"), c.format);
    EXPECT_EQ(pane().videoQualityPopupButton()->currentText(), c.shown);
    // The lower quality is for display only. The stored "high" must stay, so that it applies again
    // with another format or screen.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("videoQuality")), std::optional<QString>(QStringLiteral("high")));
  }
}

TEST_F(SettingsScreencastsTest, GifSettingsAreStoredWithinTheirRanges) {
  pane().fpsDidChange(1);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifFPS")), std::optional<qint64>(1));
  // Both values are out of range and are ignored, not clamped: 31 does not become a nearby limit,
  // and the stored 1 stays.
  for (int fps : {0, 31}) pane().fpsDidChange(fps);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifFPS")), std::optional<qint64>(1));
  pane().downscaleDidChange(4);
  // A factor of 0 is refused in the same way, leaving the 4.
  pane().downscaleDidChange(0);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifDownscale")), std::optional<qint64>(4));
  pane().maxFileSizeDidChange(7340032);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifMaxFileSizeBytes")), std::optional<qint64>(7340032));
  // The smallest limit is one mebibyte, 1048576 bytes, and this is one byte less, so the 7 MiB (7
  // * 1048576 = 7340032) stored above stay.
  pane().maxFileSizeDidChange(1048575);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifMaxFileSizeBytes")), std::optional<qint64>(7340032));
  // No value means no limit, which is stored by removing the key.
  pane().maxFileSizeDidChange(std::nullopt);
  EXPECT_FALSE(defaults->contains(QStringLiteral("gifMaxFileSizeBytes")));

  // Through the view, as the user does it.
  pane().gifSettingsView()->gifFPSSlider()->setValue(24);
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifFPS")), std::optional<qint64>(24));
  QComboBox* sizes = pane().gifSettingsView()->maxFileSizePopupButton();
  choose(sizes, 3);
  // The fourth item stands for 25 MB, counted in binary units: 25 * 1048576 = 26214400.
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("gifMaxFileSizeBytes")), std::optional<qint64>(26214400));
}

TEST_F(SettingsScreencastsTest, StoredGifSettingsAreShown) {
  defaults->setInteger(QStringLiteral("gifFPS"), 24);
  defaults->setInteger(QStringLiteral("gifDownscale"), 2);
  // 7340032 / 1048576 = 7. No item of the menu has that size, so it shows "Custom..." with 7 in
  // the field and the unit label visible.
  defaults->setInteger(QStringLiteral("gifMaxFileSizeBytes"), 7340032);
  GIFSettingsView* gif = pane().gifSettingsView();
  EXPECT_EQ(gif->gifFPSSlider()->value(), 24);
  EXPECT_EQ(gif->gifFPSValueLabel()->text(), QStringLiteral("24"));
  EXPECT_EQ(gif->gifDownscalePopupButton()->currentText(), QStringLiteral("2x"));
  EXPECT_EQ(gif->maxFileSizePopupButton()->currentText(), QStringLiteral("Custom..."));
  EXPECT_EQ(gif->customFileSizeField()->text(), QStringLiteral("7"));
  EXPECT_TRUE(gif->customFileSizeMBLabel()->isVisible());
}

TEST_F(SettingsScreencastsTest, TheActionsButtonOpensOneActionsWindowAndANewOneOnceItIsClosed) {
  // The assembler works on the same defaults as the pane, which is how a second window can show
  // what the first one stored.
  container.registerFactory<ScreencastActionsWindowService>(service_keys::screencastActionsWindowService, [this] {
    return std::make_shared<ScreencastActionsSceneAssembler>(*defaults);
  });
  EXPECT_EQ(pane().afterSelectionActionsButton()->text(), QStringLiteral("Actions…"));
  EXPECT_EQ(pane().screencastActionsWindowController(), nullptr);

  pane().afterSelectionActionsButton()->click();
  QPointer<QWidget> first = pane().screencastActionsWindowController();
  ASSERT_NE(first, nullptr);
  // Waits until the window system has shown the window, as a mouse click is sent to one of its
  // checkboxes further down.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(first));
  pane().afterSelectionActionsButton()->click();
  EXPECT_EQ(pane().screencastActionsWindowController(), first);
  EXPECT_TRUE(first->isVisible());

  // A tick in it is stored at once.
  auto* window = qobject_cast<ScreencastActionsWindowController*>(first.data());
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->contentViewController()->rows().at(0)->checkboxButton(), Qt::LeftButton);
  // Checks only that something was stored; what it says is tested through the second window.
  EXPECT_TRUE(defaults->dataForKey(QStringLiteral("afterScreencastActions")).has_value());

  first->close();
  // The window must be gone before the next click, or the new window could not be told from the
  // old one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  EXPECT_EQ(pane().screencastActionsWindowController(), nullptr);
  pane().afterSelectionActionsButton()->click();
  ASSERT_NE(pane().screencastActionsWindowController(), nullptr);
  // The new window shows what the first one stored.
  auto* second = qobject_cast<ScreencastActionsWindowController*>(pane().screencastActionsWindowController());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->contentViewController()->rows().at(0)->checkboxButton()->isChecked());
  // Row 2 was not clicked, so a tick on it would mean that the stored data is not read row by row.
  EXPECT_FALSE(second->contentViewController()->rows().at(2)->checkboxButton()->isChecked());
}

}  // namespace
}  // namespace kelvo
