/*
 * Checks the parts of the capture code that give their answer at once, from plain values: file
 * names, image scaling, error texts, label placement, error mapping and window picking. Most tests
 * walk a table of cases and name the failing one in the message. Where a collaborator is needed, a
 * scripted selection tool or a fixed list of screens takes its place. The picker tests use two
 * coordinate systems: X11 rectangles count y downwards from the top, while the frames handed out
 * count y upwards from the bottom of the first screen.
 */
#include "capture/cli_selection_tool.h"
#include "capture/dimension_label_view.h"
#include "capture/image_file_writer.h"
#include "capture/screenshot_taker.h"
#include "capture/window_picker.h"
#include "core/capture_files.h"
#include "core/screenshot_errors.h"
#include "platform/screen/fixed_screen_provider.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The counter is recognised only as "_(digits)" right before the last dot, so "archive.tar.gz"
// gets its counter after "archive.tar". Empty brackets or letters are ordinary name text and get a
// fresh "_(1)" behind them. 9223372036854775807 is the largest signed 64-bit number; it cannot be
// raised without overflow, so it too is kept as text and a new counter is added.
TEST(ImageFileWriterTest, NextFreeNameRaisesOrAddsTheCounter) {
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"Screen Shot 2024-03-05 at 3.07.09 PM.png", "Screen Shot 2024-03-05 at 3.07.09 PM_(1).png"},
      {"shot_(1).png", "shot_(2).png"},
      {"shot_(41).jpeg", "shot_(42).jpeg"},
      {"shot_(x).png", "shot_(x)_(1).png"},
      {"shot_().png", "shot_()_(1).png"},
      {"shot_(9223372036854775807).png", "shot_(9223372036854775807)_(1).png"},
      {"no extension", "no extension_(1)"},
      {"archive.tar.gz", "archive.tar_(1).gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaptureFiles::nextFreeName(QString::fromUtf8(c.name)), QString::fromUtf8(c.next)) << c.name;
  }
}

