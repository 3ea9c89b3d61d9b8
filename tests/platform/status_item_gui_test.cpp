// The tray icon's image and title, and the popover under it, in real windows.
#include "platform/statusitem/popover.h"
#include "platform/statusitem/titled_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace kelvo {
namespace {

// The colour tests take ranges, not exact values, so that pixels blended by scaling or
// antialiasing still count. The ranges overlap: a pixel that passes isWhite also passes isLight.
bool isOrange(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 80 && qGreen(pixel) < 160 && qBlue(pixel) < 90; }
bool isWhite(QRgb pixel) { return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235; }
bool isLight(QRgb pixel) { return qRed(pixel) > 170 && qGreen(pixel) > 170 && qBlue(pixel) > 170; }
// Alpha is part of this test because a fully transparent pixel reads as 0 in each channel and
// would otherwise count as dark.
bool isDark(QRgb pixel) { return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60 && qAlpha(pixel) > 200; }

int count(const QImage& image, bool (*test)(QRgb)) {
  int found = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) found += test(image.pixel(x, y)) ? 1 : 0;
  }
  return found;
}

TEST(TitledIconTest, TitlesAreLaidOutInTheLargestFontThatFits) {
  // `smallest` is a share of the side: 0.36 at 22 pixels asks for a font of at least 7.92 pixels,
  // 0.4 at 16 for at least 6.4.
  struct Case {
    const char* title;
    int side;
    QStringList lines;
    double smallest;  // of the side
  } cases[] = {
      {"12:34", 22, {QStringLiteral("12:"), QStringLiteral("34")}, 0.36},
      {"100%", 22, {QStringLiteral("100"), QStringLiteral("%")}, 0.36},
      {"7%", 22, {QStringLiteral("7%")}, 0.36},
      {"100%", 64, {QStringLiteral("100"), QStringLiteral("%")}, 0.36},
      // A 16-pixel panel: two lines would be 5 pixels high; one line reads.
      {"100%", 16, {QStringLiteral("100")}, 0.4},
      {"42%", 16, {QStringLiteral("42")}, 0.5},
      {"12:34", 16, {QStringLiteral("12:34")}, 0.25},
  };
  for (const Case& testCase : cases) {
    const QString title = QString::fromUtf8(testCase.title);
    const TitleLayout layout = titleLayout(title, testCase.side);
    EXPECT_EQ(layout.lines, testCase.lines) << testCase.title << " at " << testCase.side;
    // Legible at the tray's size, and inside the icon.
    EXPECT_GE(layout.pixelSize, testCase.side * testCase.smallest) << testCase.title << " at " << testCase.side;
    // Measures the lines again with a font built here, so the check does not rest on the layout's
    // own arithmetic. setPixelSize() takes whole pixels, hence the cast, which rounds down.
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(layout.pixelSize));
    const QFontMetricsF metrics(font);
    for (const QString& line : layout.lines) EXPECT_LE(metrics.horizontalAdvance(line), testCase.side);
    // The height counts ascent and descent for every line; the extra pixel leaves room for
    // rounding, which the width check above does not grant.
    EXPECT_LE(metrics.height() * layout.lines.size(), testCase.side + 1.0);
  }
  EXPECT_TRUE(titleLayout(QString(), 22).lines.isEmpty());
}

TEST(TitledIconTest, TheTitleIsDrawnOverTheImageAtAnySize) {
  for (const int side : {16, 22, 24, 48}) {
    const QImage plain = titledIcon(statusBarButtonImage(), QString()).pixmap(side, side).toImage();
    // The thresholds below are shares of side * side, so they mean something only if the pixmap
    // has exactly the size asked for. At 16, more than 85 of 256 pixels have to be orange.
    ASSERT_EQ(plain.size(), QSize(side, side));
    EXPECT_GT(count(plain, isOrange), side * side / 3) << side;
    EXPECT_GT(count(plain, isWhite), 0) << "the white capture frame, at " << side;
    // With no dark pixel in the plain icon, those counted in the titled one can only come from
    // drawing the title.
    EXPECT_EQ(count(plain, isDark), 0) << side;

    const QImage titled = titledIcon(statusBarButtonImage(), QStringLiteral("42%")).pixmap(side, side).toImage();
    EXPECT_GT(count(titled, isDark), side * side / 3) << "a dark plate under the title, at " << side;
    EXPECT_GT(count(titled, isLight), side / 2) << "light text, at " << side;
    EXPECT_EQ(count(titled, isOrange), 0) << "the plate covers the image, at " << side;
  }
}

