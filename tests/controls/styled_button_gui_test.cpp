/*
 * Drives a StyledButton with state, mouse and palette changes, then reads back its state, its
 * layout and the pixels it paints. The fixture places one 160 x 40 button in a shown host window
 * and gives the normal and active looks colours that are far apart, so a single pixel tells which
 * look is on screen. After a change of look the tests poll with showsColour, since the new look
 * may take time to arrive. Single renders with colourAt are for looks that have settled or that
 * must change at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

#include "controls/styled_button.h"
#include "widget_pixels.h"

namespace kelvo {
namespace {

using testing::colourAt;
using testing::rendered;
using testing::sameColour;
using testing::showsColour;

const QColor normalBackground(40, 110, 220);
const QColor activeBackground(200, 60, 30);
const QColor normalText(255, 255, 0);
const QColor activeText(0, 255, 255);
// Left of the title, on the background only.
const QPointF backgroundPoint(6, 20);

QIcon solidIcon(const QColor& colour, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// True when some pixel of the title frame has the colour: the title is
// drawn in it.
bool titleDrawnIn(QWidget* button, const QRectF& frame, const QColor& colour) {
  // One render serves the whole scan. The rows run for the font's full line height, not the
  // frame's, because the frame is shorter than the text: with a title position of 2, a 16 pixel
  // line gets a 12 pixel frame, and the lower part of a glyph could fall below it.
  const QImage image = rendered(button);
  for (int y = int(frame.top()); y < int(frame.top() + QFontMetricsF(button->font()).height());
       ++y) {
    for (int x = int(frame.left()); x < int(frame.right()); ++x) {
      if (sameColour(colourAt(image, QPointF(x, y)), colour, 10)) return true;
    }
  }
  return false;
}

// Gives a test its own shown button. SetUp ends in a fatal assertion, so when the window never
// gets exposed the test body is skipped instead of failing on blank pixels.
class StyledButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->setGeometry(100, 100, 400, 200);
    button = new StyledButton(host.get());
    button->setGeometry(50, 50, 160, 40);
    button->setTitle(QStringLiteral("Share"));
    button->setBackgroundColor(normalBackground);
    button->setActiveBackgroundColor(activeBackground);
    button->setTextColor(normalText);
    button->setActiveTextColor(activeText);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }

  QPoint centre() const { return button->rect().center(); }
  // In the button's own coordinates: (190, 20) for the 160 x 40 button, 30 pixels past its width.
  // That is x = 240 in the 400 pixel wide host, so the point still lies inside the window.
  QPoint outside() const { return QPoint(button->width() + 30, button->height() / 2); }

  std::unique_ptr<QWidget> host;
  StyledButton* button = nullptr;
};

TEST(StyledButtonDefaultsTest, ANewButtonHasWhiteTitlesAndClearLayers) {
  StyledButton button;
  EXPECT_EQ(button.textColor(), QColor(Qt::white));
  EXPECT_EQ(button.activeTextColor(), QColor(Qt::white));
  for (const QColor& colour :
       {button.backgroundColor(), button.activeBackgroundColor(), button.borderColor(),
        button.activeBorderColor(), button.shadowColor()}) {
    EXPECT_EQ(colour.alpha(), 0);
  }
  EXPECT_FALSE(button.activeShadowColor().has_value());
  EXPECT_EQ(button.cornerRadius(), 0);
  EXPECT_EQ(button.borderWidth(), 0);
  EXPECT_EQ(button.shadowRadius(), 0);
  EXPECT_EQ(button.shadowOpacity(), 0);
  // The active radius and opacity start at -1 and the active colour starts empty, which keeps 0
  // free to mean a real setting of no shadow.
  EXPECT_EQ(button.activeShadowRadius(), -1.0);
  EXPECT_EQ(button.activeShadowOpacity(), -1.0);
  EXPECT_EQ(button.defaultTitleYPosition(), 2.0);
  EXPECT_EQ(button.state(), StyledButton::State::off);
  EXPECT_TRUE(button.text().isEmpty());  // the title lives in the title layer only
}

TEST_F(StyledButtonTest, NormalLookShowsBackgroundTitleAndRoundedCorners) {
  button->setCornerRadius(10);
  ASSERT_TRUE(showsColour(button, backgroundPoint, normalBackground));
  EXPECT_TRUE(titleDrawnIn(button, button->titleLayer().frame, normalText));
  // The corner's arc has its centre at (10, 10). The point (0.5, 0.5) is about 13.4 away from it,
  // beyond the radius of 10, while (10, 1) is 9 away and so is filled.
  EXPECT_EQ(colourAt(button, QPointF(0.5, 0.5)).alpha(), 0);  // outside the rounded corner
  EXPECT_TRUE(sameColour(colourAt(button, QPointF(10, 1)), normalBackground));
}

TEST_F(StyledButtonTest, HoveringWithoutAPressKeepsTheNormalLook) {
  QEnterEvent enter(QPointF(centre()), QPointF(button->mapTo(host.get(), centre())),
                    QPointF(button->mapToGlobal(centre())));
  QApplication::sendEvent(button, &enter);
  QTest::qWait(250);  // longer than any look change
  EXPECT_TRUE(sameColour(colourAt(button, backgroundPoint), normalBackground));
  EXPECT_EQ(button->state(), StyledButton::State::off);
}

TEST_F(StyledButtonTest, PressedLookIsTheActiveOneUntilRelease) {
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mousePress(button, Qt::LeftButton, {}, centre());
  EXPECT_TRUE(button->isMouseDown());
  EXPECT_EQ(button->state(), StyledButton::State::on);
  ASSERT_TRUE(showsColour(button, backgroundPoint, activeBackground));
  EXPECT_TRUE(titleDrawnIn(button, button->titleLayer().frame, activeText));
  EXPECT_EQ(clicks.count(), 0);

  QTest::mouseRelease(button, Qt::LeftButton, {}, centre());
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_FALSE(button->isMouseDown());
  EXPECT_EQ(button->state(), StyledButton::State::off);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
}

TEST_F(StyledButtonTest, ActiveLookFollowsTheState) {
  button->setState(StyledButton::State::on);
  ASSERT_TRUE(showsColour(button, backgroundPoint, activeBackground));
  EXPECT_TRUE(titleDrawnIn(button, button->titleLayer().frame, activeText));
  // Changing the active colour while on shows at once.
  button->setActiveBackgroundColor(Qt::green);
  // A single render without waiting, so a setter that faded to green would fail here.
  EXPECT_TRUE(sameColour(colourAt(button, backgroundPoint), QColor(Qt::green)));
  button->setState(StyledButton::State::off);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
}

// Holding shows the opposite of the current look: a button that is on looks normal while pressed,
// and release brings the active look back. The click itself does not toggle the state, so it is
// still on afterwards.
TEST_F(StyledButtonTest, APressOnAnActiveButtonShowsTheNormalLookWhileHeld) {
  button->setState(StyledButton::State::on);
  ASSERT_TRUE(showsColour(button, backgroundPoint, activeBackground));
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mousePress(button, Qt::LeftButton, {}, centre());
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
  QTest::mouseRelease(button, Qt::LeftButton, {}, centre());
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(button->state(), StyledButton::State::on);
  EXPECT_TRUE(showsColour(button, backgroundPoint, activeBackground));
}

TEST_F(StyledButtonTest, DraggingOutCancelsThePress) {
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mousePress(button, Qt::LeftButton, {}, centre());
  QTest::mouseMove(button, outside());
  EXPECT_FALSE(button->isMouseDown());
  EXPECT_EQ(button->state(), StyledButton::State::off);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
  // Coming back does not resume it.
  QTest::mouseMove(button, centre());
  // The release lands on the button, yet must not click, because the earlier move already gave the
  // press up.
  QTest::mouseRelease(button, Qt::LeftButton, {}, centre());
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(button->state(), StyledButton::State::off);
}

TEST_F(StyledButtonTest, ReleasingOutsideDoesNotClick) {
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mousePress(button, Qt::LeftButton, {}, centre());
  // No move comes first, so the release position alone has to rule the click out.
  QTest::mouseRelease(button, Qt::LeftButton, {}, outside());
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(button->isMouseDown());
  EXPECT_EQ(button->state(), StyledButton::State::off);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
}

TEST_F(StyledButtonTest, DraggingOutThroughTheWindowSystemCancelsThePress) {
  // As the window system delivers it: the button keeps the pointer while
  // held, so it sees the drag as moves rather than as leaving.
  QWindow* handle = host->windowHandle();
  // The events go to the window, so the points are in host coordinates: the button spans (50, 50)
  // to (209, 89), which puts inside at (129, 69) and away at (249, 109), still within the host.
  const QPoint inside = button->geometry().center();
  const QPoint away = button->geometry().bottomRight() + QPoint(40, 20);
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mousePress(handle, Qt::LeftButton, {}, inside);
  EXPECT_EQ(button->state(), StyledButton::State::on);
  QTest::mouseMove(handle, away);
  EXPECT_EQ(button->state(), StyledButton::State::off);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, away);
  EXPECT_EQ(clicks.count(), 0);

  QTest::mouseClick(handle, Qt::LeftButton, {}, inside);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(button->state(), StyledButton::State::off);
}

TEST_F(StyledButtonTest, OtherButtonsDoNotPress) {
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  QTest::mouseClick(host.get(), Qt::RightButton, {}, button->geometry().center());
  QTest::mousePress(button, Qt::RightButton, {}, centre());
  QTest::mouseRelease(button, Qt::RightButton, {}, centre());
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(button->isMouseDown());
  EXPECT_EQ(button->state(), StyledButton::State::off);
}

TEST_F(StyledButtonTest, ADisabledButtonIsFadedAndTakesNoClicks) {
  ASSERT_TRUE(showsColour(button, backgroundPoint, normalBackground));
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  button->setEnabled(false);
  EXPECT_DOUBLE_EQ(button->alphaValue(), 0.6);
  // The button is rendered alone over a clear image, so fading shows up as alpha: 0.6 * 255 = 153.
  const QColor faded = colourAt(button, backgroundPoint);
  EXPECT_NEAR(faded.alpha(), 153, 3);
  QTest::mouseClick(button, Qt::LeftButton, {}, centre());
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(button->state(), StyledButton::State::off);

  button->setEnabled(true);
  EXPECT_DOUBLE_EQ(button->alphaValue(), 1.0);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
  QTest::mouseClick(button, Qt::LeftButton, {}, centre());
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(StyledButtonTest, TitleIsCentredAndTheImageSitsLeftOfIt) {
  const QSizeF text = QFontMetricsF(button->font()).size(Qt::TextSingleLine, button->title());
  const QRectF plain = button->titleLayer().frame;
  EXPECT_DOUBLE_EQ(plain.width(), text.width());
  EXPECT_NEAR(plain.center().x(), button->width() / 2.0, 0.5);
  // The title hangs 2 pixels (defaultTitleYPosition) below the centred text.
  EXPECT_NEAR(plain.top(), (button->height() - text.height()) / 2 + 2, 0.5);

  button->setImage(solidIcon(Qt::magenta, 16));
  const QRectF title = button->titleLayer().frame;
  const QRectF image = button->imageView().frame;
  // The title moves right by the full image width, not by half of it. With a 40 pixel wide text on
  // the 160 pixel button, the title would go from 60 to 76 and the image would span 52 to 68.
  EXPECT_NEAR(title.left(), (button->width() - text.width()) / 2 + 16, 0.5);
  EXPECT_DOUBLE_EQ(image.right(), title.left() - 8);
  EXPECT_EQ(image.size(), QSizeF(16, 16));
  EXPECT_NEAR(image.center().y(), button->height() / 2.0, 0.5);
  ASSERT_TRUE(showsColour(button, image.center(), QColor(Qt::magenta)));
  EXPECT_TRUE(sameColour(colourAt(button, QPointF(image.left() - 2, image.center().y())),
                         normalBackground));

  // Layout follows the size.
  button->resize(240, 60);
  EXPECT_NEAR(button->titleLayer().frame.left(), (240 - text.width()) / 2 + 16, 0.5);
}

TEST_F(StyledButtonTest, IntrinsicSizeIsTheTitlePlusTenByTwo) {
  button->setFont(QFont(button->font().family(), 14));
  const QSizeF text = QFontMetricsF(button->font()).size(Qt::TextSingleLine, button->title());
  // Both sides round up so that a fractional size still fits: text of 40.2 x 16 gives 51 x 18.
  EXPECT_EQ(button->sizeHint(), QSize(qCeil(text.width() + 10), qCeil(text.height() + 2)));
  EXPECT_EQ(button->titleLayer().font, button->font());
}

TEST_F(StyledButtonTest, TheActiveShadowSentinelMeansTheNormalShadow) {
  button->setShadowRadius(5);
  button->setShadowOpacity(0.4);
  button->setState(StyledButton::State::on);
  button->setActiveShadowRadius(3);
  button->setActiveShadowOpacity(0.9);
  EXPECT_EQ(button->layer().shadowRadius, 3);
  EXPECT_FLOAT_EQ(button->layer().shadowOpacity, 0.9f);
  // Going back to the sentinel brings 5 and 0.4 back from the normal shadow while the button is
  // still on.
  button->setActiveShadowRadius(StyledButton::useNormalValue);
  button->setActiveShadowOpacity(StyledButton::useNormalValue);
  EXPECT_EQ(button->layer().shadowRadius, 5);
  EXPECT_FLOAT_EQ(button->layer().shadowOpacity, 0.4f);
  // While off the active values are only stored.
  button->setState(StyledButton::State::off);
  button->setActiveShadowRadius(8);
  EXPECT_EQ(button->layer().shadowRadius, 5);
  EXPECT_EQ(button->activeShadowRadius(), 8);
}

TEST_F(StyledButtonTest, ColourGeneratorsFollowThePalette) {
  const QColor dark(20, 20, 20);
  const QColor light(230, 230, 230);
  // The generator reads the palette when it runs, so its answer changes with the Window colour:
  // black has lightness 0 and gives dark, white has 255 and gives light.
  button->setColorGenerator(StyledButton::ColorProperty::backgroundColor, [this, dark, light] {
    return button->palette().color(QPalette::Window).lightness() < 128 ? dark : light;
  });
  ASSERT_TRUE(button->colorGenerator(StyledButton::ColorProperty::backgroundColor));

  QPalette palette = button->palette();
  palette.setColor(QPalette::Window, Qt::black);
  // Nothing else is called before the check, so the palette change itself must make the button run
  // the generator again.
  button->setPalette(palette);
  EXPECT_TRUE(showsColour(button, backgroundPoint, dark));
  palette.setColor(QPalette::Window, Qt::white);
  button->setPalette(palette);
  EXPECT_TRUE(showsColour(button, backgroundPoint, light));

  // An empty function removes the generator. The colour set in SetUp was kept underneath, and
  // after a trip through on and off the button shows it again.
  button->setColorGenerator(StyledButton::ColorProperty::backgroundColor, {});
  EXPECT_FALSE(button->colorGenerator(StyledButton::ColorProperty::backgroundColor));
  button->setState(StyledButton::State::on);
  button->setState(StyledButton::State::off);
  EXPECT_TRUE(showsColour(button, backgroundPoint, normalBackground));
}

TEST(StyledButtonRoundTest, ARoundButtonIsCentredOnItsPoint) {
  // No parent is passed, so the test takes ownership. A radius of 30 around (100, 80) gives the
  // top left corner (70, 50) and sides of 60.
  std::unique_ptr<StyledButton> button(
      StyledButton::makeRoundButton(QStringLiteral("R"), 30, QPointF(100, 80)));
  EXPECT_EQ(button->geometry(), QRect(70, 50, 60, 60));
  EXPECT_EQ(button->cornerRadius(), 30);
  EXPECT_EQ(button->layer().cornerRadius, 30);
  EXPECT_EQ(button->title(), QStringLiteral("R"));
  EXPECT_NEAR(QFontInfo(button->font()).pixelSize(), 20, 1);
}

}  // namespace
}  // namespace kelvo
