/*
 * Drives a WebcamKnobsManager against a real Qt window and checks where its knobs sit, what its
 * delegate hears during a drag and which cursor a hovered knob shows. The fixture owns the window,
 * the resized view inside it and a recording delegate, and each test builds its managers on these
 * three. In a drag the manager proposes a frame, the delegate applies it to the view and then asks
 * for a new layout, so view and knobs move together. The first two tests leave the window hidden.
 * The last two move the real pointer, so they need xdotool, the pointer lock and a shown window.
 */
#include "capture/desktop_input.h"
#include "capture/round_knob.h"
#include "capture/webcam_knobs_manager.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Records the drags and, like the webcam overlay, applies each proposed
// frame to the view and lays the knobs out again.
class ApplyingDelegate final : public WebcamKnobsManagerDelegate {
 public:
  void knobsManagerDidBeginDrag(WebcamKnobsManager*, ResizeSide side, QPointF point) override {
    begins.push_back({side, point});
  }
  void knobsManagerDidDrag(WebcamKnobsManager* manager, ResizeSide side, QRectF frame, QPointF vector) override {
    drags.push_back({side, frame, vector});
    // toRect() rounds to whole pixels for the view, while the recorded drag keeps the frame as it
    // was proposed.
    manager->webcamView()->setGeometry(frame.toRect());
    // Has to come after setGeometry(): the knobs are placed from the view's current frame, so in
    // the other order they would trail it by one step.
    manager->layoutKnobs();
  }
  void knobsManagerDidEndDrag(WebcamKnobsManager* manager, ResizeSide side, QPointF point) override {
    ends.push_back({side, point});
    // This runs inside the manager's own notification, so the knob whose release is being handled
    // is among those taken away.
    if (removeKnobsOnEnd) manager->removeKnobs();
  }

  struct Point {
    ResizeSide side;
    QPointF point;
  };
  struct Drag {
    ResizeSide side;
    QRectF frame;
    // The movement since the previous step, not since the press: the vectors of one drag add up to
    // its whole movement.
    QPointF vector;
  };
  std::vector<Point> begins;
  std::vector<Drag> drags;
  std::vector<Point> ends;
  bool removeKnobsOnEnd = false;
};

// A frameless window on the main screen with the resized view at
// (100, 100, 200, 100) of its 400 by 300 points.
class KnobsTest : public ::testing::Test {
 protected:
  static constexpr QPoint windowOrigin{200, 200};

  void SetUp() override {
    // Without a frame of the window manager's, the window's local (0, 0) lies at windowOrigin on
    // the screen, which root() counts on.
    window_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window_.setGeometry(QRect(windowOrigin, QSize(400, 300)));
    window_.setStyleSheet(QStringLiteral("background: #404040"));
    view_->setGeometry(100, 100, 200, 100);
    view_->setStyleSheet(QStringLiteral("background: #2080ff"));
  }

  // The manager is given the addresses of the fixture's view and delegate, so the tests keep it in
  // a local that goes before the fixture does.
  std::unique_ptr<WebcamKnobsManager> manager(KnobsManagerOptions options) {
    auto made = std::make_unique<WebcamKnobsManager>(options);
    made->setWebcamView(view_);
    made->setDelegate(&delegate_);
    return made;
  }

  // Null only stands for a manager without a set of knobs; when there is a set, at() needs the
  // side to be in it.
  RoundKnob* knob(const WebcamKnobsManager& manager, ResizeSide side) const {
    return manager.knobs() ? manager.knobs()->knobs.at(side).data() : nullptr;
  }

