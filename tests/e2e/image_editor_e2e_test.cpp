// The whole program on the test desktop, editing a pinned selection: an area
// is selected over a plain grey window and pinned with the session's pin key;
// the editor window opens where the selection was, its tool keys (also with
// Caps Lock on) draw a rectangle, and its close key saves a new capture whose
// pixels show the drawing.
#include "signed_in_kelvo.h"
#include "core/model_color.h"
#include "platform/defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo {
namespace {

using test::drag;
using test::key;
using test::near;
using test::showsColorNear;
using test::xdotool;

const QColor kGrey(90, 90, 90);
// The selection, X11 coordinates, inside the grey window at (200, 100).
const QRect kSelection(300, 200, 400, 300);

// A drag slow enough for the drag-and-drop talk between the two programs.
bool slowDrag(QPoint from, QPoint to) {
  QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.4")};
  for (int step = 1; step <= 12; ++step) {
    const QPoint at = from + (to - from) * step / 12;
    arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
              << QStringLiteral("0.1");
  }
  arguments << QStringLiteral("sleep") << QStringLiteral("0.6") << QStringLiteral("mouseup") << QStringLiteral("1");
  return xdotool(arguments);
}

// The shown windows' frames, for a failure message.
std::string windowsText() {
  std::string text;
  for (const auto& [id, frame] : test::shownWindows()) {
    text += "\n" + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
            std::to_string(frame.height());
  }
  return text;
}

QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files, QDir::Name);
}

class ImageEditorE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (QStandardPaths::findExecutable(QStringLiteral("display")).isEmpty()) GTEST_SKIP() << "display is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(test::showColourWindow(viewer, folder.path(), kGrey, {600, 500}, {200, 100}));
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eEditorKey42"), presets));
  }

  void TearDown() override {
    if (capsLockOn) key(QStringLiteral("Caps_Lock"));
    EXPECT_TRUE(kelvo.stop());
    test::stopProgram(viewer);
  }

  // Selects the area and pins it; returns once the editor stands there.
  void pinSelection() {
    ASSERT_TRUE(kelvo.selectArea({960, 800})) << kelvo.log().toStdString();
    // The session's pin key.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(kelvo.waitForLog("Image editor opened at 300,200 400x300", 10000)) << kelvo.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(kSelection, 1); }, 10000)) << "the editor covers the selection";
    // Its keys and the pointer go to it once it has the keyboard, which
    // shows its bar, 5 above it.
    ASSERT_TRUE(editorHasTheKeyboard(kSelection)) << windowsText();
  }

  // Whether the editor at `frame` comes to have the keyboard's focus, its
  // bar 5 above it shown.
  static bool editorHasTheKeyboard(const QRect& frame) {
    return QTest::qWaitFor([&] { return test::rootGeometry(test::focusedWindow()) == frame; }, 10000) &&
           QTest::qWaitFor([&] { return test::isShown({frame.x(), frame.top() - 5 - 30, frame.width(), 30}, 1); }, 10000);
  }

  // The capture the close key saved.
  QImage savedCapture() {
    const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
    QStringList files;
    QTest::qWaitFor(
        [&] {
          files = screenShots(captureFolder);
          return !files.isEmpty();
        },
        10000);
    if (files.size() != 1) return {};
    return QImage(QDir(captureFolder).filePath(files.first()));
  }

  static QPoint root(QPoint local) { return kSelection.topLeft() + local; }

  // Whether the editor comes to show `colour` near the picture's point
  // `local`: a drawing made there has been taken in and painted.
  static bool editorShows(QPoint local, const QColor& colour) {
    return QTest::qWaitFor([&] { return test::screenShowsColourNear(root(local), colour); }, 10000);
  }

  QTemporaryDir folder;
  QProcess viewer;
  test::SignedInKelvo kelvo;
  bool capsLockOn = false;
  std::function<void(UserDefaults&)> presets;
};

// With the bar's crop, rotate and resize buttons.
class ImageEditorExperimentalE2ETest : public ImageEditorE2ETest {
 protected:
  ImageEditorExperimentalE2ETest() {
    presets = [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("experimentalFeatures"), true); };
  }
};

