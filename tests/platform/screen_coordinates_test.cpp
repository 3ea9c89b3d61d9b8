/*
 * Checks the conversion between X11 coordinates, where y grows downwards from the top, and global
 * coordinates, where y grows upwards from the bottom-left corner of the main screen. Most tests
 * run a table of cases through ScreenCoordinates in both directions, either built from a main
 * screen rectangle or taken from arrangeScreens, which also orders the screens and works out their
 * frames. Later tests add scaled monitors, whose root pixels differ from X11 coordinates by a
 * ratio about their own top-left corner. The last one checks that FixedScreenProvider hands out
 * what it was given.
 */
#include "platform/screen/fixed_screen_provider.h"
#include "platform/screen/screen_arrangement.h"
#include "platform/screen/screen_coordinates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the Qt types, which is not the global one when Qt is built with its own namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* os) { PrintTo(QRectF(r), os); }
QT_END_NAMESPACE

namespace kelvo {
namespace {

// The test desktop: 1920x1080 primary at X11 (0, 0), 1280x1024 to its right.
const X11Screen kPrimary{QStringLiteral("DUMMY0"),
                         QStringLiteral("Dummy 1080p"),
                         QRect(0, 0, 1920, 1080),
                         QRect(0, 24, 1920, 1056),
                         1.0,
                         QSizeF(508, 286),
                         true};
// The empty model name and the empty physical size are deliberate: the arrangement test checks
// what becomes of them.
const X11Screen kRight{
    QStringLiteral("DUMMY1"), QString(), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), 1.0, QSizeF(), false};

// The origin is X11 (0, 1080), so a point's y becomes 1080 - y. A rectangle is named by its top
// edge in X11 and its bottom edge here, so its y becomes 1080 - (y + height).
const ScreenCoordinates kDesktop = ScreenCoordinates::forMainScreen(QRectF(0, 0, 1920, 1080));

TEST(ScreenCoordinatesTest, RectanglesBothWaysOnTheTestDesktop) {
  struct Case {
    const char* name;
    QRectF global;
    QRectF x11;
  };
  // The window at global y 200 with height 400 has its top edge at 600, which is X11 row 1080 -
  // 600 = 480. The right screen is 56 rows shorter than the main one and top-aligned, so its
  // bottom edge lies at 1080 - 1024 = 56.
  const std::vector<Case> cases = {
      {"the main screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {"the right screen, top-aligned with the main one", {1920, 56, 1280, 1024}, {1920, 0, 1280, 1024}},
      {"a window on the main screen", {100, 200, 300, 400}, {100, 480, 300, 400}},
      {"a window at the main screen's top-left corner", {0, 880, 300, 200}, {0, 0, 300, 200}},
      {"a window on the right screen", {2000, 80, 100, 100}, {2000, 900, 100, 100}},
      {"a window across both screens", {1820, 500, 200, 100}, {1820, 480, 200, 100}},
      {"below the right screen, on no screen", {1920, 46, 10, 10}, {1920, 1024, 10, 10}},
      {"left of the main screen, fractional", {-10.5, 0.25, 5.5, 2}, {-10.5, 1077.75, 5.5, 2}},
      {"an empty rectangle", {50, 60, 0, 0}, {50, 1020, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kDesktop.globalToX11(c.global), c.x11);
    EXPECT_EQ(kDesktop.x11ToGlobal(c.x11), c.global);
    // The fractions in the table are halves and quarters, which a double holds exactly, so the
    // round trips lose nothing.
    EXPECT_EQ(kDesktop.x11ToGlobal(kDesktop.globalToX11(c.global)), c.global);
    EXPECT_EQ(kDesktop.globalToX11(kDesktop.x11ToGlobal(c.x11)), c.x11);
  }
}

// A point has no height to subtract, so a pixel row maps to the global y of its upper edge: row 0
// to 1080 and row 1079 to 1, while 0 is already the row below the screen.
TEST(ScreenCoordinatesTest, PointsFollowPixelRows) {
  struct Case {
    const char* name;
    QPointF x11;
    QPointF global;
  };
  const std::vector<Case> cases = {
      {"main screen, top-left pixel", {0, 0}, {0, 1080}},
      {"main screen, bottom-right pixel", {1919, 1079}, {1919, 1}},
      {"main screen, just below its last row", {0, 1080}, {0, 0}},
      {"right screen, top-left pixel", {1920, 0}, {1920, 1080}},
      {"right screen, bottom-right pixel", {3199, 1023}, {3199, 57}},
      {"fractional", {10.5, 20.25}, {10.5, 1059.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kDesktop.x11ToGlobal(c.x11), c.global);
    EXPECT_EQ(kDesktop.globalToX11(c.global), c.x11);
  }
}

TEST(ScreenCoordinatesTest, MainScreenAwayFromTheX11Origin) {
  // The primary monitor on the right, a smaller one on its left whose bottom
  // lines up with the primary's bottom.
  const auto coordinates = ScreenCoordinates::forMainScreen(QRectF(1280, 0, 1920, 1080));
  // The origin is the bottom-left corner of the main screen: x 1280, y 0 + 1080.
  EXPECT_EQ(coordinates.originInX11(), QPointF(1280, 1080));
  EXPECT_EQ(coordinates.x11ToGlobal(QRectF(1280, 0, 1920, 1080)), QRectF(0, 0, 1920, 1080));
  // Left of the main screen x turns negative, 0 - 1280, and y is 1080 - (56 + 1024) = 0 because
  // the bottoms line up.
  EXPECT_EQ(coordinates.x11ToGlobal(QRectF(0, 56, 1280, 1024)), QRectF(-1280, 0, 1280, 1024));
  EXPECT_EQ(coordinates.globalToX11(QRectF(-1280, 0, 1280, 1024)), QRectF(0, 56, 1280, 1024));
  EXPECT_EQ(coordinates.x11ToGlobal(QPointF(1280, 0)), QPointF(0, 1080));

  // A main screen below the X11 origin (a monitor stacked above it).
  const auto stacked = ScreenCoordinates::forMainScreen(QRectF(0, 1024, 1920, 1080));
  // Here the origin is at y 1024 + 1080 = 2104, so the upper monitor starts at 2104 - 1024 = 1080,
  // right on top of the main screen.
  EXPECT_EQ(stacked.x11ToGlobal(QRectF(0, 0, 1280, 1024)), QRectF(0, 1080, 1280, 1024));
  EXPECT_EQ(stacked.globalToX11(QRectF(0, 0, 1920, 1080)), QRectF(0, 1024, 1920, 1080));
}

// The edges are rounded, not the size, so two rectangles that share an edge still share it in
// pixels. The price is a width or height that may differ by one from the rounded size.
TEST(ScreenCoordinatesTest, WindowPlacementRoundsEachEdge) {
  EXPECT_EQ(kDesktop.globalToX11Pixels(QRectF(100, 200, 300, 400)), QRect(100, 480, 300, 400));
  // X11 (10.4, 1008.9) to (110.6, 1059.4): edges 10, 1009, 111, 1059.
  EXPECT_EQ(kDesktop.globalToX11Pixels(QRectF(10.4, 20.6, 100.2, 50.5)), QRect(10, 1009, 101, 50));
  // The x edges -0.4 and 0 both round to 0, which leaves no width. The y edges 1079.4 and 1079.6
  // round to 1079 and 1080, which leaves one row.
  EXPECT_EQ(kDesktop.globalToX11Pixels(QRectF(-0.4, 0.4, 0.4, 0.2)), QRect(0, 1079, 0, 1));
}

// The upper edge is inside and the lower one outside because a pixel is named by its top-left
// corner: row 0 of the screen arrives here as y 1080 and must count, while row 1080, just past the
// end, arrives as 0 and must not.
TEST(ScreenCoordinatesTest, MouseInRectKeepsLeftAndUpperEdgesOnly) {
  const QRectF rect(0, 0, 1920, 1080);
  struct Case {
    const char* name;
    QPointF point;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"inside", {960, 540}, true},         {"left edge", {0, 540}, true},
      {"right edge", {1920, 540}, false},   {"upper edge", {960, 1080}, true},
      {"lower edge", {960, 0}, false},      {"upper-left corner", {0, 1080}, true},
      {"lower-left corner", {0, 0}, false}, {"just inside the lower edge", {960, 0.5}, true},
      {"above", {960, 1081}, false},        {"left of it", {-1, 540}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mouseInRect(c.point, rect), c.inside);
  }
}

TEST(ScreenCoordinatesTest, EveryPixelOfAScreenIsInItsOwnFrameOnly) {
  const ScreenArrangement arrangement = arrangeScreens({kPrimary, kRight});
  ASSERT_EQ(arrangement.screens.size(), 2);
  const QRectF main = arrangement.screens[0].frame;
  const QRectF right = arrangement.screens[1].frame;
  struct Case {
    QPoint x11;
    bool inMain;
    bool inRight;
  };
  // The cases sit on the borders. X11 (1920, 0) has the x of the main frame's right edge, which is
  // outside, and of the right frame's left edge, which is inside. X11 (1920, 1024) becomes y 56,
  // the lower edge of the right frame, so no screen has it.
  const std::vector<Case> cases = {
      {{0, 0}, true, false},       {{1919, 0}, true, false},     {{0, 1079}, true, false},
      {{1919, 1079}, true, false}, {{1920, 0}, false, true},     {{3199, 1023}, false, true},
      {{1920, 1023}, false, true}, {{1920, 1024}, false, false}, {{0, 1080}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "X11 pixel " << c.x11.x() << "," << c.x11.y());
    const QPointF point = arrangement.coordinates.x11ToGlobal(QPointF(c.x11));
    EXPECT_EQ(mouseInRect(point, main), c.inMain);
    EXPECT_EQ(mouseInRect(point, right), c.inRight);
  }
}

TEST(ScreenArrangementTest, TheTestDesktop) {
  const ScreenArrangement arrangement = arrangeScreens({kPrimary, kRight});
  EXPECT_EQ(arrangement.coordinates, ScreenCoordinates(QPointF(0, 1080)));
  ASSERT_EQ(arrangement.screens.size(), 2);

  const Screen& main = arrangement.screens[0];
  EXPECT_EQ(main.id, QStringLiteral("DUMMY0"));
  EXPECT_EQ(main.name, QStringLiteral("Dummy 1080p"));
  EXPECT_EQ(main.frame, QRectF(0, 0, 1920, 1080));
  // The panel's rows come off the top, so in global coordinates the height shrinks while y stays
  // 1080 - (24 + 1056) = 0.
  EXPECT_EQ(main.visibleFrame, QRectF(0, 0, 1920, 1056)) << "a panel across the top takes 24 rows";
  EXPECT_EQ(main.backingScaleFactor, 1.0);
  EXPECT_EQ(main.physicalSize, QSizeF(508, 286));
  EXPECT_EQ(main.resolution, QSizeF(72, 72));

  const Screen& right = arrangement.screens[1];
  EXPECT_EQ(right.id, QStringLiteral("DUMMY1"));
  EXPECT_EQ(right.name, QStringLiteral("DUMMY1")) << "no model: the id names it";
  EXPECT_EQ(right.frame, QRectF(1920, 56, 1280, 1024));
  EXPECT_EQ(right.visibleFrame, right.frame);
  // A default QSizeF has negative sides and counts as empty, so an unknown size can be told from a
  // real one.
  EXPECT_TRUE(right.physicalSize.isEmpty());
}

TEST(ScreenArrangementTest, MainScreenChoiceAndOrder) {
  // The primary is neither first nor at the X11 origin, so both the reordering and the shift of
  // the origin show in the results.
  X11Screen left{QStringLiteral("L"), {}, QRect(0, 0, 1280, 1024), {}, 2.0, {}, false};
  X11Screen middle{QStringLiteral("M"), {}, QRect(1280, 0, 1920, 1080), {}, 1.0, {}, true};
  X11Screen right{QStringLiteral("R"), {}, QRect(3200, 0, 800, 600), {}, 1.0, {}, false};

  const ScreenArrangement withPrimary = arrangeScreens({left, middle, right});
  ASSERT_EQ(withPrimary.screens.size(), 3);
  EXPECT_EQ(withPrimary.screens[0].id, QStringLiteral("M")) << "the primary comes first";
  EXPECT_EQ(withPrimary.screens[1].id, QStringLiteral("L"));
  EXPECT_EQ(withPrimary.screens[2].id, QStringLiteral("R"));
  EXPECT_EQ(withPrimary.screens[0].frame, QRectF(0, 0, 1920, 1080));
  // The frame keeps its 1280 x 1024 although the ratio is 2: arrangeScreens takes sizes as already
  // divided, and the ratio shows up in the scale factor and the resolution, 72 * 2 = 144.
  EXPECT_EQ(withPrimary.screens[1].frame, QRectF(-1280, 56, 1280, 1024));
  EXPECT_EQ(withPrimary.screens[2].frame, QRectF(1920, 480, 800, 600));
  EXPECT_EQ(withPrimary.screens[1].backingScaleFactor, 2.0);
  EXPECT_EQ(withPrimary.screens[1].resolution, QSizeF(144, 144));

  // The geometry stays the same and just the flag goes, so the origin moves to the bottom-left of
  // the first monitor, (0, 1024). The middle one is taller, so its bottom lies at 1024 - 1080 =
  // -56.
  middle.primary = false;
  const ScreenArrangement withoutPrimary = arrangeScreens({left, middle, right});
  ASSERT_EQ(withoutPrimary.screens.size(), 3);
  EXPECT_EQ(withoutPrimary.screens[0].id, QStringLiteral("L")) << "no primary: the first monitor is the main one";
  EXPECT_EQ(withoutPrimary.screens[0].frame, QRectF(0, 0, 1280, 1024));
  EXPECT_EQ(withoutPrimary.screens[1].frame, QRectF(1280, -56, 1920, 1080));

  const ScreenArrangement none = arrangeScreens({});
  EXPECT_TRUE(none.screens.isEmpty());
  EXPECT_EQ(none.coordinates, ScreenCoordinates());
}

// Monitors as Qt reports them when scaled: each keeps its root top-left
// corner, its size is divided by its ratio.
X11Screen scaledScreen(const char* id, QRect rootPixels, double ratio, bool primary) {
  // A 1280 x 1024 monitor at root (1920, 0) with ratio 2 becomes 640 x 512, still at (1920, 0).
  // Shrinking sizes but not corners leaves gaps between scaled screens in X11 coordinates.
  const QRect x11(rootPixels.topLeft(), (QSizeF(rootPixels.size()) / ratio).toSize());
  return {QString::fromLatin1(id), {}, x11, x11, ratio, {}, primary};
}

TEST(ScreenCoordinatesTest, RootPixelsGoThroughTheScreenThatHoldsTheRectangle) {
  struct Case {
    const char* name;
    QList<X11Screen> screens;
    // A rectangle in global coordinates and the root pixels it covers.
    QRectF global;
    QRect pixels;
  };
  const QRect big(0, 0, 1920, 1080);
  const QRect rightOfBig(1920, 0, 1280, 1024);
  // A root pixel is the screen's corner plus the X11 distance from that corner times the ratio. In
  // the second case the top edge is 780, so X11 y is 1080 - 780 = 300 and the pixel row 600; x is
  // 1920 + 50 * 2 = 2020. In the last case 100 of the 120 columns lie on the main screen, so its
  // ratio 1 applies to the whole rectangle, the part on the other screen included.
  const std::vector<Case> cases = {
      {"unscaled: the same numbers", {kPrimary, kRight}, {2000, 80, 100, 100}, {2000, 900, 100, 100}},
      {"only the right one at 2 (\"1;2\"), on it",
       {scaledScreen("A", big, 1, true), scaledScreen("B", rightOfBig, 2, false)},
       {1920 + 50, 1080 - 512 + 12, 300, 200},
       {1920 + 100, 600, 600, 400}},
      {"only the right one at 2 (\"1;2\"), on the main one",
       {scaledScreen("A", big, 1, true), scaledScreen("B", rightOfBig, 2, false)},
       {100, 200, 300, 400},
       {100, 480, 300, 400}},
      {"both at 2 (Xft.dpi 192), on the right one",
       {scaledScreen("A", big, 2, true), scaledScreen("B", rightOfBig, 2, false)},
       {1920, 540 - 512, 640, 512},
       rightOfBig},
      {"both at 2, on the main one",
       {scaledScreen("A", big, 2, true), scaledScreen("B", rightOfBig, 2, false)},
       {10, 20, 100, 50},
       {20, 940, 200, 100}},
      {"the second at 2 to the left, main at 1",
       {scaledScreen("L", QRect(0, 0, 1280, 1024), 2, false), scaledScreen("M", QRect(1280, 0, 1920, 1080), 1, true)},
       {-1280, 1080 - 512, 640, 512},
       {0, 0, 1280, 1024}},
      {"stacked, the lower one at 2 and offset in x",
       {scaledScreen("T", big, 1, true), scaledScreen("U", QRect(300, 1080, 1280, 1024), 2, false)},
       {300 + 10, -512, 100, 100},
       {320, 1080 + 824, 200, 200}},
      {"across two screens: the one it overlaps most",
       {scaledScreen("A", big, 1, true), scaledScreen("B", rightOfBig, 2, false)},
       {1820, 500, 120, 100},
       {1820, 480, 120, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenArrangement arrangement = arrangeScreens(c.screens);
    const QRect pixels = arrangement.coordinates.globalToRootPixels(c.global);
    EXPECT_EQ(pixels, c.pixels);
    // And back: the root pixel of the top-left corner names the same place.
    const QPointF corner = arrangement.coordinates.rootPixelsToX11(QPointF(pixels.topLeft()));
    // The way back has just a pixel to go by and must pick the same screen as the rectangle did.
    EXPECT_EQ(corner, arrangement.coordinates.globalToX11(c.global).topLeft());
  }
}

TEST(ScreenCoordinatesTest, RootPixelPointsBelongToTheScreenWhosePixelsTheyAre) {
  const ScreenArrangement arrangement =
      arrangeScreens({scaledScreen("A", QRect(0, 0, 1920, 1080), 2, true),
                      scaledScreen("B", QRect(1920, 0, 1280, 1024), 2, false)});
  const ScreenCoordinates& c = arrangement.coordinates;
  EXPECT_EQ(c.rootPixelsToX11(QPointF(1919, 1079)), QPointF(959.5, 539.5));
  EXPECT_EQ(c.rootPixelsToX11(QPointF(1920, 0)), QPointF(1920, 0)) << "the first pixel of the right screen";
  // Distances are halved from the screen's own corner: 1920 + (3199 - 1920) / 2 = 2559.5 and 1023
  // / 2 = 511.5.
  EXPECT_EQ(c.rootPixelsToX11(QPointF(3199, 1023)), QPointF(2559.5, 511.5));
  // The right screen ends at row 1024, so row 1050 has no ratio to apply.
  EXPECT_EQ(c.rootPixelsToX11(QPointF(3000, 1050)), QPointF(3000, 1050)) << "off every screen: unchanged";
  EXPECT_EQ(c.rootPixelsToX11(QRectF(1920, 0, 1280, 1024)), QRectF(1920, 0, 640, 512));
}

TEST(FixedScreenProviderTest, ServesWhatItWasGiven) {
  // Given in the wrong order on purpose: the primary still comes first and sets the origin.
  FixedScreenProvider provider({kRight, kPrimary}, QPointF(5, 6));
  ASSERT_EQ(provider.screens().size(), 2);
  EXPECT_EQ(provider.screens()[0].id, QStringLiteral("DUMMY0"));
  EXPECT_EQ(provider.coordinates(), kDesktop);
  EXPECT_EQ(provider.mouseLocation(), QPointF(5, 6));

  Screen odd;
  odd.id = QStringLiteral("odd");
  odd.frame = QRectF(100, 100, 640, 480);
  // This setter takes finished screens and coordinates and does not arrange them again: a lone
  // screen arranged from X11 would have its frame at (0, 0), while this one keeps (100, 100).
  provider.setScreens({odd}, ScreenCoordinates(QPointF(0, 580)));
  provider.setMouseLocation(QPointF(-1, -2));
  ASSERT_EQ(provider.screens().size(), 1);
  EXPECT_EQ(provider.screens()[0], odd);
  EXPECT_EQ(provider.coordinates().originInX11(), QPointF(0, 580));
  EXPECT_EQ(provider.mouseLocation(), QPointF(-1, -2));
}

}  // namespace
}  // namespace kelvo
