// Placement and size arithmetic of the editor: fitting a size in a box, the
// filter canvas and radii, ratios, and normalised redaction boxes.
#include "core/aspect_ratio_calculator.h"
#include "editor/image_canvas_renderer.h"
#include "editor/image_filters_renderer.h"
#include "editor/image_fitting_rect_calculator.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using Input = FiltersRendererInput;

// Checks the editor's placement arithmetic on plain numbers, without drawing a pixel. Most tests
// hold a table of named cases and loop over it, printing the case name on a mismatch, so a new
// rule usually needs just a new row. The filter tests go through ImageFiltersRenderer::geometry,
// which turns an image size and a FiltersRendererInput into canvas size, picture rectangle, corner
// radius and shadows. The expected values also pin the rounding, which differs from one quantity
// to the next.
TEST(ImageFittingRectCalculatorTest, PlacesSizeByScalingMode) {
  const QRectF box(0, 0, 100, 100);
  struct Case {
    const char* name;
    QSizeF size;
    QRectF bounds;
    ImageScaling scaling;
    // Expected rectangles are centred in the bounds: 200x50 scaled by 0.5 is 100x25, leaving (100
    // - 25) / 2 = 37.5 above and below. With no scaling an oversized picture gets a negative
    // origin, here (100 - 200) / 2 = -50. A size with a zero side comes back unscaled at (0, 0),
    // not at the origin of the bounds, whatever the scaling mode.
    QRectF expected;
  } cases[] = {
      {"larger, down", {200, 50}, box, ImageScaling::proportionallyDown, {0, 37.5, 100, 25}},
      {"smaller, down keeps size", {40, 20}, box, ImageScaling::proportionallyDown, {30, 40, 40, 20}},
      {"smaller, up or down", {40, 20}, box, ImageScaling::proportionallyUpOrDown, {0, 25, 100, 50}},
      {"axes independently", {40, 20}, QRectF(10, 20, 60, 30), ImageScaling::axesIndependently, {10, 20, 60, 30}},
      {"none", {200, 50}, box, ImageScaling::none, {-50, 25, 200, 50}},
      {"zero width", {0, 20}, QRectF(5, 5, 10, 10), ImageScaling::proportionallyDown, {0, 0, 0, 20}},
      {"zero height", {30, 0}, box, ImageScaling::axesIndependently, {0, 0, 30, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageFittingRectCalculator().fittingRect(c.size, c.bounds, c.scaling), c.expected) << c.name;
}

TEST(AspectRatioCalculatorTest, ReducesToLowestTerms) {
  // Both sides are divided by their greatest common divisor, here 120. When one side is zero the
  // divisor is the other side, so 0 by 7 gives 0:1; when both are zero there is nothing to divide
  // by and 0:0 must come back.
  EXPECT_EQ(AspectRatioCalculator::calculate(1920, 1080), (AspectRatio{16, 9}));
  EXPECT_EQ(AspectRatioCalculator::calculate(1440, 900), (AspectRatio{8, 5}));
  EXPECT_EQ(AspectRatioCalculator::calculate(0, 0), (AspectRatio{0, 0}));
  EXPECT_EQ(AspectRatioCalculator::calculate(0, 7), (AspectRatio{0, 1}));
  EXPECT_EQ(AspectRatioCalculator::calculate(7.9, 0), (AspectRatio{1, 0}));
}

TEST(FiltersRendererGeometryTest, PaddingsGrowTheCanvas) {
  struct Case {
    const char* name;
    QSize image;
    std::vector<Input::Padding> paddings;
    // Percent paddings are measured on the shorter side and added to both ends of each axis: 10%
    // of 500 is 50, so 1000x500 grows to 1100x600. A second one starts from 600 and adds 60 a
    // side. The 16:9 rows fit the longer side into the smaller term: 1600 / 9 rounds up to 178,
    // and 178 x 16 by 178 x 9 is 2848x1602. Rounding up keeps the canvas from being smaller than
    // the picture.
    QSize canvas;
  } cases[] = {
      {"none", {1000, 500}, {}, {1000, 500}},
      {"percent of the shorter side", {1000, 500}, {Input::Padding::singleAllSidesPercents(0.1)}, {1100, 600}},
      {"second percent works from the grown canvas",
       {1000, 500},
       {Input::Padding::singleAllSidesPercents(0.1), Input::Padding::singleAllSidesPercents(0.1)},
       {1220, 720}},
      {"percent rounds up", {333, 333}, {Input::Padding::singleAllSidesPercents(0.1)}, {401, 401}},
      {"percent zero ignored", {1000, 500}, {Input::Padding::singleAllSidesPercents(0)}, {1000, 500}},
      {"percent negative ignored", {1000, 500}, {Input::Padding::singleAllSidesPercents(-0.2)}, {1000, 500}},
      {"percent above one ignored", {1000, 500}, {Input::Padding::singleAllSidesPercents(1.5)}, {1000, 500}},
      {"percent of exactly one applied", {1000, 500}, {Input::Padding::singleAllSidesPercents(1)}, {2000, 1500}},
      {"pixels", {10, 20}, {Input::Padding::singleAllSides(5)}, {20, 30}},
      {"edges truncated", {10, 20}, {Input::Padding::edges(QMarginsF(1.9, 2.5, 3.2, 4.99))}, {14, 26}},
      {"16:9 from 1600", {1600, 900}, {Input::Padding::aspectRatio({16, 9})}, {2848, 1602}},
      {"16:9 from 1000", {1000, 1000}, {Input::Padding::aspectRatio({16, 9})}, {1792, 1008}},
      {"16:9 from a tall picture holds it", {300, 1000}, {Input::Padding::aspectRatio({16, 9})}, {1792, 1008}},
      {"zero ratio keeps a square", {300, 200}, {Input::Padding::aspectRatio({0, 9})}, {300, 300}},
  };
  for (const Case& c : cases) {
    Input input;
    input.paddings = c.paddings;
    EXPECT_EQ(ImageFiltersRenderer::geometry(c.image, input).canvasSize, c.canvas) << c.name;
  }
}

TEST(FiltersRendererGeometryTest, PictureIsCentredAndWidenedOnOddRemainders) {
  Input input;
  input.paddings = {Input::Padding::aspectRatio({16, 9})};
  // The canvas is 2848x1602, so the margins are (2848 - 1600) / 2 = 624 and (1602 - 900) / 2 =
  // 351.
  EXPECT_EQ(ImageFiltersRenderer::geometry({1600, 900}, input).imageRect, QRect(624, 351, 1600, 900));
  // Uneven edges only size the canvas: the picture stays centred.
  input.paddings = {Input::Padding::edges(QMarginsF(0, 0, 11, 0))};
  // The canvas is 21 wide, which leaves 11 spare pixels beside a picture of 10. Each side gets 5
  // and the picture is widened to 11, so that 5 + 11 + 5 fills the canvas exactly.
  EXPECT_EQ(ImageFiltersRenderer::geometry({10, 10}, input).imageRect, QRect(5, 0, 11, 10));
}

TEST(FiltersRendererGeometryTest, CornerRadiiAndShadows) {
  struct Case {
    const char* name;
    std::optional<Input::CornerRadius> radius;
    // A relative radius is a share of half the shorter side, so 0.5 of 250 is 125. Both kinds end
    // up between 0 and 250, the point where the short ends become half circles.
    int expected;
  } cases[] = {
      {"none", std::nullopt, 0},
      {"relative half", Input::CornerRadius::relative(0.5), 125},
      {"relative whole", Input::CornerRadius::relative(1.0), 250},
      {"pixels round down", Input::CornerRadius::pixels(12.9), 12},
      {"beyond half the short side is clamped", Input::CornerRadius::pixels(900), 250},
      {"negative is clamped", Input::CornerRadius::pixels(-4), 0},
  };
  for (const Case& c : cases) {
    Input input;
    input.imageCornerRadius = c.radius;
    EXPECT_EQ(ImageFiltersRenderer::geometry({1000, 500}, input).cornerRadius, c.expected) << c.name;
  }

  Input input;
  // Relative shadows are measured on the whole shorter side, unlike the radii: a blur of 0.1 is
  // 50, and an x of 0.011 is 5.5, which comes out as 6. Offsets keep their sign and the shadows
  // keep their order.
  input.shadows = {Input::Shadow::relative(0, 0, 0.1), Input::Shadow::relative(0.011, -0.5, 0.0, QColor(Qt::red)),
                   Input::Shadow::pixels(3, 4, 5)};
  const auto shadows = ImageFiltersRenderer::geometry({1000, 500}, input).shadows;
  ASSERT_EQ(shadows.size(), 3u);
  EXPECT_EQ((std::tuple{shadows[0].x, shadows[0].y, shadows[0].blur}), (std::tuple{0, 0, 50}));
  EXPECT_EQ(shadows[0].color, QColor(0, 0, 0, 85));  // the default: black at a third
  EXPECT_EQ((std::tuple{shadows[1].x, shadows[1].y, shadows[1].blur}), (std::tuple{6, -250, 0}));
  EXPECT_EQ(shadows[1].color, QColor(Qt::red));
  EXPECT_EQ((std::tuple{shadows[2].x, shadows[2].y, shadows[2].blur}), (std::tuple{3, 4, 5}));
}

TEST(ImageCanvasRendererTest, NormalisedBoxesCountFromTheBottomLeft) {
  // The top edge is found by flipping: (1 - 0 - 0.25) x 100 = 75. The box below reaches 0.75 +
  // 0.25 = 1, so its top lands on row 0.
  EXPECT_EQ(imageRectForNormalizedRect(QRectF(0.1, 0.0, 0.5, 0.25), 200, 100), QRectF(20, 75, 100, 25));
  EXPECT_EQ(imageRectForNormalizedRect(QRectF(0, 0.75, 1, 0.25), 200, 100), QRectF(0, 0, 200, 25));
}

}  // namespace
}  // namespace kelvo
