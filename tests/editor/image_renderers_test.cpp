// Pixels out of the renderers: the flattened PNG, the filter presets'
// drawing, rotation and resizing.
#include "core/image_dpi_helper.h"
#include "editor/image_canvas_renderer.h"
#include "editor/image_filters_renderer.h"
#include "editor/resize_processor.h"
#include "editor/rotate_processor.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Draws small flat-coloured pictures through the renderers and processors and reads single pixels
// back. The canvas renderer returns PNG bytes, so its tests decode them first, while the filter
// and resize calls hand back an image in a result that must be checked with ok() before its value
// is used. Rotation returns an optional instead, empty on failure. Probe points are picked so that
// a flipped axis or an offset of the wrong sign would change the colour found there.
QImage solid(int w, int h, QColor color) {
  // The format has an alpha channel, which the fully transparent picture further down needs. A new
  // QImage holds uninitialised pixels, so the fill has to come before any use.
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Takes the bytes by value because QBuffer wants a pointer to an array it may modify. The result
// is empty when the file states no density.
std::optional<ImageDPI> dpiOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return ImageDPIHelper().imageDPI(buffer);
}

TEST(ImageCanvasRendererTest, WritesPngOfThePixelSizeWithItsDensityWhenKnown) {
  ImageCanvasRendererInput input;
  input.image = solid(30, 20, Qt::white);
  input.fileType = QStringLiteral("jpeg");  // PNG all the same

  auto plain = ImageCanvasRenderer().render(input);
  ASSERT_TRUE(plain.ok());
  // The hex escape ends at 89 because P is no hex digit, so these are the first four bytes of the
  // PNG signature.
  EXPECT_TRUE(plain.value().startsWith("\x89PNG"));
  // Naming the format keeps the decoder from accepting some other kind of file.
  const QImage decoded = QImage::fromData(plain.value(), "PNG");
  EXPECT_EQ(decoded.size(), QSize(30, 20));
  EXPECT_EQ(dpiOf(plain.value()), std::nullopt);

  input.imageDPI = ImageDPI{144, 144};
  auto dense = ImageCanvasRenderer().render(input);
  ASSERT_TRUE(dense.ok());
  // PNG stores density as whole pixels per metre, so 144 dpi is written as about 5669 and converts
  // back to 143.99 before rounding.
  EXPECT_EQ(dpiOf(dense.value()), (ImageDPI{144, 144}));
}

TEST(ImageCanvasRendererTest, CoversRecognisedAddressesInBlack) {
  ImageCanvasRendererInput input;
  input.image = solid(200, 100, Qt::white);
  // The lower quarter, left half (normalised, origin bottom left).
  input.obfuscatedEmails = QList<RecognizedEmail>{{QStringLiteral("a@b.cd"), QRectF(0, 0, 0.5, 0.25)}};
  auto rendered = ImageCanvasRenderer().render(input);
  ASSERT_TRUE(rendered.ok());
  const QImage image = QImage::fromData(rendered.value(), "PNG");
  // On 200x100 the box covers x from 0 to 100 and y from 75 to 100. The point (99, 76) lies just
  // inside its upper right corner. (10, 10) would turn black if the box were counted from the top,
  // and (150, 95) if it ran the full width.
  EXPECT_EQ(image.pixelColor(10, 95), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(99, 76), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(150, 95), QColor(Qt::white));

  // No list and an empty list must behave alike. The probe is a point that was black above, with
  // the same input otherwise.
  for (auto emails : {std::optional<QList<RecognizedEmail>>{}, std::optional(QList<RecognizedEmail>{})}) {
    input.obfuscatedEmails = emails;
    const QImage clean = QImage::fromData(ImageCanvasRenderer().render(input).value(), "PNG");
    EXPECT_EQ(clean.pixelColor(10, 95), QColor(Qt::white));
  }
}

TEST(ImageCanvasRendererTest, AnImageThatCannotBeReadIsAnError) {
  // The image of this input was never set, and the failure has to come back as a value in the
  // result.
  auto rendered = ImageCanvasRenderer().render(ImageCanvasRendererInput{});
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error().kind, ImageCanvasRendererError::Kind::cantGetOriginalImageRepresentation);
}

