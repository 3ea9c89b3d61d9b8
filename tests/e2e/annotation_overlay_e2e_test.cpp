// The whole program on the test desktop, drawing in place: an area is
// selected over a plain grey window, the overlay's tool letters and colour
// digits pick the tools and colours, the pointer draws a rectangle and an
// arrow, and the copy shortcut puts the selection with its drawings on the
// clipboard. Undo takes the last drawing out of the next copy. An alert the
// session raises hands the keyboard back to the overlay when it closes, and
// the toolbar the session keeps hidden leaves no trace at the screens' edges.
#include "clipboard_reader.h"
#include "private_desktop.h"
#include "signed_in_kelvo.h"
#include "core/model_color.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace kelvo {
namespace {

using test::drag;
using test::key;
using test::near;
using test::showsColorNear;
using test::xdotool;

// The grey window stands at X11 (200, 100); the selection is the area
// (300, 200) to (700, 500) inside it.
const QColor kGrey(90, 90, 90);
const QRect kSelection(300, 200, 400, 300);

// The annotation colours the digits pick.
const QColor kOrange = ModelColor::orange.toColor();
const QColor kGreen = ModelColor::green.toColor();
const QColor kViolet = ModelColor::violet.toColor();
const QColor kFuschia = ModelColor::fuschia.toColor();

class AnnotationOverlayE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("display")).isEmpty()) GTEST_SKIP() << "display is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    if (!QFile::exists(QStringLiteral(KELVO_BINARY_DIR "/tests/core_gui_tests"))) {
      GTEST_SKIP() << "needs core_gui_tests as the clipboard reader";
    }
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(test::showColourWindow(viewer, folder.path(), kGrey, {600, 500}, {200, 100}));
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eOverlayKey42")));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    test::stopProgram(viewer);
  }

  // The area shortcut, then a drag over the selection; returns once the
  // overlay covers it.
  void selectArea() {
    // The grey window maps under the pointer first.
    ASSERT_TRUE(kelvo.selectArea({960, 800})) << kelvo.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow(kSelection).has_value(); }, 10000))
        << "the annotation window covers the selection";
  }

  // Copies the selection with the overlay's shortcut and returns the image
  // the clipboard offers.
  QImage copyAndReadClipboard() {
    if (!key(QStringLiteral("ctrl+c"))) return {};
    std::optional<QMap<QString, QByteArray>> clipboard;
    QTest::qWaitFor(
        [&] {
          clipboard = test::readClipboard({QStringLiteral("image/png")});
          return clipboard && clipboard->contains(QStringLiteral("image/png"));
        },
        15000);
    if (!clipboard) return {};
    return QImage::fromData(clipboard->value(QStringLiteral("image/png")), "PNG");
  }

  // X11 point of a selection point.
  static QPoint root(QPoint local) { return kSelection.topLeft() + local; }

  // Moves the pointer to the selection point `local`; true once the
  // pointer's events there go to the overlay, which lets them through to
  // the screen until a drawing tool is chosen.
  static bool overlayHoldsPointerAt(QPoint local) {
    const QPoint at = root(local);
    if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})) return false;
    return QTest::qWaitFor([] { return test::frameUnderPointer() == kSelection; }, 10000);
  }

  // Whether the overlay comes to show `colour` near the selection point
  // `local`: a drawing made there has been taken in and painted.
  static bool overlayShows(QPoint local, const QColor& colour) {
    return QTest::qWaitFor([&] { return test::screenShowsColourNear(root(local), colour); }, 10000);
  }

  QTemporaryDir folder;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_F(AnnotationOverlayE2ETest, ToolKeysAndDigitsDrawARectangleAndAnArrowThatTheCopyShows) {
  selectArea();
  // R: the rectangle tool (annotating starts), 3: green.
  ASSERT_TRUE(key(QStringLiteral("r")));
  // The drawing tool takes the pointer once the overlay has taken the key.
  ASSERT_TRUE(kelvo.waitForLog("The overlay takes the pointer for drawing", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(overlayHoldsPointerAt({50, 50})) << "the drag goes to the overlay";
  ASSERT_TRUE(key(QStringLiteral("3")));
  ASSERT_TRUE(drag(root({50, 50}), root({150, 150})));
  ASSERT_TRUE(overlayShows({50, 100}, kGreen)) << "the green rectangle is drawn";
  // A: the arrow, 5: violet.
  ASSERT_TRUE(key(QStringLiteral("a")));
  ASSERT_TRUE(key(QStringLiteral("5")));
  ASSERT_TRUE(drag(root({220, 200}), root({360, 260})));
  ASSERT_TRUE(overlayShows({290, 230}, kViolet)) << "the violet arrow is drawn";

  const QImage copied = copyAndReadClipboard();
  ASSERT_FALSE(copied.isNull()) << kelvo.log().toStdString();
  EXPECT_LE(std::abs(copied.width() - kSelection.width()), 1) << copied.width();
  EXPECT_LE(std::abs(copied.height() - kSelection.height()), 1) << copied.height();
  // The rectangle's left and bottom edges in green, the arrow's middle in
  // violet, over the captured grey.
  EXPECT_TRUE(showsColorNear(copied, {50, 100}, kGreen)) << "the rectangle's left edge";
  EXPECT_TRUE(showsColorNear(copied, {100, 150}, kGreen)) << "the rectangle's bottom edge";
  EXPECT_FALSE(showsColorNear(copied, {50, 100}, kOrange)) << "the digit changed the colour";
  EXPECT_TRUE(showsColorNear(copied, {290, 230}, kViolet)) << "the arrow's shaft";
  EXPECT_FALSE(showsColorNear(copied, {290, 230}, kGreen));
  for (const QPoint untouched : {QPoint(100, 100), QPoint(300, 60), QPoint(30, 280)}) {
    EXPECT_TRUE(near(copied.pixelColor(untouched), kGrey, 8)) << untouched.x() << "," << untouched.y();
  }
  // The size control (top right) and the text button (bottom right) lay
  // over the selection when annotating began: neither is in the copy.
  const struct {
    const char* name;
    QRect area;
  } toolWindows[] = {{"size control", QRect(367, 5, 28, 28)}, {"text button", QRect(366, 266, 27, 27)}};
  for (const auto& tool : toolWindows) {
    int off = 0;
    for (int y = tool.area.top(); y <= tool.area.bottom(); ++y) {
      for (int x = tool.area.left(); x <= tool.area.right(); ++x) {
        if (!near(copied.pixelColor(x, y), kGrey, 8)) ++off;
      }
    }
    EXPECT_EQ(off, 0) << tool.name << ": pixels that are not the captured grey";
  }
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

TEST_F(AnnotationOverlayE2ETest, UndoTakesTheLastDrawingOutOfTheCopy) {
  selectArea();
  ASSERT_TRUE(key(QStringLiteral("r")));
  // The drawing tool takes the pointer once the overlay has taken the key.
  ASSERT_TRUE(kelvo.waitForLog("The overlay takes the pointer for drawing", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(overlayHoldsPointerAt({40, 40})) << "the drag goes to the overlay";
  ASSERT_TRUE(drag(root({40, 40}), root({140, 140})));
  ASSERT_TRUE(drag(root({240, 140}), root({340, 240})));
  ASSERT_TRUE(overlayShows({240, 190}, kOrange)) << "the second rectangle is drawn";
  // The overlay's undo shortcut, Command-Z (Control-Z here).
  ASSERT_TRUE(key(QStringLiteral("ctrl+z")));
  ASSERT_TRUE(QTest::qWaitFor([] { return !test::screenShowsColourNear(root({240, 190}), kOrange); }, 10000))
      << "the second rectangle is taken off the overlay";

  const QImage copied = copyAndReadClipboard();
  ASSERT_FALSE(copied.isNull()) << kelvo.log().toStdString();
  EXPECT_TRUE(showsColorNear(copied, {40, 90}, kOrange)) << "the first rectangle stays, in the first colour";
  EXPECT_FALSE(showsColorNear(copied, {240, 190}, kOrange)) << "the second one is undone";
  EXPECT_TRUE(near(copied.pixelColor(240, 190), kGrey, 8));
}

// Without a compositor a mapped window's clear pixels are black: the
// vertical toolbar, kept for selections that leave no room below them, must
// not stand at the screen's edge while it is hidden.
TEST_F(AnnotationOverlayE2ETest, TheHiddenVerticalToolbarLeavesTheScreensEdgesAsTheyWere) {
  // Light windows down the right edge of both screens, where the toolbar's
  // window stands: (1920 - 85 - margin, 540 - 292) on the main one.
  const QColor light(200, 200, 200);
  QTemporaryDir folders;
  QProcess mainEdge;
  QProcess secondEdge;
  ASSERT_TRUE(QDir().mkpath(folders.filePath(QStringLiteral("main"))));
  ASSERT_TRUE(QDir().mkpath(folders.filePath(QStringLiteral("second"))));
  ASSERT_TRUE(test::showColourWindow(mainEdge, folders.filePath(QStringLiteral("main")), light, {300, 800}, {1620, 140}));
  ASSERT_TRUE(
      test::showColourWindow(secondEdge, folders.filePath(QStringLiteral("second")), light, {300, 800}, {2900, 112}));
  selectArea();
  const QImage shot = kelvo.desktopShot();
  test::stopProgram(mainEdge);
  test::stopProgram(secondEdge);
  ASSERT_FALSE(shot.isNull());
  const struct {
    const char* screen;
    int right;
    int middle;
  } edges[] = {{"main", 1920, 540}, {"second", 3200, 512}};
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.screen);
    // The selection dims what lies outside it alike everywhere: the column
    // by the edge looks like the light window's part left of it.
    const QColor reference = shot.pixelColor(edge.right - 250, edge.middle);
    int off = 0;
    for (int y = edge.middle - 300; y <= edge.middle + 300; y += 3) {
      for (int x = edge.right - 150; x < edge.right; x += 3) {
        if (!near(shot.pixelColor(x, y), reference, 12)) ++off;
      }
    }
    EXPECT_EQ(off, 0) << "pixels unlike " << reference.name().toStdString() << " at the edge";
  }
}

// The share of the pixels inside `area` of the desktop that are light, as an
// alert's face is; the dimmed overlay over the grey window is dark.
double lightShare(const QImage& shot, const QRect& area) {
  const QRect inside = area.adjusted(4, 4, -4, -4).intersected(shot.rect());
  if (inside.isEmpty()) return 0;
  qsizetype light = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor pixel = shot.pixelColor(x, y);
      if (std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 200) ++light;
    }
  }
  return static_cast<double>(light) / (static_cast<double>(inside.width()) * inside.height());
}

// The session on a test desktop of its own: under a window manager, which
// stacks and focuses the alert but not the overlay, and on the bare X
// server that kiosk sessions have, where nothing stacks or focuses windows
// but the program.
class OverlayAlertE2ETest : public AnnotationOverlayE2ETest,
                            public ::testing::WithParamInterface<test::PrivateDesktop::Kind> {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(desktop.start(&error, GetParam())) << error.toStdString();
    desktop.useForThisProcess();
    AnnotationOverlayE2ETest::SetUp();
  }

  test::PrivateDesktop desktop;
};