TEST(PopoverPlacementTest, OpensNextToTheIconAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(350, 520);
  // The expected frames leave four free pixels beside the anchor and are centred on
  // QRect::center(), which rounds down. For the first case the centre is (900 + 923) / 2 = 911, so
  // x = 911 - 175 = 736, and y = 23 + 5 = 28. In the top right corner x is held at 1920 - 350 =
  // 1570. For the pointer at y 700, a frame below would end past 1080, so it goes above: 700 - 4 -
  // 520 = 176.
  struct Case {
    const char* what;
    std::optional<QRect> anchor;
    QPoint pointer;
    QRect expected;
  } cases[] = {
      {"under an icon in the middle of a top panel", QRect(900, 0, 24, 24), {}, QRect(736, 28, 350, 520)},
      {"under an icon in the top right corner", QRect(1897, 1, 22, 22), {}, QRect(1570, 27, 350, 520)},
      {"under an icon in the top left corner", QRect(2, 0, 24, 24), {}, QRect(0, 28, 350, 520)},
      {"above an icon in a bottom panel", QRect(1800, 1050, 30, 30), {}, QRect(1570, 526, 350, 520)},
      {"at the pointer when the tray tells nothing", std::nullopt, QPoint(400, 300), QRect(225, 305, 350, 520)},
      {"at the pointer, kept on the screen", std::nullopt, QPoint(1910, 700), QRect(1570, 176, 350, 520)},
  };
  for (const Case& testCase : cases) {
    const QRect frame = Popover::frameFor(size, testCase.anchor, testCase.pointer, screen);
    EXPECT_EQ(frame, testCase.expected) << testCase.what;
    EXPECT_TRUE(screen.contains(frame)) << testCase.what;
  }
  // A second screen to the right: coordinates stay those of the screen.
  EXPECT_EQ(Popover::frameFor(size, QRect(3100, 0, 24, 24), {}, QRect(1920, 0, 1280, 1024)),
            QRect(2850, 28, 350, 520));
}

// Gives each test a popover with a 300 x 200 label, not yet shown, and a second window that is
// already exposed. That window lies at (100, 600), clear of where the tests open the popover, so a
// click on it is an outside click.
class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = new QLabel(QStringLiteral("content"));
    content->setFixedSize(300, 200);
    popover.setContentView(content);
    other.setWindowTitle(QStringLiteral("another window"));
    other.resize(200, 100);
    other.move(100, 600);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  }

  // Uses the anchor of the first placement case, which is why the tests can expect a top of 28 and
  // a centre near 911.
  void open() {
    popover.show(QRect(900, 0, 24, 24), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
  }

  Popover popover;
  QLabel* content = nullptr;
  // Without a parent the button is a top-level window, so it can take clicks and activation of its
  // own.
  QPushButton other{QStringLiteral("elsewhere")};
};

