// The program's images and colours by name: what the views of every folder
// ask for is there, drawn sharp at both densities; an unknown name gives
// nothing, and a required image that is missing stops the program.
#include "controls/asset_catalogue.h"

#include "controls/image_helpers.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The size the SVG itself gives.
QSize naturalSize(const char* name) {
  return QImageReader(QStringLiteral(":/assets/%1.svg").arg(QLatin1String(name))).size();
}

TEST(AssetCatalogueTest, ImagesOfEveryFolderComeAtTheirOwnSizeAndAtDoubleDensity) {
  // Taken by the capture toolbar, the selection header, the resize knobs,
  // the annotation tools and the recognise-text button.
  const char* const names[] = {"icon_shutter",       "icon_pause",          "dropdown_icon_small",
                               "pin_icon",           "resize_view",         "resize_view_inversed",
                               "aspectratio.fill",   "pen_icon",            "toolbar_big_number",
                               "recognize_text_ocr", "icon_microphone_off"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const QIcon image = AssetCatalogue::image(QString::fromLatin1(name));
    ASSERT_FALSE(image.isNull());
    const QSize size = naturalSize(name);
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(imageSize(image), size);

    const QPixmap regular = image.pixmap(size, 1.0);
    const QPixmap dense = image.pixmap(size, 2.0);
    EXPECT_EQ(regular.size(), size);
    // Drawn from the SVG at twice the pixels, not scaled up from the
    // regular bitmap.
    EXPECT_EQ(dense.size(), size * 2);
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_NE(dense.toImage(), regular.scaled(size * 2).toImage());

    // Something shows: the image is not blank.
    const QImage pixels = regular.toImage();
    bool painted = false;
    for (int y = 0; y < pixels.height() && !painted; ++y) {
      for (int x = 0; x < pixels.width() && !painted; ++x) painted = pixels.pixelColor(x, y).alpha() > 0;
    }
    EXPECT_TRUE(painted);
  }
}

TEST(AssetCatalogueTest, UnknownNamesGiveNoImageAndNoColour) {
  for (const char* name : {"", "no_such_image", "icon_shutter.svg", "kelvo_orange_color"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(AssetCatalogue::image(QString::fromLatin1(name)).isNull());
  }
  for (const char* name : {"", "no_such_color", "icon_shutter", "Kelvo_Orange_Color"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(AssetCatalogue::color(QString::fromLatin1(name)).isValid());
  }
}

TEST(AssetCatalogueTest, ColoursTheViewsAskForAreThereAndKeepTheirAlpha) {
  for (const char* name : {"kelvo_orange_color", "kelvo_grey_color", "mode_selected_color", "mode_not_selected_color",
                           "input_selection_enabled_color", "settings_header_color"}) {
    SCOPED_TRACE(name);
    const QColor color = AssetCatalogue::color(QString::fromLatin1(name));
    ASSERT_TRUE(color.isValid());
    EXPECT_EQ(color.alpha(), 255);
  }
  // The recognise-text button's backdrop lets the picture through.
  const QColor backdrop = AssetCatalogue::color(QStringLiteral("ocr_button_background_color"));
  ASSERT_TRUE(backdrop.isValid());
  EXPECT_LT(backdrop.alpha(), 255);
  EXPECT_GT(backdrop.alpha(), 0);
}

TEST(AssetCatalogueTest, ARequiredImageIsReturnedAndAMissingOneStopsTheProgram) {
  const QIcon shutter = AssetCatalogue::requiredImage(QStringLiteral("icon_shutter"));
  ASSERT_FALSE(shutter.isNull());
  EXPECT_EQ(shutter.pixmap(naturalSize("icon_shutter"), 1.0).toImage(),
            AssetCatalogue::image(QStringLiteral("icon_shutter")).pixmap(naturalSize("icon_shutter"), 1.0).toImage());
  EXPECT_DEATH(AssetCatalogue::requiredImage(QStringLiteral("icon_missing_here")),
               "The image \"icon_missing_here\" is missing from the resources");
}

}  // namespace
}  // namespace kelvo