// Sizes are cut, not rounded: 201 x 99 divided by 2 gives 100 x 49, not 101 x 50. A factor of 0
// acts like 1 and returns the full size, so there is no division by zero.
TEST(ScreenshotTakerScalingTest, DividesByTheFactorWithTruncatedSizes) {
  QImage image(201, 99, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const struct {
    int scale;
    QSize size;
  } cases[] = {{0, QSize(201, 99)}, {1, QSize(201, 99)}, {2, QSize(100, 49)}, {3, QSize(67, 33)}};
  for (const auto& c : cases) {
    const auto scaled = ScreenshotTaker::downscaledImage(image, c.scale);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ(scaled->size(), c.size) << c.scale;
    // The image is one solid colour, so a blue centre shows that the pixels were carried over and
    // not only the size.
    EXPECT_EQ(scaled->pixelColor(scaled->width() / 2, scaled->height() / 2), QColor(Qt::blue));
  }
  // No value comes back when nothing is left to draw: a null image has no pixels, and 1 x 1
  // divided by 2 is cut to 0 x 0.
  EXPECT_FALSE(ScreenshotTaker::downscaledImage(QImage(), 2).has_value());
  EXPECT_FALSE(ScreenshotTaker::downscaledImage(QImage(1, 1, QImage::Format_RGB32), 2).has_value());
}

// The scale is the divisor later given to the downscaling, so 1 means every pixel is kept. Medium
// takes the whole part of the screen's factor: 2.0 gives 2, and 1.5 gives 1, which leaves the
// picture at full size.
TEST(ScreenshotSizeTest, LargeKeepsEveryPixelRegularKeepsOnePerPoint) {
  Screen retina;
  retina.backingScaleFactor = 2.0;
  Screen fractional;
  fractional.backingScaleFactor = 1.5;
  EXPECT_EQ(screenshotScale(ScreenshotSize::large, retina), 1);
  EXPECT_EQ(screenshotScale(ScreenshotSize::medium, retina), 2);
  EXPECT_EQ(screenshotScale(ScreenshotSize::medium, fractional), 1);
  EXPECT_EQ(screenshotScale(ScreenshotSize::medium, Screen{}), 1);
}

// Compares whole strings, so any change of wording, quotes or the place of the display id shows up
// here.
TEST(ScreenshotErrorsTest, DescriptionsAreTheProgramsTexts) {
  EXPECT_EQ(ScreenshotCapturerError::displayNotFound(7).localizedDescription(),
            QStringLiteral("Display with id \"7\" not found"));
  EXPECT_EQ(ScreenshotCapturerError::cantCaptureImage().localizedDescription(),
            QStringLiteral("Can't capture screen image"));
  EXPECT_EQ(ScreenshotError(ScreenshotError::Kind::currentScreenNotFound).localizedDescription(),
            QStringLiteral("Current screen not found"));
  EXPECT_EQ(ScreenshotError(ScreenshotError::Kind::errorCGImageDestination).localizedDescription(),
            QStringLiteral("Can't create a destination to save image"));
}

// Here y grows downwards. The label ends at the selection's right edge, 8 below it: x = 300 - 80 =
// 220, y = 250 + 8 = 258. Room is counted inclusively: 700 + 72 + 8 + 20 is exactly 800 and still
// fits below. Otherwise the label goes 8 above, 700 - 8 - 20 = 672. Sideways it is clamped to the
// bounds, so 30 - 80 = -50 becomes 0 and 1250 - 80 = 1170 becomes 920.
TEST(DimensionLabelTest, SitsBelowTheSelectionsRightEdgeOrAboveWhenNoRoomIsLeft) {
  const QRectF bounds(0, 0, 1000, 800);
  const QSizeF label(80, 20);
  const struct {
    const char* name;
    QRectF selection;
    QPointF origin;
  } cases[] = {
      {"below, right-aligned", QRectF(100, 100, 200, 150), QPointF(220, 258)},
      {"no room below: above", QRectF(100, 700, 200, 90), QPointF(220, 672)},
      {"exactly room below", QRectF(100, 700, 200, 72), QPointF(220, 780)},
      {"whole height: inside at the top", QRectF(0, 0, 1000, 800), QPointF(920, 0)},
      {"narrow at the left edge", QRectF(0, 100, 30, 30), QPointF(0, 138)},
      {"beyond the right edge", QRectF(950, 100, 300, 30), QPointF(920, 138)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DimensionLabelView::origin(c.selection, label, bounds), c.origin) << c.name;
  }
}

// A selection tool that answers with what it is given.
class ScriptedTool final : public SelectionToolService {
 public:
  void requestNeededPermissions() override { ++permissionRequests; }
  void captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                         CaptureCompletion<SelectionScreenshotResult> completion) override {
    // The arguments are noted before the error is looked at, so a test can check what was passed
    // on for failing calls too. The completion runs before this method returns, so callers may
    // read the result on the next line.
    lastInfo = info;
    lastSound = soundEnabled;
    if (error) return completion(CaptureResult<SelectionScreenshotResult>::failure(error));
    completion(CaptureResult<SelectionScreenshotResult>::success({QImage(4, 3, QImage::Format_RGB32), info.rect}));
  }
  void captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) override {
    lastSound = soundEnabled;
    lastShadow = windowShadowEnabled;
    if (error) return completion(CaptureResult<QImage>::failure(error));
    completion(CaptureResult<QImage>::success(QImage(2, 2, QImage::Format_RGB32)));
  }

  // Null means the next captures succeed; once set, both capture methods fail with it until it is
  // replaced.
  CaptureErrorPtr error;
  std::optional<SelectionScreenshotInfo> lastInfo;
  bool lastSound = false;
  bool lastShadow = false;
  int permissionRequests = 0;
};

