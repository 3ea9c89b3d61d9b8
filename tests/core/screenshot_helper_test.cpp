/*
 * Checks the resolution worked out for a screen, the corner and aspect ratio tests on rectangles,
 * and the resolution read from image bytes. Screens are plain values filled in by hand, so no
 * display is needed. Images are encoded in memory by Qt, and small helpers then remove or change
 * their resolution header. Tables of cases drive nearly all of it, with the failing case named in
 * the trace.
 */
#include "core/image_dpi_helper.h"
#include "core/rect_corner.h"
#include "core/screenshot_helper.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace kelvo {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// type. Inside the unnamed namespace below, that lookup would miss it.
void PrintTo(const ImageDPI& dpi, std::ostream* os) { *os << dpi.width << "x" << dpi.height << " dpi"; }

namespace {

// Passing nullopt as the resolution gives a screen whose description lacks that entry, which makes
// the helper compute a value of its own.
Screen screen(QSizeF points, double scale, QSizeF millimetres, std::optional<QSizeF> resolution) {
  Screen s;
  s.id = QStringLiteral("test");
  s.frame = QRectF(QPointF(0, 0), points);
  s.backingScaleFactor = scale;
  s.physicalSize = millimetres;
  s.resolution = resolution;
  return s;
}

TEST(ScreenshotHelperTest, Resolutions) {
  struct Case {
    const char* name;
    Screen screen;
    QSizeF screenDPI;
    QSizeF physicalDPI;
  };
  // A default QSizeF is -1 by -1 and so invalid, which is a different input from the 0 mm cases.
  const QSizeF noSize;
  // Computed values are points * 25.4 / millimetres: 1920 * 25.4 / 508 = 96. If a side is zero or
  // unknown, or the frame is empty, both axes fall back to 72 times the scale, so 1.5 gives 108.
  // The physical value ignores the description's entry, hence 72 against 96 in the second case.
  const std::vector<Case> cases = {
      {"a Retina description of 144 dpi",
       screen({1440, 900}, 2, {286, 179}, QSizeF(144, 144)),
       {144, 144},
       {1440 * 25.4 / 286, 900 * 25.4 / 179}},
      {"a plain description of 72 dpi", screen({1920, 1080}, 1, {508, 285.75}, QSizeF(72, 72)), {72, 72}, {96, 96}},
      {"no resolution entry: from points and millimetres",
       screen({1920, 1080}, 1, {508, 285.75}, std::nullopt),
       {96, 96},
       {96, 96}},
      {"different horizontal and vertical", screen({1000, 1000}, 1, {254, 127}, std::nullopt), {100, 200}, {100, 200}},
      {"0 mm (Xvfb), scale 1", screen({1920, 1080}, 1, {0, 0}, std::nullopt), {72, 72}, {72, 72}},
      {"0 mm, scale 2", screen({1440, 900}, 2, {0, 0}, std::nullopt), {144, 144}, {144, 144}},
      {"unknown size, scale 1.5", screen({1280, 800}, 1.5, noSize, std::nullopt), {108, 108}, {108, 108}},
      {"only one side known", screen({1920, 1080}, 1, {508, 0}, std::nullopt), {72, 72}, {72, 72}},
      {"an empty frame", screen({0, 0}, 1, {508, 286}, std::nullopt), {72, 72}, {72, 72}},
  };
  const ScreenshotHelper helper;
  const ImageEditorScreenDPIHelper& editorHelper = helper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QSizeF compares approximately, so quotients such as 1440 * 25.4 / 286 need not match to the
    // last bit.
    EXPECT_EQ(editorHelper.screenDPI(c.screen), c.screenDPI);
    EXPECT_EQ(helper.physicalScreenDPI(c.screen), c.physicalDPI);
  }
}

TEST(ScreenshotHelperTest, ScaledResolutionDividesOnlyTheDescriptionsEntry) {
  const Screen retina = screen({1440, 900}, 2, {0, 0}, QSizeF(144, 144));
  const Screen withoutEntry = screen({1440, 900}, 2, {0, 0}, std::nullopt);
  struct Case {
    const Screen* screen;
    int scale;
    QSizeF expected;
  };
  // An entry of 144 is divided by a scale above 1, giving 72 for 2 and 48 for 3; 1, 0 and negative
  // scales leave it alone. Without an entry the value is the fallback 72 * 2 = 144, which is not
  // divided again.
  const std::vector<Case> cases = {
      {&retina, 2, {72, 72}},         {&retina, 3, {48, 48}},    {&retina, 1, {144, 144}},
      {&retina, 0, {144, 144}},       {&retina, -2, {144, 144}}, {&withoutEntry, 2, {144, 144}},
      {&withoutEntry, 1, {144, 144}},
  };
  const ScreenshotHelper helper;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.screen->resolution ? "with" : "without") << " entry, scale " << c.scale);
    EXPECT_EQ(helper.scaledScreenDPI(*c.screen, c.scale), c.expected);
  }
}