TEST_F(ImageEditorE2ETest, APinnedSelectionOpensInPlaceAndTheCloseKeySavesTheDrawing) {
  pinSelection();
  ASSERT_TRUE(key(QStringLiteral("r")));
  ASSERT_TRUE(drag(root({60, 60}), root({200, 180})));
  ASSERT_TRUE(editorShows({60, 120}, ModelColor::orange.toColor())) << "the rectangle is drawn";
  // The close key (Command-W, here Control-W) saves without uploading.
  ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !test::isShown(kSelection, 1); }, 10000)) << "the editor closed";

  const QImage saved = savedCapture();
  ASSERT_FALSE(saved.isNull()) << kelvo.log().toStdString();
  EXPECT_EQ(saved.size(), kSelection.size());
  const QColor orange = ModelColor::orange.toColor();
  EXPECT_TRUE(showsColorNear(saved, {60, 120}, orange)) << "the rectangle's left edge";
  EXPECT_TRUE(showsColorNear(saved, {130, 180}, orange)) << "the rectangle's bottom edge";
  EXPECT_TRUE(near(saved.pixelColor(130, 120), kGrey, 8)) << "inside the rectangle the capture shows";
  EXPECT_TRUE(near(saved.pixelColor(300, 250), kGrey, 8));
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

// Every editor window refuses a close (its controller closes it), so a quit
// that asked the windows first would be given up at the first of them and
// leave the other open: with two of them it always was.
TEST_F(ImageEditorE2ETest, SigtermRightAfterTwoEditorsOpenedEndsTheProgramByItselfWithinFiveSeconds) {
  for (int opened = 1; opened <= 2; ++opened) {
    ASSERT_TRUE(kelvo.selectArea({960, 800})) << kelvo.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kelvo.log().count(QStringLiteral("Image editor opened at 300,200 400x300")) == opened; }, 10000))
        << kelvo.log().toStdString();
  }

  ASSERT_TRUE(kelvo.stop(5000));
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("the end of the program took too long")))
      << "only the last-resort deadline ended it:\n" << kelvo.log().right(2000).toStdString();
}

TEST_F(ImageEditorE2ETest, ShortcutsWorkWithCapsLockOn) {
  pinSelection();
  ASSERT_TRUE(key(QStringLiteral("Caps_Lock")));
  capsLockOn = true;
  // R picks the rectangle and 3 green although Caps Lock is on.
  ASSERT_TRUE(key(QStringLiteral("r")));
  ASSERT_TRUE(key(QStringLiteral("3")));
  ASSERT_TRUE(drag(root({60, 60}), root({200, 180})));
  ASSERT_TRUE(editorShows({60, 120}, ModelColor::green.toColor())) << "the rectangle is drawn in green";
  ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
  ASSERT_TRUE(key(QStringLiteral("Caps_Lock")));
  capsLockOn = false;

  const QImage saved = savedCapture();
  ASSERT_FALSE(saved.isNull()) << kelvo.log().toStdString();
  EXPECT_TRUE(showsColorNear(saved, {60, 120}, ModelColor::green.toColor())) << "drawn in green";
}

// With no tool chosen a drag on the picture moves the editor; a click on it
// does not: the window stays put however the pointer goes on, and a drag
// from where the picture was moves it by the drag.
TEST_F(ImageEditorE2ETest, WithNoToolAClickOnThePictureLeavesTheEditorWhereItIsAndADragMovesIt) {
  pinSelection();
  ASSERT_TRUE(test::click(root({200, 150}).x(), root({200, 150}).y()));
  // On across the screen, and a click on the empty desktop there: a window
  // that went on following the pointer would be left there.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700"),
                       QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("800")}));
  ASSERT_TRUE(test::click(1100, 800));
  ASSERT_TRUE(drag(root({200, 150}), root({300, 200})));
  const QRect moved = kSelection.translated(100, 50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::isShown(moved, 2); }, 10000))
      << "the editor follows the drag only, to " << moved.x() << "," << moved.y() << windowsText();
  // Its bar, 5 above it, goes with it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::isShown({moved.x(), moved.top() - 5 - 30, moved.width(), 30}, 2); }, 10000))
      << windowsText();
}

