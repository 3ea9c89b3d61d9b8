/*
 * Checks the two static layout functions of StyledButton with plain numbers, without creating a
 * button.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controls/styled_button.h"

namespace kelvo {
namespace {

struct TitleCase {
  const char* name;
  QSizeF text;
  QSizeF bounds;
  qreal imageWidth;
  qreal titleYPosition;
  QRectF expected;
};

class TitleLayoutTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleLayoutTest, FrameOfTheTitle) {
  const TitleCase& c = GetParam();
  const QRectF frame =
      StyledButton::titleLayerFrame(c.text, c.bounds, c.imageWidth, c.titleYPosition);
  EXPECT_EQ(frame, c.expected) << c.name;
  EXPECT_TRUE(std::isfinite(frame.x()) && std::isfinite(frame.y()) &&
              std::isfinite(frame.width()) && std::isfinite(frame.height()));
}

// With an image width of 16 and a title position of 2, x = (200 - 100) / 2 + 16 = 66, y = (40 -
// 16) / 2 + 2 = 14 and the height is 16 - 2 * 2 = 12. An inset of 10 would leave -4, which becomes
// 0. Text wider than the button gives a negative x: (100 - 120) / 2 = -10.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleLayoutTest,
    ::testing::Values(
        TitleCase{"centred", {100, 16}, {200, 40}, 0, 0, {50, 12, 100, 16}},
        TitleCase{"inset by the title position", {100, 16}, {200, 40}, 0, 2, {50, 14, 100, 12}},
        TitleCase{"moved right by the image", {100, 16}, {200, 40}, 16, 2, {66, 14, 100, 12}},
        TitleCase{"halves round away from zero", {101, 16}, {200, 41}, 0, 2, {50, 15, 101, 12}},
        TitleCase{
            "a wide image leaves the text width", {100, 16}, {200, 40}, 60, 2, {110, 14, 100, 12}},
        TitleCase{"a large inset leaves no height", {100, 16}, {200, 40}, 0, 10, {50, 22, 100, 0}},
        TitleCase{"wider than the button", {120, 16}, {100, 20}, 0, 0, {-10, 2, 120, 16}}));

TEST(ImageLayoutTest, TheImageEndsEightBeforeTheTitleCentredOnIt) {
  const QRectF title(66, 14, 100, 12);
  const QRectF image = StyledButton::imageViewFrame(title, QSizeF(16, 10));
  // x is 66 - 8 - 16 = 42, and the title's centre at y = 20 less half of 10 gives 15.
  EXPECT_EQ(image, QRectF(42, 15, 16, 10));
  EXPECT_EQ(image.right(), title.left() - 8);
}

}  // namespace
}  // namespace kelvo