TEST_F(PopoverTest, ShowsItsContentUnderTheAnchor) {
  open();
  EXPECT_TRUE(popover.isShown());
  EXPECT_EQ(popover.size(), QSize(302, 202)) << "the content's size and a border";
  EXPECT_EQ(popover.geometry().top(), 28);
  EXPECT_TRUE(popover.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(popover.windowFlags().testFlag(Qt::FramelessWindowHint));

  auto* larger = new QLabel(QStringLiteral("larger"));
  larger->setFixedSize(320, 400);
  popover.setContentView(larger);
  EXPECT_TRUE(popover.isShown()) << "the content changes in place";
  EXPECT_EQ(popover.contentView(), larger);
  EXPECT_EQ(popover.size(), QSize(322, 402));
  EXPECT_EQ(popover.geometry().top(), 28) << "still under the icon, not under its own old frame";
  // One pixel of tolerance is needed because centres round down: a width of 322 centred on 911
  // spans 750 to 1071, whose centre reads as 910.
  EXPECT_LE(std::abs(popover.geometry().center().x() - 911), 1) << "centred on the icon";
  // Puts the first label back through the old pointer, so replacing a content view must not delete
  // it.
  popover.setContentView(content);
  EXPECT_EQ(popover.contentView(), content) << "earlier content is kept for reuse";
}

TEST_F(PopoverTest, ANewContentKeepsItAboveAnIconAtTheBottom) {
  popover.show(QRect(1800, 1050, 30, 30), false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
  // The frame ends four free pixels above the icon's top: 1050 - 5 = 1045.
  EXPECT_EQ(popover.geometry().bottom(), 1045);
  auto* larger = new QLabel(QStringLiteral("larger"));
  larger->setFixedSize(320, 400);
  popover.setContentView(larger);
  // The height grows from 202 to 402, so the top has to move up by 200. Keeping the old top of 844
  // would push the bottom down to 1245.
  EXPECT_EQ(popover.geometry().bottom(), 1045) << "its bottom stays over the icon";
}

TEST_F(PopoverTest, AnOutsideClickClosesItUnlessTheHandlerVetoes) {
  bool mayClose = true;
  int asked = 0;
  // The handler reads mayClose by reference, so the test can change the answer between clicks
  // without setting a new handler.
  popover.setShouldClose([&] {
    ++asked;
    return mayClose;
  });
  open();
  QTest::mouseClick(content, Qt::LeftButton);
  EXPECT_TRUE(popover.isShown()) << "a click inside keeps it open";

  mayClose = false;
  QTest::mouseClick(&other, Qt::LeftButton);
  // At least one call, not exactly one: the test leaves open how often a single click asks. For
  // the same reason the count is taken afresh before Escape.
  EXPECT_GE(asked, 1);
  EXPECT_TRUE(popover.isShown()) << "vetoed";
  const int askedBeforeEscape = asked;
  QTest::keyClick(&popover, Qt::Key_Escape);
  EXPECT_GT(asked, askedBeforeEscape);
  EXPECT_TRUE(popover.isShown()) << "Escape is vetoed too";
  // A vetoed attempt must not be recorded as a close, or the popover would report a closing that
  // never happened.
  EXPECT_FALSE(popover.closedTransientlyWithin(std::chrono::seconds(10)));

  mayClose = true;
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(popover.closedTransientlyWithin(std::chrono::seconds(10)));

  // close() closes whatever the handler says.
  mayClose = false;
  open();
  // The handler still vetoes here, so only a close() that goes past it can hide the popover.
  popover.close();
  EXPECT_FALSE(popover.isShown());
}

TEST_F(PopoverTest, AClickInAMenuOfItsContentKeepsItOpen) {
  open();
  // The menu is a separate window, so a click in it lands outside the popover's own window. Its
  // parent, the content, is what ties it to the popover.
  QMenu menu(content);
  bool chosen = false;
  QObject::connect(menu.addAction(QStringLiteral("Delete")), &QAction::triggered, [&] { chosen = true; });
  menu.popup(popover.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // actionGeometry() is in the menu's own coordinates, which is what mouseClick() expects for its
  // target widget.
  const QRect entry = menu.actionGeometry(menu.actions().first());
  QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, entry.center());
  // Shows that the click really reached the entry; without this, a popover that stayed open would
  // prove nothing.
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(popover.isShown());
}

TEST_F(PopoverTest, LosingFocusToAnotherWindowClosesIt) {
  open();
  popover.activateWindow();
  // Focus can only be lost once it was held, so the test is skipped where the popover never
  // becomes active.
  if (!QTest::qWaitForWindowActive(&popover)) GTEST_SKIP() << "the display gives no focus to the popover";
  other.activateWindow();
  // Activation changes arrive as events from the display, so this polls for up to five seconds
  // instead of checking at once. No handler is set here, so nothing vetoes the close.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popover.isShown(); }, 5000));
}

}  // namespace
}  // namespace kelvo
