// The annotation tools by name, canvas index, title and image.
#include "core/annotation_mode.h"

#include "support/english_texts.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The rows must stand in the order of allCases, because the loop pairs them by position. That
// order is not the canvas index: arrow comes first but has index 1, while text comes fourth with
// index 0.
TEST(AnnotationModeTest, EachToolHasItsRawValueCanvasIndexTitleAndImage) {
  const test::EnglishTexts texts;
  const struct {
    AnnotationMode mode;
    const char* raw;
    int index;
    const char* title;
    const char* image;
  } cases[] = {
      {AnnotationMode::arrow, "arrow", 1, "Arrow", "arrow_icon"},
      {AnnotationMode::rectangle, "rectangle", 3, "Rectangle", "rectangle_icon"},
      {AnnotationMode::pen, "pen", 2, "Pen", "pen_icon"},
      {AnnotationMode::text, "text", 0, "Text", "text_icon"},
      {AnnotationMode::credentials, "obfuscate", 4, "Hide", "hide_icon"},
      {AnnotationMode::highlight, "highlight", 5, "Highlight", "highlight_icon"},
      {AnnotationMode::number, "number", 6, "Number", "toolbar_big_number"},
  };
  // All cases, in the tool bars' order.
  const std::vector<AnnotationMode> all = allCases<AnnotationMode>();
  // Must end the test on a mismatch, since the loop uses the position in all to index the table
  // and would read past its end.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t position = 0; position < all.size(); ++position) {
    const auto& entry = cases[position];
    SCOPED_TRACE(entry.raw);
    EXPECT_EQ(all[position], entry.mode);
    EXPECT_EQ(rawValue(entry.mode), QLatin1String(entry.raw));
    EXPECT_EQ(fromRawValue<AnnotationMode>(QLatin1String(entry.raw)), entry.mode);
    EXPECT_EQ(annotation_mode::canvasToolIndex(entry.mode), entry.index);
    EXPECT_EQ(annotation_mode::titleKey(entry.mode), QStringLiteral("annotation_window_") + QLatin1String(entry.raw));
    EXPECT_EQ(annotation_mode::title(entry.mode), QLatin1String(entry.title));
    EXPECT_EQ(annotation_mode::imageName(entry.mode), QLatin1String(entry.image));
    // Looks in the source tree, so an image renamed or removed there fails here.
    EXPECT_TRUE(QFile::exists(QStringLiteral(KELVO_SOURCE_DIR "/resources/assets/") + annotation_mode::imageName(entry.mode) +
                              QStringLiteral(".svg")));
  }
}

TEST(AnnotationModeTest, OnlyTheSevenRawValuesNameATool) {
  for (const char* text : {"credentials", "Arrow", "", "none", "obfuscate "}) {
    EXPECT_EQ(fromRawValue<AnnotationMode>(QLatin1String(text)), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kelvo
