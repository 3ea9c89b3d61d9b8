// Building an editor's image and window size: the reduction of a fresh
// capture, the size from pixels, screen scale and resolutions fitted into
// the screen, and the errors of unreadable sources.
#include "core/screenshot_helper.h"
#include "editor/image_editor_scene_assembler.h"
#include "support/english_texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Puts the visible frame at the origin and makes it the whole screen. Without a given resolution
// the screen gets 72 dpi per unit of scale, so scale 1 means 72 dpi and scale 2 means 144.
Screen screenOf(double scale, QSizeF visible, std::optional<QSizeF> resolution = std::nullopt) {
  Screen screen;
  screen.id = QStringLiteral("DUMMY0");
  screen.frame = QRectF(QPointF(0, 0), visible);
  screen.visibleFrame = screen.frame;
  screen.backingScaleFactor = scale;
  screen.resolution = resolution ? resolution : QSizeF(72 * scale, 72 * scale);
  return screen;
}

// A new QImage starts with undefined pixels, so it is filled before use. Only its size matters to
// the tests.
QImage image(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::darkGray);
  return picture;
}

TEST(ImageEditorWindowSizeCalculatorTest, SizeFromPixelsScaleAndResolutionsFittedIntoTheScreen) {
  const ScreenshotHelper dpi;
  struct Case {
    const char* name;
    QSize pixels;
    Screen screen;
    std::optional<ImageDPI> imageDPI;
    QSizeF expected;
  };
  // Pixels are divided by the scale, and a side longer than 90% of the visible frame then shrinks
  // both. 3000 x 1000 at scale 2 gives 1500 x 500; the limit is 0.9 * 1440 = 1296, a factor of
  // 0.864, hence 1296 x 432. In the next row 2000 is cut to 900 and 500 to 225. An image of 144
  // dpi on a 72 dpi screen is halved, while 144 on 144 changes nothing further. 200.5 x 150.5
  // becomes 201 x 151.
  const Case cases[] = {
      {"plain", {400, 300}, screenOf(1, {1920, 1080}), ImageDPI{72, 72}, {400, 300}},
      {"retina pixels, no resolution", {1000, 600}, screenOf(2, {1440, 875}), std::nullopt, {500, 300}},
      {"retina capture kept large", {1000, 600}, screenOf(2, {1440, 875}), ImageDPI{144, 144}, {500, 300}},
      {"too wide: both sides shrink", {3000, 1000}, screenOf(2, {1440, 875}), std::nullopt, {1296, 432}},
      {"too high after that", {500, 2000}, screenOf(1, {1920, 1000}), std::nullopt, {225, 900}},
      {"a 144 dpi file on a 72 dpi screen", {800, 600}, screenOf(1, {1920, 1080}), ImageDPI{144, 144}, {400, 300}},
      {"rounded up", {401, 301}, screenOf(2, {1920, 1080}), std::nullopt, {201, 151}},
  };
  for (const Case& c : cases) {
    auto size = ImageEditorWindowSizeCalculator::windowSize(image(c.pixels.width(), c.pixels.height()), c.screen,
                                                            c.imageDPI, &dpi);
    // The value may only be read from a successful result, so a failure ends the test here, and
    // the name tells which row it was.
    ASSERT_TRUE(size.ok()) << c.name;
    EXPECT_EQ(size.value(), c.expected) << c.name;
  }
}

TEST(ImageEditorWindowSizeCalculatorTest, NoScreenOrNoPixelsIsAnError) {
  test::EnglishTexts texts;
  // Both calls pass a null helper, so each error has to be found without one.
  auto noScreen = ImageEditorWindowSizeCalculator::windowSize(image(10, 10), std::nullopt, std::nullopt, nullptr);
  ASSERT_FALSE(noScreen.ok());
  EXPECT_EQ(noScreen.error().kind, ImageEditorWindowSizeError::Kind::cantGetCurrentScreen);
  EXPECT_FALSE(noScreen.error().localizedDescription().startsWith(QStringLiteral("ie_"))) << "a text, not a key";
  auto noPixels = ImageEditorWindowSizeCalculator::windowSize(QImage(), screenOf(1, {800, 600}), std::nullopt, nullptr);
  ASSERT_FALSE(noPixels.ok());
  EXPECT_EQ(noPixels.error().kind, ImageEditorWindowSizeError::Kind::cantGetCGImageToCalculateWindowSize);
}

