// The undo and redo window on the test desktop: its place, its hidden
// state, what it paints over the selection and which button calls what.
#include "capture/desktop_input.h"

#include "editor/annotation_window.h"
#include "editor/undo_redo_window.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

class RecordingDelegate final : public UndoRedoViewControllerDelegate {
 public:
  void didTapUndo() override { taps.push_back(QStringLiteral("undo")); }
  void didTapRedo() override { taps.push_back(QStringLiteral("redo")); }
  QStringList taps;
};

QImage screenPixels(const QRect& root) {
  return QGuiApplication::primaryScreen()->grabWindow(0, root.x(), root.y(), root.width(), root.height()).toImage();
}

class UndoRedoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
    lock_ = std::make_unique<test::PointerLock>();
    // Solid red under the window: the pattern's top-left quadrant.
    pattern_ = std::make_unique<test::PatternWindow>(QRect(place_.topLeft() - QPoint(20, 20), QSize(240, 160)));
    ASSERT_TRUE(pattern_->showAndWait());
    controller_ = makeUndoRedoWindowController();
    controller_->contentViewController()->setDelegate(&delegate_);
    window()->setGeometry(place_);
    window()->show();
    window()->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    ASSERT_TRUE(test::waitUntilTheServerHasIt());
  }

  QWidget* window() const { return controller_->window(); }
  UndoRedoViewController* content() const { return controller_->contentViewController(); }
  UndoRedoButton* undo() const { return content()->undoRedoButtonsView()->undoButton(); }
  UndoRedoButton* redo() const { return content()->undoRedoButtonsView()->redoButton(); }

  // How many pixels of the window's place differ from the red beneath.
  int paintedPixels() {
    // Drawn, and the window's shape is the X server's.
    EXPECT_TRUE(test::waitUntilTheServerHasIt());
    const QImage pixels = screenPixels(place_);
    int painted = 0;
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) painted += pixels.pixelColor(x, y).rgb() != QColor(Qt::red).rgb();
    }
    return painted;
  }

  // The capture frame (100, 100, 400, 300) puts the window at (410, 355,
  // 80, 40): root pixels on the 1080-high main screen.
  const QRect place_{410, 1080 - 355 - 40, 80, 40};
  RecordingDelegate delegate_;
  std::unique_ptr<test::PointerLock> lock_;
  std::unique_ptr<test::PatternWindow> pattern_;
  std::unique_ptr<StandardUndoRedoWindowController> controller_;
};

TEST_F(UndoRedoWindowTest, StartsHiddenWithBothButtonsDisabledAndPaintsNothing) {
  EXPECT_EQ(window()->geometry(), place_);
  EXPECT_TRUE(controller_->isHidden());
  EXPECT_FALSE(undo()->isEnabled());
  EXPECT_FALSE(redo()->isEnabled());
  EXPECT_EQ(paintedPixels(), 0);
  controller_->setHidden(false);
  EXPECT_FALSE(controller_->isHidden());
  EXPECT_EQ(paintedPixels(), 0);
}

TEST_F(UndoRedoWindowTest, AnEnabledButtonShowsAndCallsTheDelegate) {
  controller_->setHidden(false);
  content()->setUndoEnabled(true);
  ASSERT_TRUE(test::waitUntil([&] { return undo()->isVisible(); }));
  EXPECT_GT(paintedPixels(), 0);
  // The redo half stays as it was beneath.
  const QImage pixels = screenPixels(place_);
  const QRect redoRect(redo()->mapTo(window(), QPoint(0, 0)), redo()->size());
  const QPoint redoCentre = redoRect.intersected(window()->rect()).center();
  EXPECT_EQ(pixels.pixelColor(redoCentre).rgb(), QColor(Qt::red).rgb());

  ASSERT_TRUE(test::click(undo()->mapToGlobal(undo()->rect().center())));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.taps.size() == 1; }));
  // A disabled button takes no click.
  ASSERT_TRUE(test::click(window()->mapToGlobal(redoCentre)));
  QTest::qWait(150);
  content()->setRedoEnabled(true);
  ASSERT_TRUE(test::waitUntil([&] { return window()->mask().contains(redoCentre); }));
  ASSERT_TRUE(test::waitUntilTheServerHasIt());
  ASSERT_TRUE(test::click(window()->mapToGlobal(redoCentre)));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.taps.size() == 2; }));
  EXPECT_EQ(delegate_.taps, (QStringList{QStringLiteral("undo"), QStringLiteral("redo")}));
}