  bool show() {
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) return false;
    QTest::qWait(100);
    return true;
  }

  // The knobs' frames on a view frame in the window's own coordinates
  // (y down: "top" is the view's upper edge on the screen), each centred on
  // its point and rounded to whole pixels.
  static std::map<ResizeSide, QRect> knobFrames(const QRect& v) {
    // Not QRect::right(), which is one pixel less: for (100, 100, 200, 100) the edge is 300, where
    // right() gives 299.
    const double right = v.x() + v.width();
    const double bottom = v.y() + v.height();
    const double midX = v.x() + v.width() / 2.0;
    const double midY = v.y() + v.height() / 2.0;
    const std::map<ResizeSide, QPointF> centres{
        {ResizeSide::leftBottom, {double(v.x()), bottom}}, {ResizeSide::rightBottom, {right, bottom}},
        {ResizeSide::leftTop, {double(v.x()), double(v.y())}}, {ResizeSide::rightTop, {right, double(v.y())}},
        {ResizeSide::leftMid, {double(v.x()), midY}},      {ResizeSide::rightMid, {right, midY}},
        {ResizeSide::topMid, {midX, double(v.y())}},       {ResizeSide::bottomMid, {midX, bottom}},
    };
    std::map<ResizeSide, QRect> frames;
    // Half of the 10 pixel knob goes to each side of the point, so the right-bottom knob of (100,
    // 100, 200, 100) is centred on (300, 200) and starts at (295, 195).
    for (const auto& [side, c] : centres) frames[side] = QRect(qRound(c.x() - 5), qRound(c.y() - 5), 10, 10);
    return frames;
  }

  // The root position of a point of the window.
  static QPoint root(QPoint local) { return windowOrigin + local; }

  QWidget window_;
  // A child of window_, which therefore has to be declared first and which deletes the view,
  // unless a test has deleted it earlier.
  QWidget* view_ = new QWidget(&window_);
  ApplyingDelegate delegate_;
};

TEST_F(KnobsTest, KnobsSitOnTheirPointsOfTheViewAndFollowItsFrame) {
  auto knobs = manager({KnobsManagerMode::rectangle, KnobsPositions::eightEdges, false});
  knobs->setupKnobs(&window_, KnobDragGeometry::sides(KnobsPositions::eightEdges), true);
  ASSERT_TRUE(knobs->knobs());
  EXPECT_EQ(knobs->knobs()->knobs.size(), 8u);

  for (const QRect& viewFrame : {QRect(100, 100, 200, 100), QRect(20, 150, 120, 80)}) {
    view_->setGeometry(viewFrame);
    knobs->layoutKnobs();
    for (const auto& [side, frame] : knobFrames(viewFrame)) {
      RoundKnob* k = knob(*knobs, side);
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->parentWidget(), &window_);
      EXPECT_EQ(k->geometry(), frame) << static_cast<int>(side);
      EXPECT_FALSE(k->roundKnobCursorType());
    }
  }

  // A container further up than the view's parent: the frame is mapped.
  auto* holder = new QWidget(&window_);
  holder->setGeometry(30, 40, 300, 200);
  view_->setParent(holder);
  view_->setGeometry(10, 20, 100, 50);
  knobs->layoutKnobs();
  // The holder's (30, 40) plus the view's (10, 20) puts the view at (40, 60) in the window. Its
  // 100 by 50 size takes the corner to (140, 110), and half a knob less gives (135, 105).
  EXPECT_EQ(knob(*knobs, ResizeSide::rightBottom)->geometry(), QRect(135, 105, 10, 10));

  // A new set replaces the old one; without removeExisting the old knobs
  // stay in the window, no longer managed.
  knobs->setupKnobs(&window_, {ResizeSide::leftTop, ResizeSide::leftTop}, false);
  EXPECT_EQ(knobs->knobs()->knobs.size(), 1u);
  // The side named twice made two knobs but one entry, as the set is keyed by side: 8 old ones and
  // 2 new make 10.
  EXPECT_EQ(window_.findChildren<RoundKnob*>(Qt::FindDirectChildrenOnly).size(), 10);
  knobs->setupKnobs(&window_, {ResizeSide::rightTop}, true);
  // The one managed knob went and one came, so the count stays at 10. No event loop runs in
  // between, so removed knobs must leave the window's children at once.
  EXPECT_EQ(window_.findChildren<RoundKnob*>(Qt::FindDirectChildrenOnly).size(), 10);
  knobs->removeKnobs();
  EXPECT_FALSE(knobs->knobs());
  // Left over are the first 8 and the unmanaged twin of leftTop.
  EXPECT_EQ(window_.findChildren<RoundKnob*>(Qt::FindDirectChildrenOnly).size(), 9);
}

