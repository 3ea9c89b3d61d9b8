/*
 * Checks the helpers for icons, buttons, menus and widgets, mostly against small images drawn
 * here. Image cases start from squareIcon and probe fixed points of it: (8, 8) is opaque, (4, 4)
 * is half clear and (1, 1) is empty. Whether an image was kept or replaced is told by QIcon's
 * cacheKey, which plain copies share and a newly built icon does not. Menu cases pass a receiver
 * and one of its methods, emit the combo box's activated signal by hand, and then look at the data
 * the receiver took from the triggering action.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWidgetAction>
#include <memory>

#include "controls/button_factories.h"
#include "controls/image_helpers.h"
#include "controls/menu_factories.h"
#include "controls/view_helpers.h"
#include "widget_pixels.h"

namespace kelvo {
namespace {

using testing::colourAt;
using testing::sameColour;

// A 16 x 16 image: an opaque red square in the middle, clear around it.
QIcon squareIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Leaves a ring of half-clear red: this square covers pixels 4 to 11 at alpha 128, and the
  // opaque one painted over it covers 6 to 9. Tinting can then be checked at full, partial and
  // zero alpha.
  painter.fillRect(4, 4, 8, 8, QColor(255, 0, 0, 128));
  painter.fillRect(6, 6, 4, 4, Qt::red);
  return QIcon(pixmap);
}

QColor iconColour(const QIcon& icon, QPoint at) {
  // The size and the ratio of 1 are fixed, so a point names the same pixel whatever the screen's
  // scale is.
  return icon.pixmap(QSize(16, 16), 1.0).toImage().pixelColor(at);
}

TEST(TintedTest, TemplateImagesComeBackUnchanged) {
  QIcon image = squareIcon();
  image.setIsMask(true);
  const QIcon result = tinted(image, Qt::blue);
  EXPECT_EQ(result.cacheKey(), image.cacheKey());
  EXPECT_TRUE(result.isMask());
}

TEST(TintedTest, OtherImagesAreCopiedAndFilledWhereOpaque) {
  const QIcon image = squareIcon();
  const QIcon result = tinted(image, Qt::blue);
  EXPECT_NE(result.cacheKey(), image.cacheKey());
  EXPECT_FALSE(result.isMask());
  EXPECT_EQ(imageSize(result), QSize(16, 16));
  EXPECT_TRUE(sameColour(iconColour(result, QPoint(8, 8)), QColor(Qt::blue)));
  // The fill replaces the colour but keeps the alpha: the ring at alpha 128 turns blue at 128, and
  // the empty corner stays empty.
  EXPECT_TRUE(sameColour(iconColour(result, QPoint(4, 4)), QColor(0, 0, 255, 128)));
  EXPECT_EQ(iconColour(result, QPoint(1, 1)).alpha(), 0);
  // The given image is left as it was.
  EXPECT_TRUE(sameColour(iconColour(image, QPoint(8, 8)), QColor(Qt::red)));
}

TEST(TintedTest, TintedTemplateIsATemplate) {
  const QIcon result = tintedTemplate(squareIcon(), Qt::blue);
  EXPECT_TRUE(result.isMask());
  EXPECT_TRUE(sameColour(iconColour(result, QPoint(8, 8)), QColor(Qt::blue)));
}

TEST(TintImageTest, ReplacesTheButtonsImageOnlyWithAColour) {
  std::unique_ptr<ImageButton> button(
      imageButton(squareIcon(), static_cast<QObject*>(nullptr), [] {}));
  const qint64 before = button->image().cacheKey();
  tintImage(button.get(), std::nullopt);
  EXPECT_EQ(button->image().cacheKey(), before);
  tintImage(button.get(), QColor(Qt::green));
  EXPECT_TRUE(sameColour(iconColour(button->image(), QPoint(8, 8)), QColor(Qt::green)));

  ImageButton empty;
  tintImage(&empty, QColor(Qt::green));
  EXPECT_TRUE(empty.image().isNull());
}

TEST(PixelSizeTest, IsTheBitmapsSize) {
  EXPECT_EQ(pixelSize(squareIcon()), QSize(16, 16) * qApp->devicePixelRatio());
  EXPECT_FALSE(pixelSize(QIcon()).has_value());
}

TEST(ButtonFactoriesTest, ARoundImageButtonIsACircleOfItsSize) {
  // Equal minimum and maximum sizes pin the button at 27 x 27, the radius is half of that, and the
  // insets leave 27 - 2 * 6.5 = 14 for the image.
  std::unique_ptr<ButtonWithImageInsets> button(
      roundImageButton(squareIcon(), Qt::darkBlue, 6.5, 6.5, 27));
  EXPECT_EQ(button->minimumSize(), QSize(27, 27));
  EXPECT_EQ(button->maximumSize(), QSize(27, 27));
  EXPECT_DOUBLE_EQ(button->cornerRadius(), 13.5);
  EXPECT_EQ(button->backgroundColor(), QColor(Qt::darkBlue));
  EXPECT_EQ(button->dx(), 6.5);
  button->resize(27, 27);
  // The 16-pixel image is scaled down into the 14-pixel inset square.
  EXPECT_EQ(button->imageFrame(), QRectF(6.5, 6.5, 14, 14));
  const QImage shown = testing::rendered(button.get());
  // The circle's centre is (13.5, 13.5). The corner point is about 17.7 away and so outside;
  // (13.5, 2) is 11.5 away and above the image, which starts at 6.5; the centre shows the image.
  EXPECT_EQ(colourAt(shown, QPointF(1, 1)).alpha(), 0);  // outside the circle
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(13.5, 2)), QColor(Qt::darkBlue), 10));
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(13.5, 13.5)), QColor(Qt::red), 10));
}

// Counts how often the action ran. Connecting by member pointer needs neither Q_OBJECT nor a slots
// section, so act can be a plain method.
class Receiver : public QObject {
 public:
  int calls = 0;
  void act() { ++calls; }
};

TEST(ButtonFactoriesTest, ImageButtonsRunTheirActionOnTheTarget) {
  // Shared by the buttons below, so the count runs on: 1 after the mouse click, 2 after the titled
  // button's click.
  Receiver receiver;
  std::unique_ptr<HoverButton> hover(hoverImageButton(squareIcon(), &receiver, &Receiver::act));
  EXPECT_EQ(hover->iconSize(), QSize(16, 16));
  hover->resize(20, 20);
  QTest::mouseClick(hover.get(), Qt::LeftButton);
  EXPECT_EQ(receiver.calls, 1);

  std::unique_ptr<HoverButton> tintedButton(tintedImageButtonOfClass<HoverButton>(
      squareIcon(), QColor(Qt::white), &receiver, &Receiver::act));
  EXPECT_TRUE(sameColour(iconColour(tintedButton->image(), QPoint(8, 8)), QColor(Qt::white)));

  QIcon templateImage = squareIcon();
  templateImage.setIsMask(true);
  // A template image goes through the tinting untouched, so the white is ignored here.
  std::unique_ptr<ImageButton> keptButton(tintedImageButtonOfClass<ImageButton>(
      templateImage, QColor(Qt::white), &receiver, &Receiver::act));
  EXPECT_EQ(keptButton->image().cacheKey(), templateImage.cacheKey());

  std::unique_ptr<QPushButton> titled(
      titleButtonOfClass(QStringLiteral("Open"), &receiver, &Receiver::act));
  EXPECT_EQ(titled->text(), QStringLiteral("Open"));
  titled->click();
  EXPECT_EQ(receiver.calls, 2);
}

TEST(ImageButtonTest, HeldAndFadedLooks) {
  ImageButton button;
  button.setImage(squareIcon());
  button.resize(16, 16);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  EXPECT_TRUE(sameColour(colourAt(&button, QPointF(8, 8)), QColor(Qt::red)));
  QTest::mousePress(&button, Qt::LeftButton);
  const QColor held = colourAt(&button, QPointF(8, 8));
  EXPECT_LT(held.red(), 230);  // darkened while held
  QTest::mouseRelease(&button, Qt::LeftButton);
  button.setAlphaValue(0.7);
  // 0.7 * 255 = 178.5, with a margin for rounding. Only alpha is read, so the darkening while held
  // plays no part here.
  EXPECT_NEAR(colourAt(&button, QPointF(8, 8)).alpha(), 178, 3);
}

TEST(AppearanceTest, DarkFollowsThePalettesLightness) {
  QWidget view;
  struct Case {
    QColor window;
    bool dark;
  };
  for (const Case& c : {Case{QColor(30, 30, 30), true}, Case{QColor(240, 240, 240), false},
                        Case{QColor(100, 100, 100), true}, Case{QColor(200, 200, 200), false}}) {
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    view.setPalette(palette);
    EXPECT_EQ(isDarkAppearance(&view), c.dark) << c.window.name().toStdString();
  }
}

TEST(ViewHelpersTest, NearlyClearBackgroundIsBlackAtOnePercent) {
  QWidget view;
  view.resize(10, 10);
  setNearlyClearBackground(&view);
  EXPECT_TRUE(view.autoFillBackground());
  const QColor colour = view.palette().color(QPalette::Window);
  // rgb() reports full alpha in its top byte whatever the colour's own alpha is, so that byte is
  // masked off and alpha is checked separately.
  EXPECT_EQ(colour.rgb() & 0xFFFFFF, 0u);
  EXPECT_NEAR(colour.alphaF(), 0.01, 0.005);
}

TEST(ViewHelpersTest, ClampColorsDrawsInOneColourKeepingAlpha) {
  QWidget window;
  window.setGeometry(50, 50, 120, 60);
  auto* label = new QLabel(&window);
  QPixmap art(40, 20);
  art.fill(Qt::transparent);
  {
    QPainter painter(&art);
    painter.fillRect(0, 0, 20, 20, Qt::green);
    painter.fillRect(20, 0, 20, 20, QColor(0, 0, 255, 100));
  }
  label->setPixmap(art);
  label->setGeometry(10, 10, 40, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The alpha of 50 in the given colour has no effect: the green half comes out as opaque (200,
  // 10, 10), because only the label's own alpha counts.
  clampColors(label, QColor(200, 10, 10, 50));
  const QImage shown = window.grab().toImage();
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(15, 15)), QColor(200, 10, 10)));
  // The faint half keeps its alpha: the clamped colour blends with the window.
  const QColor background = window.palette().color(QPalette::Window);
  // The blue half was painted at alpha 100. Over a background of 240, for example, red becomes 240
  // * 155 / 255 + 200 * 100 / 255, which rounds to 224.
  const qreal a = 100 / 255.0;
  const QColor blended(qRound(background.red() * (1 - a) + 200 * a),
                       qRound(background.green() * (1 - a) + 10 * a),
                       qRound(background.blue() * (1 - a) + 10 * a));
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(40, 20)), blended, 4));

  clampColors(label, QColor());  // no colour: drawn as it is again
  EXPECT_EQ(label->graphicsEffect(), nullptr);
  EXPECT_TRUE(sameColour(colourAt(window.grab().toImage(), QPointF(15, 15)), QColor(Qt::green)));
}

TEST(SystemFontTest, SizesAreInPixels) {
  EXPECT_EQ(QFontInfo(systemFont(13)).pixelSize(), 13);
  EXPECT_EQ(QFontInfo(systemFont(20)).pixelSize(), 20);
}

// ----- menus

TEST(LabelItemTest, AGreyLabelInsetFifteenInATwentyFivePixelRow) {
  std::unique_ptr<QWidgetAction> item(labelItem(QStringLiteral("me@kelvo.example")));
  EXPECT_FALSE(item->isEnabled());
  QWidget* view = item->defaultWidget();
  ASSERT_NE(view, nullptr);
  auto* label = view->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("me@kelvo.example"));
  EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 13);
  EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText).red(),
            isDarkAppearance(nullptr) ? 152 : 142);
  view->resize(240, 40);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_EQ(view->height(), 25);
  EXPECT_EQ(label->x(), 15);
  // QRect::right() is the last pixel inside, hence the - 1: in a 240 pixel wide view the label
  // covers 15 to 224, and 240 - 224 - 1 = 15.
  EXPECT_EQ(view->width() - label->geometry().right() - 1, 15);
  EXPECT_NEAR(label->geometry().center().y(), 12, 1);
  EXPECT_TRUE(label->alignment().testFlag(Qt::AlignLeft));
}

class Chooser : public QObject {
 public:
  QVariant chosen;
  void choose() {
    // The sender has to be the action itself, since that is what carries the data. A call from
    // another kind of sender leaves chosen as it was.
    if (auto* item = qobject_cast<QAction*>(sender())) chosen = item->data();
  }
};

TEST(MenuItemsTest, ItemsWithTitlesCarryTheirTitle) {
  Chooser chooser;
  EXPECT_TRUE(itemsWithTitles({}, &chooser, &Chooser::choose).isEmpty());
  const QList<QAction*> items =
      itemsWithTitles({QStringLiteral("Date"), QStringLiteral("Size")}, &chooser, &Chooser::choose);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[1]->text(), QStringLiteral("Size"));
  EXPECT_EQ(items[1]->data().toString(), QStringLiteral("Size"));

  std::unique_ptr<QComboBox> popUp(popUpButtonWithItems(items));
  EXPECT_EQ(popUp->count(), 2);
  EXPECT_EQ(popUp->itemText(0), QStringLiteral("Date"));
  EXPECT_EQ(items[0]->parent(), popUp.get());  // the pop-up owns them
  // Changing the index from code would not emit activated, so the user's choice is played by hand.
  // It has to trigger items[1], whose data then reaches choose.
  emit popUp->activated(1);
  EXPECT_EQ(chooser.chosen.toString(), QStringLiteral("Size"));
}

struct TimerItem : MenuItemObject {
  // QVariant::value() returns a default-made object when the conversion fails, so the type needs
  // this constructor to be read back from an action's data.
  TimerItem() = default;
  explicit TimerItem(std::optional<int> seconds) : seconds(seconds) {}
  std::optional<int> seconds;
  QString title() const override {
    return seconds ? QStringLiteral("%1 s").arg(*seconds) : QStringLiteral("None");
  }
};

TEST(MenuItemsTest, ItemsWithObjectsCarryTheValue) {
  Chooser chooser;
  const QList<TimerItem> values{TimerItem(std::nullopt), TimerItem(3), TimerItem(5)};
  const QList<QAction*> items = itemsWithObjects(values, &chooser, &Chooser::choose);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("None"));
  std::unique_ptr<QComboBox> popUp(popUpButtonWithItems(items));
  emit popUp->activated(2);
  // The data holds the whole TimerItem, not just its title, so seconds can be read back: index 2
  // is the one made with 5.
  ASSERT_TRUE(chooser.chosen.canConvert<TimerItem>());
  EXPECT_EQ(chooser.chosen.value<TimerItem>().seconds, 5);
  // Equal by title.
  EXPECT_TRUE(TimerItem(3) == TimerItem(3));
  EXPECT_FALSE(TimerItem(3) == TimerItem(5));
}

}  // namespace
}  // namespace kelvo
