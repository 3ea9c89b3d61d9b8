// The selection header on the test desktop: its pin button by the stored
// after-selection action, its place, the pin press and the fade.
#include "capture/desktop_input.h"
#include "capture/selection_header_window_controller.h"

#include "controls/image_button.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/defaults/user_defaults.h"

#include <QLayout>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace kelvo {
namespace {

class PinCounter final : public SelectionHeaderViewControllerDelegate {
 public:
  void selectionHeaderDidPressPin() override { ++presses; }
  int presses = 0;
};

// Gives each test its own defaults file in a temporary directory and a container whose settings
// service is built on that file.
class SelectionHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("test"), *defaults_, container_);
    });
  }

  // Stores the action before the controller is built, since the tests read the pin's state
  // straight after construction. An empty optional writes nothing and leaves an earlier value in
  // place.
  std::unique_ptr<SelectionHeaderWindowController> makeHeader(std::optional<qint64> afterSelectionAction) {
    if (afterSelectionAction) defaults_->setInteger(settings_keys::afterSelectionAction, *afterSelectionAction);
    return std::make_unique<SelectionHeaderWindowController>(container_);
  }

  // Destruction runs upwards from the last member, so the container goes before the defaults its
  // factory refers to, and those go before their directory.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
};

TEST_F(SelectionHeaderTest, ShowsThePinButtonOnlyWhileTheSelectedAreaIsShownAfterSelection) {
  struct Case {
    const char* name;
    std::optional<qint64> stored;
    bool pin;
  };
  const Case cases[] = {{"unset", std::nullopt, true},
                        {"show selected area", 0, true},
                        {"pin selection", 1, false},
                        {"unknown action", 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one defaults store, so the key is cleared first; otherwise an unset case
    // could see the value of the case before it.
    defaults_->remove(settings_keys::afterSelectionAction);
    const auto header = makeHeader(c.stored);
    SelectionHeaderViewController* content = header->contentViewController();
    EXPECT_EQ(content->showsPinButton(), c.pin);
    // An unwanted pin is absent and not merely hidden: the layout holds no item and the recursive
    // search finds no button.
    EXPECT_EQ(content->stackView()->layout()->count(), c.pin ? 1 : 0);
    EXPECT_EQ(header->window()->findChildren<QAbstractButton*>().size(), c.pin ? 1 : 0);
  }
}

TEST_F(SelectionHeaderTest, StandsAtItsGlobalFrameWithThePinButtonAtTheTrailingEdge) {
  test::PointerLock lock;
  const auto header = makeHeader(0);
  // On the second screen (X11 1920..3200 x 0..1024; the main screen is
  // 1080 high): global (2000, 500) is X11 (2000, 1080 - 500 - 28).
  header->setFrame(QRectF(2000, 500, 300, 28));
  header->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(header->window()));
  EXPECT_EQ(header->window()->geometry(), QRect(2000, 552, 300, 28));
  EXPECT_EQ(header->frame(), QRectF(2000, 500, 300, 28));

  ImageButton* pin = header->contentViewController()->pinButton();
  // Visibility alone is not enough here, as the position checked next depends on the layout having
  // given the button its width of 27.
  ASSERT_TRUE(test::waitUntil([&] { return pin->isVisible() && pin->width() == 27; }));
  // The right edges meet: 300 - 27 = 273.
  EXPECT_EQ(QRect(pin->mapTo(header->window(), QPoint(0, 0)), pin->size()), QRect(273, 0, 27, 27));
  EXPECT_FALSE(pin->image().isNull());
  header->close();
  EXPECT_FALSE(header->window()->isVisible());
}

TEST_F(SelectionHeaderTest, APressOfThePinTellsTheDelegateWhileItLives) {
  if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
  test::PointerLock lock;
  const auto header = makeHeader(std::nullopt);
  auto delegate = std::make_shared<PinCounter>();
  header->contentViewController()->setDelegate(delegate);
  header->setFrame(QRectF(100, 600, 200, 28));
  header->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(header->window()));
  ImageButton* pin = header->contentViewController()->pinButton();
  ASSERT_TRUE(test::waitUntil([&] { return pin->isVisible(); }));
  const QPoint centre = pin->mapToGlobal(pin->rect().center());

  ASSERT_TRUE(test::click(centre));
  EXPECT_TRUE(test::waitUntil([&] { return delegate->presses == 1; }));

  // With the delegate gone a press does nothing.
  delegate.reset();
  ASSERT_TRUE(test::click(centre));
  QTest::qWait(100);
  // Calls the handler directly, so the path without a delegate is run even if the click's event
  // has not arrived within the wait. The counter is gone, so returning normally is what is
  // checked.
  header->contentViewController()->pinButtonPressed();
}

TEST_F(SelectionHeaderTest, CoversNothingOfWhatLiesBeneathButItsPin) {
  test::PointerLock lock;
  test::PatternWindow beneath(QRect(40, 40, 400, 400));
  ASSERT_TRUE(beneath.showAndWait());
  const auto header = makeHeader(0);
  // X11 (60, 100, 300, 28): over the red quadrant of the pattern.
  header->setFrame(QRectF(60, 1080 - 100 - 28, 300, 28));
  header->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(header->window()));
  // Exposure does not yet mean that the painted pixels are on the screen, so the reads wait a
  // little.
  QTest::qWait(150);
  QScreen* screen = QGuiApplication::primaryScreen();
  // Window 0 is the root: this reads the composed screen and not the header's own widget, which is
  // what shows whether the header is see-through there.
  const auto colorAt = [screen](QPoint root) { return screen->grabWindow(0, root.x(), root.y(), 1, 1).toImage().pixelColor(0, 0); };
  // The left part of the header shows the pattern; the pin at its right end
  // shows its own dark disc.
  EXPECT_EQ(colorAt(QPoint(70, 114)), QColor(Qt::red));
  EXPECT_EQ(colorAt(QPoint(200, 114)), QColor(Qt::red));
  // This is (346, 104), over the pattern's green quarter. Pure green has a lightness of about 127,
  // so a value under 80 must come from something drawn on top.
  const QColor pin = colorAt(QPoint(60 + 300 - 14, 100 + 4));
  EXPECT_LT(pin.lightness(), 80);
}

TEST_F(SelectionHeaderTest, IsHiddenFadesOutAndInAndTheSameValueChangesNothing) {
  const auto header = makeHeader(0);
  SelectionHeaderViewController* content = header->contentViewController();
  EXPECT_FALSE(content->isHidden());
  EXPECT_FALSE(content->isFading());
  content->setHidden(false);
  EXPECT_FALSE(content->isFading());

  content->setHidden(true);
  EXPECT_TRUE(content->isFading());
  // alphaValue() gives the target at once, while currentAlpha() is compared after the fade has
  // ended.
  EXPECT_EQ(content->alphaValue(), 0.0);
  ASSERT_TRUE(test::waitUntil([&] { return !content->isFading(); }));
  EXPECT_EQ(content->currentAlpha(), 0.0);
  content->setHidden(true);
  EXPECT_FALSE(content->isFading());

  content->setHidden(false);
  EXPECT_TRUE(content->isFading());
  ASSERT_TRUE(test::waitUntil([&] { return !content->isFading(); }));
  EXPECT_EQ(content->currentAlpha(), 1.0);
}

}  // namespace
}  // namespace kelvo