// Where no compositor runs a window's clear pixels show black: the button
// shows its image, with what lies beneath around it, not a black square.
TEST_F(UndoRedoWindowTest, AnEnabledButtonShowsItsImageOverWhatLiesBeneath) {
  controller_->setHidden(false);
  content()->setUndoEnabled(true);
  ASSERT_TRUE(test::waitUntil([&] { return undo()->isVisible(); }));
  EXPECT_GT(paintedPixels(), 0);
  const QImage pixels = screenPixels(place_);
  const QRect button = QRect(undo()->mapTo(window(), QPoint(0, 0)), undo()->size()).intersected(window()->rect());
  int black = 0;
  int white = 0;
  for (int y = button.top(); y <= button.bottom(); ++y) {
    for (int x = button.left(); x <= button.right(); ++x) {
      const QRgb pixel = pixels.pixel(x, y) & 0xffffff;
      black += pixel == 0;
      white += pixel == 0xffffff;
    }
  }
  const int all = button.width() * button.height();
  EXPECT_GT(white, 0) << "the image";
  EXPECT_LT(black, all * 3 / 10) << black << " of " << all << " pixels are black";
  for (const QPoint corner : {button.topLeft(), button.topRight(), button.bottomLeft(), button.bottomRight()}) {
    EXPECT_EQ(pixels.pixelColor(corner).rgb(), QColor(Qt::red).rgb()) << corner.x() << "," << corner.y();
  }
}

TEST_F(UndoRedoWindowTest, HidingHidesTheButtonsAndShowingAgainRestoresThemFromWhatCanBeDone) {
  // As after a cancelled countdown: hidden with the history as it is, then
  // shown again. Each button shows exactly while it can be used.
  const struct {
    bool canUndo;
    bool canRedo;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& entry : cases) {
    controller_->setHidden(false);
    content()->setUndoEnabled(entry.canUndo);
    content()->setRedoEnabled(entry.canRedo);
    controller_->setHidden(true);
    EXPECT_TRUE(controller_->isHidden());
    EXPECT_EQ(paintedPixels(), 0);
    controller_->setHidden(false);
    EXPECT_FALSE(controller_->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return window()->isVisible(); }));
    EXPECT_TRUE(undo()->isVisible());
    EXPECT_TRUE(redo()->isVisible());
    EXPECT_EQ(undo()->isEnabled(), entry.canUndo);
    EXPECT_EQ(redo()->isEnabled(), entry.canRedo);
    // Only what can be done is painted.
    EXPECT_EQ(paintedPixels() > 0, entry.canUndo || entry.canRedo) << entry.canUndo << entry.canRedo;
  }
}

TEST_F(UndoRedoWindowTest, FollowsTheOverlaysHistoryAndDrivesItsUndoAndRedo) {
  Container container;
  auto overlay = makeAnnotationWindowController(container);
  controller_->setAnnotationController(overlay.get());
  AnnotationViewController* annotation = overlay->contentViewController();
  EXPECT_EQ(content()->delegate(), annotation);
  EXPECT_EQ(annotation->undoRedoView(), content());

  AnnotationsManagingParts& parts = annotation->annotationsParts();
  const struct {
    bool canUndo;
    bool canRedo;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const auto& entry : cases) {
    parts.history().canUndo().send(entry.canUndo);
    parts.history().canRedo().send(entry.canRedo);
    EXPECT_EQ(undo()->isEnabled(), entry.canUndo);
    EXPECT_EQ(redo()->isEnabled(), entry.canRedo);
  }
  content()->undoTapped();
  EXPECT_TRUE(annotation->undoAnalyticsTapped());
  EXPECT_FALSE(annotation->undoAnalyticsTapped());
  EXPECT_FALSE(annotation->redoAnalyticsTapped());
  content()->redoTapped();
  EXPECT_TRUE(annotation->redoAnalyticsTapped());

  // Without an overlay the buttons call nothing; a gone overlay is the same.
  overlay.reset();
  EXPECT_EQ(content()->delegate(), nullptr);
  content()->undoTapped();
  controller_->setAnnotationController(nullptr);
  EXPECT_EQ(content()->delegate(), nullptr);
}

}  // namespace
}  // namespace kelvo
