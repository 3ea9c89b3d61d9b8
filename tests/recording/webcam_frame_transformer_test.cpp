// The webcam's placement arithmetic: sticky places, the inside test, the drag
// clamp, the nearest place after a drop and the duet frame.
#include "recording/webcam/webcam_frame_transformer.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The source is wider than tall, so a mix-up of the two axes changes the expected numbers.
const QRectF kSource(0, 0, 400, 300);

struct OriginCase {
  WebcamStickyPlace place;
  QPointF origin;
};

// The margin is 15 and y grows upwards: for a 120 x 120 webcam, right is 400 - 120 - 15 = 265, top
// is 300 - 120 - 15 = 165 and bottom is 15. The middle places centre one axis without a margin,
// (300 - 120) / 2 = 90 and (400 - 120) / 2 = 140.
TEST(WebcamFrameTransformerTest, StickyPlacesKeepTheMarginInsideTheSource) {
  const OriginCase cases[] = {
      {WebcamStickyPlace::rightBottom, {265, 15}}, {WebcamStickyPlace::rightTop, {265, 165}},
      {WebcamStickyPlace::rightMid, {265, 90}},    {WebcamStickyPlace::leftBottom, {15, 15}},
      {WebcamStickyPlace::leftTop, {15, 165}},     {WebcamStickyPlace::leftMid, {15, 90}},
      {WebcamStickyPlace::topMid, {140, 165}},     {WebcamStickyPlace::bottomMid, {140, 15}},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(WebcamStickyFrameTransformer::webcamOrigin(c.place, kSource, {120, 120}), c.origin)
        << static_cast<int>(c.place);
  }
  // The source's own origin counts.
  EXPECT_EQ(WebcamStickyFrameTransformer::webcamOrigin(WebcamStickyPlace::rightBottom, {100, 50, 400, 300}, {120, 120}),
            QPointF(365, 65));
}

TEST(WebcamFrameTransformerTest, StoredRawValuesOutsideTheEightPlacesGiveNone) {
  // Ties the stored numbers to the enumerators: the valid ones run from 0 to 7 without a gap,
  // which the loop over places further down also relies on.
  for (int raw = 0; raw <= 7; ++raw) EXPECT_EQ(webcamStickyPlace(raw), static_cast<WebcamStickyPlace>(raw));
  EXPECT_EQ(webcamStickyPlace(8), std::nullopt);
  EXPECT_EQ(webcamStickyPlace(-1), std::nullopt);
}

// The limit itself still counts as inside: 301.5 + 100 = 401.5 is the source's right edge plus
// 1.5, while 301.6 is already out.
TEST(WebcamFrameTransformerTest, InsideTestAllowsTheOffsetAndNoMore) {
  const struct {
    QRectF frame;
    bool inside;
  } cases[] = {
      {{-1.5, -1.5, 100, 100}, true}, {{-1.6, 0, 100, 100}, false}, {{0, -1.6, 100, 100}, false},
      {{301.5, 201.5, 100, 100}, true}, {{301.6, 0, 100, 100}, false}, {{0, 201.6, 100, 100}, false},
  };
  const WebcamFrameTransformer transformer;
  for (const auto& c : cases) {
    EXPECT_EQ(WebcamFrameTransformer::isFrameInside(c.frame, kSource, transformer.sourceFrameOffset), c.inside)
        << c.frame.x() << "," << c.frame.y();
  }
}

// An edge that sticks out is brought to the grown source's edge, so x = 350 becomes 400 + 1.5 -
// 100 = 301.5. A frame too large to fit cannot satisfy both sides: 401.5 - 500 = -98.5 aligns the
// right edge and lets the left one stick out.
TEST(WebcamFrameTransformerTest, ClampMovesTheFrameBackWithoutResizingIt) {
  const struct {
    QRectF frame;
    QRectF clamped;
  } cases[] = {
      {{-50, 20, 100, 100}, {-1.5, 20, 100, 100}},
      {{350, 250, 100, 100}, {301.5, 201.5, 100, 100}},
      {{20, -40, 100, 100}, {20, -1.5, 100, 100}},
      {{50, 60, 100, 100}, {50, 60, 100, 100}},
      // Wider and taller than the grown source: right and top edges win.
      {{-10, -10, 500, 400}, {-98.5, -98.5, 500, 400}},
  };
  for (const auto& c : cases) EXPECT_EQ(WebcamFrameTransformer::clampedFrame(c.frame, kSource, 1.5), c.clamped);
}

TEST(WebcamFrameTransformerTest, NearestPlaceTakesEitherAxisAndKeepsTies) {
  // Centred in the source: rightMid wins on dy, topMid on dx, bottomMid ties.
  EXPECT_EQ(WebcamFrameTransformer::nearestStickyPlace({150, 100, 100, 100}, kSource), WebcamStickyPlace::topMid);
  // A frame lying exactly on a place must give that same place back, so dropping it again does not
  // make it jump.
  for (int raw = 0; raw <= 7; ++raw) {
    const auto place = static_cast<WebcamStickyPlace>(raw);
    const QPointF origin = WebcamStickyFrameTransformer::webcamOrigin(place, kSource, {100, 100});
    EXPECT_EQ(WebcamFrameTransformer::nearestStickyPlace({origin, QSizeF(100, 100)}, kSource), place) << raw;
  }
  // Near the top left corner.
  EXPECT_EQ(WebcamFrameTransformer::nearestStickyPlace({30, 160, 100, 100}, kSource), WebcamStickyPlace::leftTop);
}

// Growing by 1.5 on each side gives x = 98.5, y = 48.5 and a size of 403 x 303; half of that width
// is 201.5.
TEST(WebcamFrameTransformerTest, HalfLeftFrameCoversTheLeftHalfOfTheGrownSource) {
  EXPECT_EQ(WebcamFrameTransformer::halfLeftFrame({100, 50, 400, 300}), QRectF(98.5, 48.5, 201.5, 303));
}

TEST(WebcamFrameTransformerTest, ErrorsDescribeThemselves) {
  EXPECT_EQ(description(WebcamFrameTranformerError::webcamFrameIsOutOfBounds), "Webcam frame is out of bounds");
  EXPECT_EQ(description(WebcamFrameTranformerError::webcamFrameIsTooSmall), "Webcam is too small");
}

}  // namespace
}  // namespace kelvo
