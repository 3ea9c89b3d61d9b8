// The size control on the test desktop: its parts and place, the presets
// menu it pops up and the preset it reports, enabling, fading, the symbol
// colour by appearance and its window's resize animation.
#include "capture/desktop_input.h"
#include "capture/size_control_window_controller.h"

#include "capture/selection_presets_manager.h"
#include "controls/image_button.h"
#include "core/service_keys.h"

#include <QAction>
#include <QMenu>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace kelvo {
namespace {

// Keeps the reported presets in order, so a test sees a second report as well as a wrong one.
class PresetRecorder final : public SizeControlDelegate {
 public:
  void sizeControlDidSelectPreset(SelectionPresetType preset) override { presets.push_back(preset); }
  std::vector<SelectionPresetType> presets;
};

class SizeControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hands out the fixture's own manager and not a new one, so a preset set on presets_ is the
    // one the control's menu starts from.
    container_.registerFactory<SelectionPresetService>(service_keys::selectionPresetsService,
                                                       [this] { return presets_; });
  }

  // Shows the control at a global frame and waits for its window.
  std::unique_ptr<SizeControlWindowController> showControl(const QRectF& frame) {
    auto control = std::make_unique<SizeControlWindowController>(container_);
    control->setFrame(frame);
    control->showWindow();
    // EXPECT and not ASSERT, because ASSERT leaves the function without a value and this one has
    // to return the control. A window that never appears is noted as a failure and the test goes
    // on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(control->window()));
    return control;
  }

  // Gives a part's place from the top left of its window, however deeply it is nested, so parts
  // with different parents can be compared.
  static QRect inWindow(QWidget* part) { return QRect(part->mapTo(part->window(), QPoint(0, 0)), part->size()); }

  std::shared_ptr<SelectionPresetsManager> presets_ = std::make_shared<SelectionPresetsManager>();
  Container container_;
};

TEST_F(SizeControlTest, StandsAtItsFrameWithTheButtonCentredOverTheBackdrop) {
  test::PointerLock lock;
  // The size control of a capture frame (100, 100, 400, 300): (467, 367).
  const auto control = showControl(QRectF(467, 367, 28, 28));
  // The control's frame counts y from the bottom of a screen 1080 high and Qt from the top: 1080 -
  // 367 - 28 = 685.
  EXPECT_EQ(control->window()->geometry(), QRect(467, 1080 - 367 - 28, 28, 28));
  SizeControlViewController* content = control->contentViewController();
  // Waits for the layout to give the button its width, as the places below are only right after
  // that.
  ASSERT_TRUE(test::waitUntil([&] { return content->sizeControlButton()->width() == 24; }));
  // The backdrop is as wide as the window but 24 high, so (28 - 24) / 2 = 2 is left above and
  // below. The button is 24 both ways and has 2 on each side.
  EXPECT_EQ(inWindow(content->effectView()), QRect(0, 2, 28, 24));
  EXPECT_EQ(inWindow(content->sizeControlButton()), QRect(2, 2, 24, 24));
  EXPECT_EQ(content->sizeControlButton()->alphaValue(), 1.0);
}

TEST_F(SizeControlTest, TheButtonPopsUpThePresetsAndTheChosenOneReachesTheDelegate) {
  if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
  test::PointerLock lock;
  presets_->setCurrentPresetType(SelectionPresetType::p_1_1);
  const auto control = showControl(QRectF(2400, 600, 28, 28));
  SizeControlViewController* content = control->contentViewController();
  auto delegate = std::make_shared<PresetRecorder>();
  content->setDelegate(delegate);
  ImageButton* button = content->sizeControlButton();
  ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));

  ASSERT_TRUE(test::click(button->mapToGlobal(button->rect().center())));
  ASSERT_TRUE(test::waitUntil([&] { return content->presetsMenu() && content->presetsMenu()->isVisible(); }));
  QMenu* menu = content->presetsMenu();
  // Stops the test on any other count, since the item at index 4 is read below.
  ASSERT_EQ(menu->actions().size(), 5);
  QList<SelectionPresetType> checked;
  // Collects the ticked items instead of looking at the expected one alone, so a second tick fails
  // as well as a missing one.
  for (QAction* item : menu->actions()) {
    if (item->isChecked()) checked.append(item->data().value<SelectionPresetType>());
  }
  EXPECT_EQ(checked, QList<SelectionPresetType>{SelectionPresetType::p_1_1});

  // Choose "16:9" with a real click on its item.
  QAction* wide = menu->actions()[4];
  // The item's place is relative to the menu and has to be mapped to the screen before the click.
  const QRect itemRect = menu->actionGeometry(wide);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(test::click(menu->mapToGlobal(itemRect.center())));
  // The outcome is kept and asserted only after the capture has ended, so a wait that runs out
  // does not leave stdout redirected.
  const bool reported = test::waitUntil([&] { return !delegate->presets.empty(); });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reported);
  EXPECT_EQ(delegate->presets, std::vector<SelectionPresetType>{SelectionPresetType::p_16_9});
  EXPECT_EQ(printed, "Preset selected = p_16_9\n");
  EXPECT_TRUE(test::waitUntil([&] { return !menu->isVisible(); }));
}