TEST(ImageFiltersRendererTest, EmptyInputRedrawsThePicture) {
  QImage image = solid(8, 6, Qt::blue);
  // One odd pixel in a corner shows up a flip or a shift, which a picture of a single colour would
  // hide.
  image.setPixelColor(0, 0, Qt::red);
  auto result = ImageFiltersRenderer().render(image, {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().size(), QSize(8, 6));
  EXPECT_EQ(result.value().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(result.value().pixelColor(7, 5), QColor(Qt::blue));
}

TEST(ImageFiltersRendererTest, TransparentAreasShowBlackUnderAShadowAndTheBackgroundWithout) {
  const QImage clear = solid(40, 40, Qt::transparent);
  FiltersRendererInput input;
  input.paddings = {FiltersRendererInput::Padding::singleAllSides(20)};
  input.background = FiltersRendererInput::Background::solidColor(Qt::white);
  auto plain = ImageFiltersRenderer().render(clear, input);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value().pixelColor(40, 40), QColor(Qt::white));

  input.shadows = {FiltersRendererInput::Shadow::pixels(0, 0, 10)};
  auto shadowed = ImageFiltersRenderer().render(clear, input);
  ASSERT_TRUE(shadowed.ok());
  EXPECT_EQ(shadowed.value().size(), QSize(80, 80));
  // Full black is expected here, not the grey that a translucent shadow would leave on white: the
  // area under the picture is solid as soon as there is a shadow.
  EXPECT_EQ(shadowed.value().pixelColor(40, 40), QColor(Qt::black));
  // The blur darkens the margin next to the picture but not the far corner.
  EXPECT_LT(shadowed.value().pixelColor(17, 40).lightness(), 255);
  EXPECT_EQ(shadowed.value().pixelColor(0, 0), QColor(Qt::white));
}

TEST(ImageFiltersRendererTest, ShadowOffsetPointsUpwards) {
  FiltersRendererInput input;
  input.paddings = {FiltersRendererInput::Padding::singleAllSides(20)};
  input.background = FiltersRendererInput::Background::solidColor(Qt::white);
  // The picture covers rows 20 to 59. Moved up by 15, its shadow covers rows 5 to 44 and shows at
  // row 10; moved down it would reach row 74 and blacken the second probe. With no blur the edges
  // are sharp enough for exact colours.
  input.shadows = {FiltersRendererInput::Shadow::pixels(0, 15, 0, QColor(Qt::black))};
  auto result = ImageFiltersRenderer().render(solid(40, 40, Qt::green), input);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().pixelColor(40, 10), QColor(Qt::black));  // above the picture
  EXPECT_EQ(result.value().pixelColor(40, 70), QColor(Qt::white));  // below it
}

TEST(ImageFiltersRendererTest, GradientRunsFromBlueAtTheLowerLeftToGreenAtTheUpperRight) {
  EXPECT_EQ(ImageFiltersRenderer::systemBlue(), QColor(0, 122, 255));
  EXPECT_EQ(ImageFiltersRenderer::systemGreen(), QColor(52, 199, 89));
  FiltersRendererInput input;
  input.paddings = {FiltersRendererInput::Padding::aspectRatio({16, 9})};
  input.background =
      FiltersRendererInput::Background::gradient(ImageFiltersRenderer::systemBlue(), ImageFiltersRenderer::systemGreen());
  auto result = ImageFiltersRenderer().render(solid(160, 90, Qt::red), input);
  ASSERT_TRUE(result.ok());
  const QImage& image = result.value();
  // 160 / 9 rounds up to 18, and 18 x 16 by 18 x 9 is 288x162.
  EXPECT_EQ(image.size(), QSize(288, 162));
  const QColor lowerLeft = image.pixelColor(0, image.height() - 1);
  const QColor upperRight = image.pixelColor(image.width() - 1, 0);
  // The bounds leave some room because a corner pixel need not have exactly the end colour of the
  // gradient.
  EXPECT_GT(lowerLeft.blue(), 240);
  EXPECT_LT(lowerLeft.red(), 10);
  EXPECT_GT(upperRight.green(), 190);
  EXPECT_LT(upperRight.blue(), 100);
  EXPECT_EQ(image.pixelColor(144, 81), QColor(Qt::red));  // the picture in the middle
}

