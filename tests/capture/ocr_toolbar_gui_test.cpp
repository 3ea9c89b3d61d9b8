// The recognise-text button window on the test desktop: the button's look
// and place, and one published event per real press.
#include "capture/desktop_input.h"
#include "capture/ocr_toolbar_window_controller.h"

#include "controls/button_with_image_insets.h"
#include "controls/ocr_text_button.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(OCRTextButton, IsTheRoundInsetButtonWithTheWhiteImage) {
  std::unique_ptr<ButtonWithImageInsets> button(makeOCRTextButton());
  EXPECT_EQ(button->size(), QSize(27, 27));
  EXPECT_EQ(button->minimumSize(), QSize(27, 27));
  EXPECT_EQ(button->maximumSize(), QSize(27, 27));
  // The insets leave 27 - 2 * 6.5 = 14 for the image on each axis, and a radius of 13.5, half of
  // 27, makes the button a circle.
  EXPECT_EQ(button->dx(), 6.5);
  EXPECT_EQ(button->dy(), 6.5);
  EXPECT_EQ(button->cornerRadius(), 13.5);
  EXPECT_EQ(button->backgroundColor(), ocr_text_button::backgroundColor());
  EXPECT_EQ(button->imageRect(), QRectF(6.5, 6.5, 14, 14));
  ASSERT_FALSE(button->image().isNull());
  // Every visible pixel of the image is white.
  const QImage image = button->image().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  int visible = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Faint edge pixels are skipped, as their colour is less exact after conversion from
      // premultiplied alpha.
      if (pixel.alpha() < 128) continue;
      ++visible;
      EXPECT_EQ(pixel.rgb() & 0xffffff, 0xffffffu) << x << "," << y;
    }
  }
  // Without this count a fully transparent image would pass, because the loop would compare
  // nothing.
  EXPECT_GT(visible, 0);
}

TEST(OCRToolbar, EachRealPressOfTheButtonEmitsOnce) {
  if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
  test::PointerLock lock;
  OCRToolbarWindowController toolbar;
  // The OCR window of a capture frame (100, 100, 400, 300): (466, 107).
  toolbar.setFrame(QRectF(466, 107, 27, 27));
  toolbar.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar.window()));
  // The controller takes its frame with the origin at the bottom left, while Qt counts from the
  // top: on a screen 1080 high, the top edge is 1080 - 107 - 27 = 946. The test therefore depends
  // on that screen height.
  EXPECT_EQ(toolbar.window()->geometry(), QRect(466, 1080 - 107 - 27, 27, 27));
  ButtonWithImageInsets* button = toolbar.contentViewController()->ocrTextButton();
  ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
  EXPECT_EQ(QRect(button->mapTo(toolbar.window(), QPoint(0, 0)), button->size()), QRect(0, 0, 27, 27));

  int presses = 0;
  const Cancellable subscription =
      toolbar.contentViewController()->ocrButtonPressed().sink([&presses](const std::monostate&) { ++presses; });
  EXPECT_EQ(presses, 0);  // no initial value
  const QPoint centre = button->mapToGlobal(button->rect().center());
  ASSERT_TRUE(test::click(centre));
  ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }));
  ASSERT_TRUE(test::click(centre));
  ASSERT_TRUE(test::waitUntil([&] { return presses == 2; }));
  // The pause gives a surplus event time to arrive, since the wait above ends as soon as the count
  // reaches 2.
  QTest::qWait(100);
  EXPECT_EQ(presses, 2);
}

}  // namespace
}  // namespace kelvo