TEST_F(ImageEditorE2ETest, DraggingTheBarsHandleDeliversAPngToADropTargetAndClosesTheEditor) {
  const QString helper = QStringLiteral(KELVO_BINARY_DIR "/tests/editor_gui_tests");
  if (!QFile::exists(helper)) GTEST_SKIP() << "needs editor_gui_tests as the drop target";
  // A drop target beside the grey window, open before the selection is
  // pinned: a window manager gives the keyboard to a window it maps, and
  // the editor shows its bar only while it has the keyboard.
  const QRect targetFrame(900, 300, 300, 300);
  const QString output = folder.filePath(QStringLiteral("dropped.png"));
  QProcess target;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KELVO_DROP_TARGET_OUTPUT"), output);
  environment.insert(QStringLiteral("KELVO_DROP_TARGET_GEOMETRY"), QStringLiteral("900,300,300,300"));
  target.setProcessEnvironment(environment);
  target.start(helper, {QStringLiteral("--gtest_filter=DropTargetProcess.TakesOneDroppedFile")});
  ASSERT_TRUE(target.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(targetFrame, 1); }, 15000)) << "the drop target shows";
  pinSelection();
  // The bar, 5 above the editor, with the handle at its right end.
  const QRect bar(kSelection.x(), kSelection.top() - 5 - 30, kSelection.width(), 30);
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(bar, 1); }, 10000)) << "the editor's bar shows";
  const QPoint handle(kSelection.right() - 14, kSelection.top() - 5 - 15);
  ASSERT_TRUE(slowDrag(handle, targetFrame.center()));
  const bool arrived = QTest::qWaitFor([&] { return QFile::exists(output); }, 15000);
  if (!arrived) {
    target.waitForFinished(3000);
    ADD_FAILURE() << "the drop target got nothing: " << target.readAll().toStdString() << kelvo.log().toStdString();
    return;
  }
  const QImage dropped(output);
  EXPECT_EQ(dropped.size(), kSelection.size());
  QFile name(output + QStringLiteral(".name"));
  ASSERT_TRUE(name.open(QIODevice::ReadOnly));
  const QString fileName = QString::fromUtf8(name.readAll());
  EXPECT_TRUE(fileName.startsWith(QStringLiteral("Screen Shot ")) && fileName.endsWith(QStringLiteral(".png")))
      << fileName.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test::isShown(kSelection, 1); }, 10000)) << "the editor closed";
  EXPECT_TRUE(screenShots(kelvo.path(QStringLiteral("Pictures/Kelvo"))).isEmpty()) << "nothing was stored";
  target.waitForFinished(10000);
  if (target.state() != QProcess::NotRunning) target.kill();
}

TEST_F(ImageEditorExperimentalE2ETest, TheBarsCropCutsTheSelectionIntoANewEditorEvenWithCapsLockOn) {
  pinSelection();
  // The bar's centred group: crop, rotate left, rotate right, resize.
  const QPoint cropButton(kSelection.center().x() - 45, kSelection.top() - 5 - 15);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(cropButton.x()), QString::number(cropButton.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  ASSERT_TRUE(kelvo.waitForLog("The image editor crops, from 400x300", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(key(QStringLiteral("Caps_Lock")));
  capsLockOn = true;
  // Return crops the 100 x 100 selection in the middle.
  ASSERT_TRUE(key(QStringLiteral("Return")));
  ASSERT_TRUE(kelvo.waitForLog("Image editor opened at 450,300 100x100", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(key(QStringLiteral("Caps_Lock")));
  capsLockOn = false;
  // The piece is key: its close key saves it.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::rootGeometry(test::focusedWindow()) == QRect(450, 300, 100, 100); }, 10000))
      << "the piece has the keyboard" << windowsText();
  ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
  const QImage saved = savedCapture();
  ASSERT_FALSE(saved.isNull()) << kelvo.log().toStdString();
  EXPECT_EQ(saved.size(), QSize(100, 100));
  EXPECT_TRUE(near(saved.pixelColor(50, 50), kGrey, 8));
}

}  // namespace
}  // namespace kelvo