TEST(CLISelectionToolTest, PassesRequestsThroughAndMapsEveryErrorToSelectionToolError) {
  auto scripted = std::make_shared<ScriptedTool>();
  CLISelectionTool tool(scripted);
  tool.requestNeededPermissions();
  EXPECT_EQ(scripted->permissionRequests, 1);

  // The optional tells a completion that never ran (empty) from one that ran with a failure.
  std::optional<CaptureResult<SelectionScreenshotResult>> area;
  tool.captureScreenshot({}, false, [&area](auto r) { area = std::move(r); });
  ASSERT_TRUE(area && area->ok());
  EXPECT_FALSE(scripted->lastInfo->rect.has_value());
  EXPECT_FALSE(scripted->lastSound);
  tool.captureScreenshot({QRectF(1, 2, 3, 4)}, true, [&area](auto r) { area = std::move(r); });
  EXPECT_EQ(area->value().rect, QRectF(1, 2, 3, 4));
  EXPECT_TRUE(scripted->lastSound);

  // Cancelling must keep its own kind, so that callers can tell it from a failure. Everything else
  // ends up as captureError with the text of the original error, whether it was a
  // SelectionToolError before or of another type.
  const struct {
    const char* name;
    CaptureErrorPtr error;
    SelectionToolError::Kind kind;
    QString description;
  } cases[] = {
      {"cancelled", makeCaptureError(SelectionToolError::userCancelled()), SelectionToolError::Kind::userCancelled,
       QStringLiteral("User cancelled taking screenshot")},
      {"own capture error", makeCaptureError(SelectionToolError::captureError(QStringLiteral("No screens found"))),
       SelectionToolError::Kind::captureError, QStringLiteral("No screens found")},
      {"grab failure", makeCaptureError(SafeCaptureError::nilImageReturned()), SelectionToolError::Kind::captureError,
       SafeCaptureError::nilImageReturned().localizedDescription()},
      {"other error", makeCaptureError(TextError(QStringLiteral("disk on fire"))),
       SelectionToolError::Kind::captureError, QStringLiteral("disk on fire")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted->error = c.error;
    std::optional<CaptureResult<QImage>> window;
    tool.captureWindow(true, false, [&window](auto r) { window = std::move(r); });
    EXPECT_TRUE(scripted->lastSound);
    EXPECT_FALSE(scripted->lastShadow);
    ASSERT_TRUE(window && !window->ok());
    // A null pointer here means the error kept its old type, so the check has to come before kind
    // is read.
    const auto* mapped = window->errorAs<SelectionToolError>();
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->kind, c.kind);
    EXPECT_EQ(window->errorDescription(), c.description);
  }
}