TEST_F(KnobsTest, AMoveWithoutAPressOnTheKnobSendsNothing) {
  auto knobs = manager({KnobsManagerMode::rectangle, KnobsPositions::fourEdges, false});
  knobs->setupKnobs(&window_, KnobDragGeometry::sides(KnobsPositions::fourEdges), true);
  RoundKnob* k = knob(*knobs, ResizeSide::rightTop);
  // The move claims that the left button is held, so the button state alone must not start a drag;
  // only a press seen by the knob does.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(305, 105), QPointF(505, 305), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(k, &move);
  EXPECT_TRUE(delegate_.drags.empty());
  EXPECT_FALSE(k->lastMouseLocation);

  // Without the view (or the delegate) the knobs' events are dropped.
  delete view_;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(305, 105), QPointF(505, 305), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(k, &press);
  QCoreApplication::sendEvent(k, &move);
  EXPECT_TRUE(delegate_.begins.empty());
  EXPECT_TRUE(delegate_.drags.empty());
  knobs->layoutKnobs();  // nothing to lay out against
  // The knob itself still noted the location, in the window's coordinates and not in its own,
  // where it was (5, 5).
  EXPECT_EQ(k->lastMouseLocation, QPointF(305, 105));
}

TEST_F(KnobsTest, DraggingAKnobHandsTheDelegateTheProposedFrames) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  test::PointerLock lock;
  ASSERT_TRUE(show());

  // Frames in the window's coordinates; the view starts at (100, 100, 200, 100).
  const struct {
    KnobsManagerMode mode;
    ResizeSide side;
    QPoint knobCentre;
    QPoint movement;
    // The view's edges start at left 100, right 300, top 100 and bottom 200. Right-top by (10, 30)
    // moves right to 310 and top to 130, which leaves 210 by 70; the square takes 70 and keeps
    // left 100 and bottom 200. Left-bottom by (10, -5) leaves 190 by 95; the square takes 95 and
    // keeps right 300, so its x is 205.
    QRect frame;
  } cases[] = {
      // Right-top corner: 10 right and 30 down.
      {KnobsManagerMode::rectangle, ResizeSide::rightTop, {300, 100}, {10, 30}, {100, 130, 210, 70}},
      // Kept square at the opposite (left-bottom) corner: the smaller side.
      {KnobsManagerMode::square, ResizeSide::rightTop, {300, 100}, {10, 30}, {100, 130, 70, 70}},
      // Left-bottom corner 10 right and 5 up: the square hangs from the
      // right-top corner.
      {KnobsManagerMode::square, ResizeSide::leftBottom, {100, 200}, {10, -5}, {205, 100, 95, 95}},
      {KnobsManagerMode::rectangle, ResizeSide::bottomMid, {200, 200}, {0, 20}, {100, 100, 200, 120}},
      // Mid-edge knobs do not keep the square.
      {KnobsManagerMode::square, ResizeSide::rightMid, {300, 150}, {40, 0}, {100, 100, 240, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.side));
    view_->setGeometry(100, 100, 200, 100);
    // Assigned in place, so the address handed to the managers stays good while the records of the
    // previous case go.
    delegate_ = ApplyingDelegate();
    auto knobs = manager({c.mode, KnobsPositions::floating, false});
    // The sides passed here decide which knobs exist, whatever positions the options name; all
    // eight are looked up below.
    knobs->setupKnobs(&window_, KnobDragGeometry::sides(KnobsPositions::eightEdges), true);
    ASSERT_TRUE(test::drag(root(c.knobCentre), root(c.knobCentre + c.movement)));
    ASSERT_TRUE(test::waitUntil([&] { return !delegate_.ends.empty(); }));

    ASSERT_EQ(delegate_.begins.size(), 1u);
    EXPECT_EQ(delegate_.begins[0].side, c.side);
    EXPECT_EQ(delegate_.begins[0].point, QPointF(c.knobCentre));
    ASSERT_FALSE(delegate_.drags.empty());
    QPointF total;
    for (const auto& step : delegate_.drags) {
      EXPECT_EQ(step.side, c.side);
      total += step.vector;
    }
    EXPECT_EQ(total, QPointF(c.movement));
    EXPECT_EQ(delegate_.drags.back().frame, QRectF(c.frame));
    EXPECT_EQ(view_->geometry(), c.frame);
    EXPECT_EQ(delegate_.ends[0].point, QPointF(c.knobCentre + c.movement));
    // Every knob followed the view.
    for (const auto& [side, frame] : knobFrames(c.frame)) {
      EXPECT_EQ(knob(*knobs, side)->geometry(), frame) << static_cast<int>(side);
    }
    EXPECT_FALSE(knob(*knobs, c.side)->lastMouseLocation);
    // The cases share one window, so a knob left behind could take the next case's press.
    knobs->removeKnobs();
  }

  // The delegate may take the knobs away at the end of the drag.
  view_->setGeometry(100, 100, 200, 100);
  delegate_ = ApplyingDelegate();
  delegate_.removeKnobsOnEnd = true;
  auto knobs = manager({KnobsManagerMode::rectangle, KnobsPositions::fourEdges, false});
  knobs->setupKnobs(&window_, {ResizeSide::rightBottom}, true);
  // A QPointer turns null when the knob is destroyed, so the wait below sees the deletion itself.
  QPointer<RoundKnob> k = knob(*knobs, ResizeSide::rightBottom);
  ASSERT_TRUE(test::drag(root({300, 200}), root({320, 230})));
  ASSERT_TRUE(test::waitUntil([&] { return k.isNull(); }));
  EXPECT_EQ(view_->geometry(), QRect(100, 100, 220, 130));
  EXPECT_FALSE(knobs->knobs());
}