TEST(ImageEditorImageSourceHandlerTest, AFreshCaptureIsReducedByItsScaleOnly) {
  // The last argument is the scale: 1000 / 2 = 500 and 600 / 2 = 300. The same picture keeps its
  // pixels below, once because the mode is not a fresh capture and once because the scale is 1.
  auto reduced = ImageEditorImageSourceHandler::prepare(image(1000, 600), ImageEditorMode::captureScreenshot, 2);
  ASSERT_TRUE(reduced.ok());
  EXPECT_EQ(reduced.value().image.size(), QSize(500, 300));
  // Decodes the returned bytes again, because image and data are separate fields and could
  // disagree about the size.
  EXPECT_EQ(QImage::fromData(reduced.value().data, "PNG").size(), QSize(500, 300)) << "the bytes are the reduced image";
  auto pinned = ImageEditorImageSourceHandler::prepare(image(1000, 600), ImageEditorMode::pinnedWindow, 2);
  ASSERT_TRUE(pinned.ok());
  EXPECT_EQ(pinned.value().image.size(), QSize(1000, 600));
  auto large = ImageEditorImageSourceHandler::prepare(image(1000, 600), ImageEditorMode::captureScreenshot, 1);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large.value().image.size(), QSize(1000, 600));
}

TEST(ImageEditorImageSourceHandlerTest, AStoredFileIsReadWithItsResolutionAndBadFilesNameThemselves) {
  test::EnglishTexts texts;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picture = folder.filePath(QStringLiteral("Screen Shot.png"));
  QImage stored = image(300, 200);
  // PNG keeps its resolution in whole dots per metre, so 144 dpi can only be stored approximately.
  stored.setDotsPerMeterX(5669);  // 144 dpi
  stored.setDotsPerMeterY(5669);
  ASSERT_TRUE(stored.save(picture));
  auto read = ImageEditorImageSourceHandler::prepare(QUrl::fromLocalFile(picture), ImageEditorMode::editExistingImage, 1);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().image.size(), QSize(300, 200));
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Equal bytes show that the file was passed on as it is. Encoding the decoded image again could
  // give a different file with the same pixels.
  EXPECT_EQ(read.value().data, file.readAll()) << "the file's own bytes";
  ASSERT_TRUE(read.value().fileDPI.has_value());
  // 5669 dots per metre * 0.0254 is 143.99, so the value has to be rounded to come out as exactly
  // 144.
  EXPECT_EQ(read.value().fileDPI->width, 144);

  const QString text = folder.filePath(QStringLiteral("notes.png"));
  QFile notes(text);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not an image");
  // Closing flushes the text to disk. Otherwise the read below could find an empty file.
  notes.close();
  struct Case {
    QString path;
    ImageInputResultError::Kind kind;
  };
  // The first file can be read but not decoded, despite its .png name. The second was never
  // created, so reading its bytes already fails.
  for (const Case& c : {Case{text, ImageInputResultError::Kind::cantGetImageFromURLData},
                        Case{folder.filePath(QStringLiteral("gone.png")), ImageInputResultError::Kind::cantGetDataFromImageURL}}) {
    auto failed = ImageEditorImageSourceHandler::prepare(QUrl::fromLocalFile(c.path), ImageEditorMode::editExistingImage, 1);
    ASSERT_FALSE(failed.ok()) << c.path.toStdString();
    // The outer kind is the same for both files. Only the description, taken over from the inner
    // error, tells them apart.
    EXPECT_EQ(failed.error().kind, ImageEditorError::Kind::cantCreateImageFromInputURL);
    const QString expected = ImageInputResultError(c.kind, QUrl::fromLocalFile(c.path)).localizedDescription();
    EXPECT_EQ(failed.error().localizedDescription(), expected);
    EXPECT_TRUE(expected.endsWith(QStringLiteral(": ") + c.path)) << expected.toStdString();
  }
}

}  // namespace
}  // namespace kelvo