// The camera key with no camera on the test desktop: the session's alert
// comes in front of the overlay, where the user sees it, and takes the
// keyboard; once it is closed the overlay has it back, and its plain keys
// pick the tool and colour and pin the selection.
TEST_P(OverlayAlertE2ETest, AfterTheMissingCameraAlertTheOverlaysPlainKeysWorkAgain) {
  selectArea();
  ASSERT_TRUE(key(QStringLiteral("w")));
  QStringList alerts;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(alerts = test::windowsNamed(QStringLiteral("Error"))).isEmpty(); }, 10000))
      << "the alert opens\n"
      << kelvo.log().toStdString();
  const QString alert = alerts.first();
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::inFront(alert); }, 10000)) << "the alert is the window in front";
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == alert; }, 10000)) << "the alert has the focus";
  double shown = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = lightShare(kelvo.desktopShot(), test::rootGeometry(alert))) > 0.6; },
                              10000))
      << "the alert is seen on the screen: " << shown << " of its pixels are light";
  // Its one button has the keyboard focus.
  const qsizetype keysTaken = kelvo.log().count(test::SignedInKelvo::overlayTakesKeys);
  ASSERT_TRUE(key(QStringLiteral("space")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(QStringLiteral("Error")).isEmpty(); }, 10000))
      << "the alert closes";
  // The overlay has the keyboard back: its shortcuts are in force again
  // and the focus is on it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return kelvo.log().count(test::SignedInKelvo::overlayTakesKeys) > keysTaken; }, 10000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return test::rootGeometry(test::focusedWindow()) == kSelection; }, 10000))
      << "the overlay has the focus again";

  // R: the rectangle, 4: the fourth colour.
  ASSERT_TRUE(key(QStringLiteral("r")));
  // The drawing tool takes the pointer once the overlay has taken the key.
  ASSERT_TRUE(kelvo.waitForLog("The overlay takes the pointer for drawing", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(overlayHoldsPointerAt({60, 60})) << "the drag goes to the overlay";
  ASSERT_TRUE(key(QStringLiteral("4")));
  ASSERT_TRUE(drag(root({60, 60}), root({200, 180})));
  EXPECT_TRUE(overlayShows({60, 120}, kFuschia)) << "the rectangle's left edge, in the fourth colour";
  const QImage shot = kelvo.desktopShot();
  EXPECT_FALSE(showsColorNear(shot, root({60, 120}), kOrange));

  // Tab pins the selection.
  ASSERT_TRUE(key(QStringLiteral("Tab")));
  EXPECT_TRUE(kelvo.waitForLog("Image editor opened at 300,200 400x300", 10000)) << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayAlertE2ETest,
                         ::testing::Values(test::PrivateDesktop::withWindowManager, test::PrivateDesktop::bareServer),
                         [](const auto& info) { return test::PrivateDesktop::nameOf(info.param); });

}  // namespace
}  // namespace kelvo