TEST(WindowPickerTest, FramesFlipAboutTheFirstScreenAndOnlyApplicationWindowsArePicked) {
  // The first screen is 1117 points high.
  FixedScreenProvider screens(QList<X11Screen>{{QStringLiteral("A"), {}, QRect(0, 0, 1728, 1117), {}, 1.0, {}, true}});
  X11Window app;
  app.id = 11;
  app.title = QStringLiteral("Editor");
  app.className = QStringLiteral("Writer");
  app.frame = QRect(100, 50, 400, 300);
  X11Window panel = app;
  panel.id = 12;
  panel.kind = X11WindowKind::dock;
  panel.title.clear();
  panel.className.clear();
  panel.frame = QRect(0, 0, 1728, 1117);
  X11Window behind = app;
  behind.id = 13;
  behind.frame = QRect(0, 0, 1000, 1000);

  // The list runs from front to back and the result keeps that order, so index 0 is the panel and
  // index 1 the editor. The editor's frame is flipped about the screen height: 1117 - 50 - 300 =
  // 767. Empty titles and class names come out as no value, not as empty strings.
  const QList<SystemWindow> windows = WindowPicker::systemWindows({panel, app, behind}, screens);
  ASSERT_EQ(windows.size(), 3);
  EXPECT_EQ(windows[1].originalFrame, QRectF(100, 50, 400, 300));
  EXPECT_EQ(windows[1].frame, QRectF(100, 767, 400, 300));
  EXPECT_EQ(windows[1].windowName, QStringLiteral("Editor"));
  EXPECT_EQ(windows[1].windowOwnerName, QStringLiteral("Writer"));
  EXPECT_EQ(windows[0].windowLayer, 20);
  EXPECT_FALSE(windows[0].windowName.has_value());
  EXPECT_FALSE(windows[0].windowOwnerName.has_value());

  // The panel covers the whole screen and is frontmost, so it would win at every point if it were
  // not filtered out by its layer, which is 20 here and 0 for application windows.
  QList<SystemWindow> applications;
  for (const SystemWindow& w : windows) {
    if (w.windowLayer == 0) applications.append(w);
  }
  // The panel above everything is no cover; the front application wins the
  // overlap; edges: left and bottom in, right and top out.
  const struct {
    QPointF point;
    std::optional<qint64> window;
  } cases[] = {
      {QPointF(200, 800), 11},  {QPointF(100, 767), 11}, {QPointF(500, 800), 13},
      {QPointF(200, 1067), 13}, {QPointF(1500, 50), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = WindowPicker::windowAtPoint(c.point, applications);
    EXPECT_EQ(found ? std::optional<qint64>(found->windowNumber) : std::nullopt, c.window)
        << c.point.x() << "," << c.point.y();
  }
  // The pixel under the pointer is inside the window that shows it, also on
  // its top row.
  const QPointF topRow = WindowPicker::pointOfPixel(QPoint(100, 50), screens);
  // Simply flipping pixel row 50 would give 1117 - 50 = 1067, the top edge, which counts as
  // outside. The conversion therefore has to land a little below it.
  EXPECT_EQ(WindowPicker::windowAtPoint(topRow, applications)->windowNumber, 11);
  // Without a first screen there is no height to flip about, so the list stays empty.
  EXPECT_EQ(WindowPicker::systemWindows({app}, FixedScreenProvider()).size(), 0);
}

TEST(WindowPickerTest, WindowsOnAScaledMonitorBesideTheMainOneAreFoundWhereTheyAre) {
  // QT_SCREEN_SCALE_FACTORS="1;2": the 1280 x 1024 monitor at root
  // (1920, 0) is the X11 rectangle (1920, 0, 640, 512).
  FixedScreenProvider screens(QList<X11Screen>{
      {QStringLiteral("A"), {}, QRect(0, 0, 1920, 1080), {}, 1.0, {}, true},
      {QStringLiteral("B"), {}, QRect(1920, 0, 640, 512), {}, 2.0, {}, false}});
  X11Window app;
  app.id = 21;
  app.title = QStringLiteral("Viewer");
  app.frame = QRect(2100, 100, 400, 200);  // root pixels
  const QList<SystemWindow> windows = WindowPicker::systemWindows({app}, screens);
  ASSERT_EQ(windows.size(), 1);
  // Root pixels are scaled from the monitor's own origin: 1920 + (2100 - 1920) / 2 = 2010, and y,
  // width and height are halved to 50, 200 and 100. The flip uses the first screen's height of
  // 1080, not that of the monitor the window is on.
  EXPECT_EQ(windows[0].frame, QRectF(2010, 1080 - 50 - 100, 200, 100));
  EXPECT_EQ(WindowPicker::windowAtPoint(WindowPicker::pointOfPixel(QPoint(2100, 100), screens), windows)->windowNumber,
            21);
  // One pixel further left is already outside the window, so the scaling must not round it onto
  // the left edge.
  EXPECT_FALSE(WindowPicker::windowAtPoint(WindowPicker::pointOfPixel(QPoint(2099, 100), screens), windows));
}

}  // namespace
}  // namespace kelvo