TEST_F(KnobsTest, KnobsWithAHoverCursorShowItWhileThePointerIsOverThem) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  test::PointerLock lock;
  ASSERT_TRUE(show());
  const std::optional<QCursor> rising = RoundKnob::hoverCursor(RoundKnobCursorType::bottomToTop);
  const std::optional<QCursor> falling = RoundKnob::hoverCursor(RoundKnobCursorType::topToBottom);
  ASSERT_TRUE(rising && falling);
  // Both are bitmap cursors, so the cases below can tell them apart only by their images.
  EXPECT_NE(rising->pixmap().toImage(), falling->pixmap().toImage());

  auto knobs = manager({KnobsManagerMode::square, KnobsPositions::floating, true});
  knobs->setupKnobs(&window_, {ResizeSide::rightTop, ResizeSide::leftTop, ResizeSide::bottomMid}, true);
  const struct {
    ResizeSide side;
    QPoint centre;
    const QCursor& cursor;
  } cases[] = {
      {ResizeSide::rightTop, {300, 100}, *rising},
      {ResizeSide::leftTop, {100, 100}, *falling},
      {ResizeSide::bottomMid, {200, 200}, *falling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.side));
    RoundKnob* k = knob(*knobs, c.side);
    ASSERT_TRUE(test::moveTo(root(c.centre)));
    ASSERT_TRUE(test::waitUntil([&] { return k->cursor().shape() == Qt::BitmapCursor; }));
    EXPECT_EQ(k->cursor().pixmap().toImage(), c.cursor.pixmap().toImage());
    EXPECT_EQ(k->cursor().hotSpot(), QPoint(9, 9));
    // Inside the window but below the view, whose lower edge is at 200, and off every knob, so
    // each case begins with a fresh entry.
    ASSERT_TRUE(test::moveTo(root({200, 260})));
    ASSERT_TRUE(test::waitUntil([&] { return k->cursor().shape() == Qt::ArrowCursor; }));
  }

  // Without the option the knobs leave the cursor alone.
  auto plain = manager({KnobsManagerMode::rectangle, KnobsPositions::fourEdges, false});
  // The first manager's knobs are still in the window, but none of them sits on this corner.
  plain->setupKnobs(&window_, {ResizeSide::rightBottom}, true);
  RoundKnob* k = knob(*plain, ResizeSide::rightBottom);
  ASSERT_TRUE(test::moveTo(root({300, 200})));
  ASSERT_TRUE(test::waitUntil([&] { return k->underMouse(); }));
  QTest::qWait(50);
  // Qt sets this attribute when a widget is given a cursor of its own. The shape would not do,
  // since an arrow may also be inherited.
  EXPECT_FALSE(k->testAttribute(Qt::WA_SetCursor));
}

}  // namespace
}  // namespace kelvo