TEST(ImageFiltersRendererTest, RoundedCornersAreClear) {
  FiltersRendererInput input;
  // On 100x50 this is a radius of 25, the largest possible. No background is set, so the cut
  // corner stays fully transparent.
  input.imageCornerRadius = FiltersRendererInput::CornerRadius::relative(1.0);
  auto result = ImageFiltersRenderer().render(solid(100, 50, Qt::red), input);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(result.value().pixelColor(50, 25), QColor(Qt::red));
}

TEST(ImageFiltersRendererTest, ErrorsEndTheCall) {
  using Kind = ImageSocialEditorRendererError::Kind;
  auto unreadable = ImageFiltersRenderer().render(QImage(), {});
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, Kind::cantGetCGImageFromImage);

  FiltersRendererInput shrinking;
  // Unlike a negative percentage, a negative pixel padding is applied: 10 - 2 x 10 gives a canvas
  // of -10, for which no image can be made.
  shrinking.paddings = {FiltersRendererInput::Padding::singleAllSides(-10)};
  auto tooSmall = ImageFiltersRenderer().render(solid(10, 10, Qt::red), shrinking);
  ASSERT_FALSE(tooSmall.ok());
  EXPECT_EQ(tooSmall.error().kind, Kind::cantCreateContextToGenerateImage);
  // No call in this test ends with this kind, so its text is read from an error made by hand.
  EXPECT_EQ(ImageSocialEditorRendererError(Kind::errorRenderingImage).localizedDescription(),
            QStringLiteral("Error rendering image"));
}

TEST(RotateProcessorTest, PositiveAnglesTurnCounterClockwise) {
  QImage image = solid(300, 200, Qt::white);
  // Single marked pixels come through unchanged only if a quarter turn moves pixels without
  // smoothing them or shifting them by one.
  image.setPixelColor(0, 0, Qt::red);      // top left
  image.setPixelColor(299, 0, Qt::blue);   // top right
  auto left = RotateProcessor().rotate(image, 90);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), QSize(200, 300));
  // Turned left, the top edge becomes the left edge: top left goes to the
  // bottom left, top right to the top left.
  EXPECT_EQ(left->pixelColor(0, 299), QColor(Qt::red));
  EXPECT_EQ(left->pixelColor(0, 0), QColor(Qt::blue));

  auto right = RotateProcessor().rotate(image, -90);
  ASSERT_TRUE(right);
  // Turned right, the left edge becomes the top edge, so the top left pixel ends at the top right,
  // x = 199 of 200.
  EXPECT_EQ(right->pixelColor(199, 0), QColor(Qt::red));

  auto back = RotateProcessor().rotate(*left, -90);
  ASSERT_TRUE(back);
  // Turning there and back must restore the exact size, with no border gained on the way.
  EXPECT_EQ(back->size(), QSize(300, 200));
  EXPECT_EQ(back->pixelColor(0, 0), QColor(Qt::red));

  EXPECT_FALSE(RotateProcessor().rotate(QImage(), 90));
}

TEST(ResizeProcessorTest, RedrawsAtTheNewSizeAndRefusesEmptySides) {
  // Fractional sides are cut, not rounded: 40.9 becomes 40.
  auto resized = ResizeProcessor().resize(solid(100, 50, Qt::green), 40.9, 20.2);
  ASSERT_TRUE(resized.ok());
  EXPECT_EQ(resized.value().size(), QSize(40, 20));
  EXPECT_EQ(resized.value().pixelColor(20, 10), QColor(Qt::green));

  // Each pair has one side that is not positive once cut to a whole number; 0.5 becomes 0. One
  // such side is enough to refuse the call.
  for (auto [w, h] : {std::pair{7.0, 0.0}, std::pair{0.5, 5.0}, std::pair{-3.0, 4.0}}) {
    auto failed = ResizeProcessor().resize(solid(10, 10, Qt::green), w, h);
    ASSERT_FALSE(failed.ok()) << w << "x" << h;
    EXPECT_EQ(failed.error().kind, ResizeProcessorError::Kind::cantInstantiateContextForResizing);
  }
  // The sides are valid here, so the null picture alone causes the error.
  auto unreadable = ResizeProcessor().resize(QImage(), 10, 10);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, ResizeProcessorError::Kind::cantGetCGImageFromNSImage);
}

}  // namespace
}  // namespace kelvo