TEST(RectCornerTest, CornersByExactEquality) {
  const QRectF rect(10, 20, 100, 50);  // x 10..110, y 20..70, y upwards
  struct Case {
    QPointF point;
    RectCorner corner;
  };
  // A corner needs both coordinates to match. A point on an edge such as (10, 45), or one off by a
  // millionth, is none.
  const std::vector<Case> cases = {
      {{10, 20}, RectCorner::minXMinY},    {{10, 70}, RectCorner::minXMaxY}, {{110, 20}, RectCorner::maxXMinY},
      {{110, 70}, RectCorner::maxXMaxY},   {{60, 45}, RectCorner::none},     {{10, 45}, RectCorner::none},
      {{10.000001, 20}, RectCorner::none}, {{0, 0}, RectCorner::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
    EXPECT_EQ(corner(c.point, rect), c.corner);
  }
  EXPECT_EQ(static_cast<int>(RectCorner::minXMaxY), 1);
  EXPECT_EQ(static_cast<int>(RectCorner::none), 4);
  // A rectangle given with negative sizes has the same corners.
  EXPECT_EQ(corner({10, 70}, QRectF(110, 70, -100, -50)), RectCorner::minXMaxY);
  // A point rectangle: its one corner is code 0.
  EXPECT_EQ(corner({5, 5}, QRectF(5, 5, 0, 0)), RectCorner::minXMinY);
}

TEST(RectCornerTest, AspectRatios) {
  struct Case {
    int w;
    int h;
    QRectF rect;
    bool matches;
  };
  // Width and height are cut to whole numbers and must be the same multiple of the ratio: 1920 /
  // 16 and 1080 / 9 are both 120, while 32 x 9 gives 2 and 1. The sign of the rectangle's size
  // does not matter, but a ratio with a zero or negative side matches nothing.
  const std::vector<Case> cases = {
      {16, 9, {0, 0, 1920, 1080}, true},     {16, 9, {0, 0, 1921, 1080}, false},
      {16, 9, {0, 0, 1600, 1200}, false},    {4, 3, {0, 0, 1600, 1200}, true},
      {16, 9, {5, 5, 1920.9, 1080.7}, true},  // truncated to 1920 x 1080
      {1, 1, {0, 0, 300, 300}, true},        {1, 1, {0, 0, 300, 301}, false},
      {16, 9, {0, 0, 32, 9}, false},  // both whole multiples, different k
      {16, 9, {0, 0, 1920, -1080}, true},    {0, 9, {0, 0, 1920, 1080}, false},
      {16, -9, {0, 0, 1920, 1080}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << ":" << c.h << " " << c.rect.width() << "x" << c.rect.height());
    EXPECT_EQ(matchesAspectRatio(c.w, c.h, c.rect), c.matches);
  }
}

// Image bytes in the formats the program writes, with their resolution
// headers edited the way other programs write them.
QByteArray encoded(const char* format, int dotsPerMetre) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// The PNG without its pHYs chunk.
QByteArray withoutPhys(const QByteArray& png) {
  // The first 8 bytes are the PNG signature. After it come chunks, each made of a 4-byte
  // big-endian length, a 4-byte type, the data and a 4-byte checksum, which is why a step is
  // length + 12. Every checksum covers its own chunk only, so leaving one chunk out keeps the
  // others valid.
  QByteArray result = png.left(8);
  qsizetype at = 8;
  while (at + 8 <= png.size()) {
    const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray chunk = png.mid(at, length + 12);
    if (png.mid(at + 4, 4) != "pHYs") result += chunk;
    at += length + 12;
  }
  return result;
}

// The JPEG with its JFIF density units set to `units`.
QByteArray withJfifUnits(QByteArray jpeg, char units) {
  // The explicit length 5 keeps the zero byte that ends the identifier. Two version bytes follow
  // it, which puts the units byte at 5 + 2 = 7.
  const qsizetype jfif = jpeg.indexOf(QByteArray("JFIF\0", 5));
  EXPECT_GT(jfif, 0);
  jpeg[jfif + 7] = units;
  return jpeg;
}

TEST(ImageDPIHelperTest, ReadsTheResolutionThatTheFileStates) {
  // Whole dots per metre cannot express these values exactly: 5669 * 0.0254 is about 143.99, so
  // the reader has to round to arrive at 144.
  const int dpm144 = 5669;  // 144 dpi
  const int dpm300 = 11811;
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<ImageDPI> expected;
  };
  // Changing the units byte leaves the stored 300 as it is. Read per centimetre it becomes 300 *
  // 2.54 = 762, and units 0 state only a ratio, so there is no resolution. The cut-off PNG ends
  // inside its first chunk, before any pHYs.
  const std::vector<Case> cases = {
      {"PNG at 144 dpi", encoded("PNG", dpm144), ImageDPI{144, 144}},
      {"PNG at 72 dpi", encoded("PNG", 2835), ImageDPI{72, 72}},
      {"PNG without pHYs", withoutPhys(encoded("PNG", dpm144)), std::nullopt},
      {"JPEG at 300 dpi", encoded("JPEG", dpm300), ImageDPI{300, 300}},
      {"JPEG in dots per centimetre", withJfifUnits(encoded("JPEG", dpm300), 2), ImageDPI{762, 762}},
      {"JPEG with an aspect ratio only", withJfifUnits(encoded("JPEG", dpm300), 0), std::nullopt},
      {"BMP", encoded("BMP", dpm144), std::nullopt},
      {"not an image", QByteArray("hello"), std::nullopt},
      {"nothing", QByteArray(), std::nullopt},
      {"a cut-off PNG", encoded("PNG", dpm144).left(20), std::nullopt},
  };
  const ImageDPIHelper helper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QBuffer needs a writable array and the cases are const, so each round works on a copy.
    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(helper.imageDPI(buffer), c.expected);
    EXPECT_EQ(buffer.pos(), 0) << "the source is left where it was";
  }
}

TEST(ImageDPIHelperTest, ReadsFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("shot.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encoded("PNG", 5669));
  file.close();
  const ImageDPIHelper helper;
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(helper.imageDPI(path), (ImageDPI{144, 144}));
  EXPECT_EQ(helper.imageDPI(dir.filePath(QStringLiteral("missing.png"))), std::nullopt);
}

}  // namespace
}  // namespace kelvo