TEST_F(SizeControlTest, APresetChosenAfterTheControlIsGoneIsIgnored) {
  auto control = std::make_unique<SizeControlWindowController>(container_);
  auto delegate = std::make_shared<PresetRecorder>();
  control->contentViewController()->setDelegate(delegate);
  control->contentViewController()->sizeButtonPressed(control->contentViewController()->sizeControlButton());
  // A copy of the callback, which can still be called after the control and its menu manager are
  // destroyed.
  auto callback = control->contentViewController()->presetsMenuManager().selectedPresetAction;
  ASSERT_TRUE(callback);
  control->contentViewController()->presetsMenu()->close();
  callback(SelectionPresetType::fullScreen);
  // The callback works while the control lives, so its silence after the reset can only come from
  // the control being gone.
  EXPECT_EQ(delegate->presets, std::vector<SelectionPresetType>{SelectionPresetType::fullScreen});
  control.reset();
  callback(SelectionPresetType::p_9_16);
  // The test itself still holds the delegate, so it could have taken a second report. The count of
  // 1 shows that the callback dropped it.
  EXPECT_EQ(delegate->presets.size(), 1u);
}

TEST_F(SizeControlTest, APressFromNoButtonOpensNothing) {
  SizeControlWindowController control(container_);
  control.contentViewController()->sizeButtonPressed(nullptr);
  // The menu is null until a press opens one, so null means that none was made, not that one was
  // closed.
  EXPECT_EQ(control.contentViewController()->presetsMenu(), nullptr);
}

TEST_F(SizeControlTest, DisabledItsButtonOpensNoMenu) {
  if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
  test::PointerLock lock;
  const auto control = showControl(QRectF(300, 300, 28, 28));
  SizeControlViewController* content = control->contentViewController();
  EXPECT_TRUE(content->isEnabled());
  content->setEnabled(false);
  EXPECT_FALSE(content->isEnabled());
  EXPECT_FALSE(content->sizeControlButton()->isEnabled());
  ImageButton* button = content->sizeControlButton();
  ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
  ASSERT_TRUE(test::click(button->mapToGlobal(button->rect().center())));
  // Gives a menu that must not open the time to do so.
  QTest::qWait(200);
  EXPECT_EQ(content->presetsMenu(), nullptr);

  content->setEnabled(true);
  EXPECT_TRUE(content->sizeControlButton()->isEnabled());
}

TEST_F(SizeControlTest, IsHiddenFadesOnceForEachChange) {
  SizeControlWindowController control(container_);
  SizeControlViewController* content = control.contentViewController();
  content->setHidden(true);
  EXPECT_TRUE(content->isFading());
  ASSERT_TRUE(test::waitUntil([&] { return !content->isFading(); }));
  EXPECT_EQ(content->currentAlpha(), 0.0);
  // The control is already hidden, so the same value again must start no fade. This is checked at
  // once, before a fade could have run out.
  content->setHidden(true);
  EXPECT_FALSE(content->isFading());
  content->setHidden(false);
  ASSERT_TRUE(test::waitUntil([&] { return !content->isFading(); }));
  EXPECT_EQ(content->currentAlpha(), 1.0);
}

TEST_F(SizeControlTest, TheSymbolIsWhiteOnDarkAndEightyPercentBlackOnLight) {
  struct Case {
    const char* name;
    QColor window;
    QColor expected;
  };
  // Eighty percent black is an alpha of 0.8 * 255 = 204.
  const Case cases[] = {{"dark", QColor(30, 30, 30), QColor(255, 255, 255, 255)},
                        {"light", QColor(236, 236, 236), QColor(0, 0, 0, 204)}};
  // The palette belongs to the whole application, so it is put back for the tests that follow. The
  // loop uses only EXPECT, so a mismatch cannot return before that.
  const QPalette original = QApplication::palette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette = original;
    palette.setColor(QPalette::Window, c.window);
    QApplication::setPalette(palette);
    // Built after the palette is set, because the symbol takes its colour when the control is
    // made.
    SizeControlWindowController control(container_);
    const QImage symbol = control.contentViewController()->sizeControlButton()->image().pixmap(QSize(24, 24)).toImage();
    // A point inside the filled frame of the symbol, away from its marks.
    const QColor pixel = symbol.pixelColor(symbol.width() / 2, symbol.height() / 2);
    EXPECT_EQ(pixel.red(), c.expected.red());
    EXPECT_EQ(pixel.green(), c.expected.green());
    EXPECT_EQ(pixel.blue(), c.expected.blue());
    // Alpha may be off by 1 from rounding when the symbol is drawn, while pure black and white
    // keep their channels exact.
    EXPECT_NEAR(pixel.alpha(), c.expected.alpha(), 1);
    // Made once: a later change of appearance leaves it.
    QApplication::setPalette(original);
    const QImage after = control.contentViewController()->sizeControlButton()->image().pixmap(QSize(24, 24)).toImage();
    EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), pixel);
  }
  QApplication::setPalette(original);
}

TEST_F(SizeControlTest, AnAnimatedFrameChangeOfItsWindowTakesThreeSeconds) {
  SizeControlWindowController control(container_);
  SizeControlWindow* window = control.sizeControlWindow();
  // The frames differ in place and size, so the time must not depend on how far or how much the
  // window changes.
  for (const QRect& frame : {QRect(0, 0, 28, 28), QRect(1500, 900, 28, 28), QRect(10, 10, 400, 300)}) {
    EXPECT_EQ(window->animationResizeTime(frame), std::chrono::milliseconds(3000));
  }
  control.setFrame(QRectF(100, 100, 28, 28));
  control.setFrameAnimated(QRectF(600, 400, 28, 28));
  ASSERT_NE(window->frameAnimation(), nullptr);
  EXPECT_EQ(window->frameAnimation()->duration(), 3000);
  // The animation ends in Qt's coordinates, 1080 - 400 - 28 = 652 from the top.
  EXPECT_EQ(window->frameAnimation()->endValue().toRect(), QRect(600, 1080 - 400 - 28, 28, 28));
  // The control reports the target frame, counted from the bottom, although the animation has only
  // just been started.
  EXPECT_EQ(control.frame(), QRectF(600, 400, 28, 28));
}

}  // namespace
}  // namespace kelvo
