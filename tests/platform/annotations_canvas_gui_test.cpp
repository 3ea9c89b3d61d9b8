// The annotation canvas: what each tool draws, selection, moves and
// deletion, the history, the program's boxes, rendering at any scale, text
// typing and the statistics. Drawn into images and checked pixel by pixel.
#include "platform/annotations/annotations_canvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvo {
namespace {

// Matches the default image size of rendered(), so until a picture is set or the view is resized,
// one view pixel, one canvas unit and one image pixel coincide and the tests can use the same
// coordinates for input and output.
constexpr QSize viewSize(200, 100);

// Input goes in as real Qt events sent to the view, and results are read back through the model,
// the history and an image from rendered(). No tool is chosen here, so a test calls useTool()
// before it draws.
class AnnotationsCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnotationsCanvas canvas = AnnotationsCanvasFactory::create();
    // The factory hands out the view as a raw pointer, and the fixture takes ownership of it here.
    view_.reset(canvas.canvasView);
    parts_ = std::move(canvas.parts);
    view_->resize(viewSize);
    settings().annotatingActive().send(true);
    settings().color().send(ModelColor::orange);
  }

  AnnotationsSettings& settings() { return parts_->settings(); }
  AnnotationsCanvasModel& model() { return parts_->canvasModel(); }
  AnnotationsHistory& history() { return parts_->history(); }

  // The tool subject carries an int rather than the enum, because the value for "no tool" is sent
  // through the same subject.
  void useTool(AnnotationTool tool) { settings().tool().send(static_cast<int>(tool)); }

  // Mouse input as the window system hands it to the view; whether the
  // view took it.
  bool mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    // Qt distinguishes the button that caused an event from the buttons held during it. A move has
    // no causing button, and a release no longer counts its own button as held, so the three event
    // types are built differently.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view_->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the model can be checked right after the call
    // without running an event loop.
    QApplication::sendEvent(view_.get(), &event);
    return event.isAccepted();
  }
  // The list must not be empty, since front() and back() are used unchecked. With a single point
  // there is a press and a release with no move between them, which is how click() works.
  void drag(std::vector<QPointF> points) {
    mouse(QEvent::MouseButtonPress, points.front());
    for (std::size_t index = 1; index < points.size(); ++index) mouse(QEvent::MouseMove, points[index]);
    mouse(QEvent::MouseButtonRelease, points.back());
  }
  void click(QPointF at) { drag({at}); }
  void type(const QString& text) {
    for (const QChar letter : text) {
      // The key code is 0 and only the text is set, so the view has to take typed letters from the
      // event's text. key() does the reverse for keys such as Escape.
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(view_.get(), &event);
    }
  }
  void key(int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }

  // The annotations over a transparent image of the given size.
  QImage rendered(QSize size = viewSize) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the alpha checks in drawnAt() would
    // read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The target rectangle covers the whole image, so an image of another size shows the same
    // canvas scaled.
    model().render(painter, QRectF(QPointF(), size));
    return image;
  }
  // Any trace of alpha counts, so this also accepts antialiased edges and translucent highlights.
  // Use isOrange() where the colour itself matters.
  static bool drawnAt(const QImage& image, QPoint at) { return image.pixelColor(at).alpha() > 0; }
  static bool isOrange(const QColor& color) {
    const QColor orange = ModelColor::orange.toColor();
    return color.alpha() == 255 && std::abs(color.red() - orange.red()) < 8 &&
           std::abs(color.green() - orange.green()) < 8 && std::abs(color.blue() - orange.blue()) < 8;
  }

  // Members are destroyed in reverse order, so parts_ goes before the view. The factory test at
  // the end covers the opposite order.
  std::unique_ptr<DrawableCanvasView> view_;
  std::unique_ptr<AnnotationsManagingParts> parts_;
};

// Each case lists points the shape must cover and points it must leave empty. For the arrow, (165,
// 55) lies off the shaft and so proves the head, while (190, 50) lies past the tip at 180. For the
// rectangle, the empty centre (100, 50) proves that only the outline is drawn.
TEST_F(AnnotationsCanvasTest, EachToolDrawsItsShapeWhereThePointerWent) {
  const struct {
    const char* name;
    AnnotationTool tool;
    std::vector<QPointF> path;
    std::vector<QPoint> coloured;
    std::vector<QPoint> clear;
  } cases[] = {
      {"arrow", AnnotationTool::arrow, {{20, 50}, {100, 50}, {180, 50}}, {{60, 50}, {176, 50}, {165, 55}}, {{60, 70}, {190, 50}}},
      {"pen", AnnotationTool::pen, {{20, 20}, {60, 20}, {60, 80}}, {{40, 20}, {60, 50}}, {{40, 50}, {100, 50}}},
      {"rectangle", AnnotationTool::rectangle, {{40, 20}, {160, 80}}, {{40, 50}, {160, 50}, {100, 20}}, {{100, 50}, {20, 50}}},
      {"highlight", AnnotationTool::highlight, {{40, 20}, {160, 80}}, {{100, 50}, {45, 25}}, {{20, 50}, {100, 90}}},
      {"obfuscate without a picture", AnnotationTool::credentials, {{40, 20}, {160, 80}}, {{100, 50}}, {{20, 50}}},
      {"number", AnnotationTool::number, {{50, 50}}, {{50, 37}, {37, 50}}, {{50, 70}, {100, 50}}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Without this, shapes from earlier cases could colour points that this case expects to be
    // clear, or be picked by its press.
    model().removeAll();
    useTool(entry.tool);
    drag(entry.path);
    EXPECT_TRUE(model().hasAnnotations());
    const QImage image = rendered();
    for (const QPoint at : entry.coloured) EXPECT_TRUE(drawnAt(image, at)) << at.x() << "," << at.y();
    for (const QPoint at : entry.clear) EXPECT_FALSE(drawnAt(image, at)) << at.x() << "," << at.y();
  }
  // Outlines, arrows and pens are opaque in the colour; highlights let the
  // picture through.
  model().removeAll();
  useTool(AnnotationTool::rectangle);
  drag({{40, 20}, {160, 80}});
  EXPECT_TRUE(isOrange(rendered().pixelColor(40, 50)));
  model().removeAll();
  useTool(AnnotationTool::highlight);
  drag({{40, 20}, {160, 80}});
  // An alpha of 102 is 40 percent of 255; the margin of 3 leaves room for rounding.
  EXPECT_NEAR(rendered().pixelColor(100, 50).alpha(), 102, 3);
}

// The drag covers one pixel each way. The canvas is not cleared between tools, so a stray
// annotation would also fail the tools after it.
TEST_F(AnnotationsCanvasTest, ASlipOfTheHandDrawsNothing) {
  for (const AnnotationTool tool : {AnnotationTool::arrow, AnnotationTool::pen, AnnotationTool::rectangle,
                                    AnnotationTool::highlight, AnnotationTool::credentials}) {
    useTool(tool);
    drag({{50, 50}, {51, 51}});
    EXPECT_FALSE(model().hasAnnotations()) << static_cast<int>(tool);
    EXPECT_FALSE(history().canUndo().value());
  }
}

TEST_F(AnnotationsCanvasTest, NumbersCountOnFromTheHighestOnTheCanvas) {
  useTool(AnnotationTool::number);
  click({40, 50});
  click({120, 50});
  // A 32 pixel square centred on the second marker: 120 - 16 = 104 and 50 - 16 = 34. The square
  // for the first marker starts at 40 - 16 = 24, so both crops sit alike around their markers and
  // can be compared pixel by pixel.
  const QRect second(104, 34, 32, 32);
  const QImage two = rendered().copy(second);
  // The first marker's digit differs from the second's.
  EXPECT_NE(rendered().copy(QRect(24, 34, 32, 32)), two);
  // Undo takes marker 2 away, leaving 1 as the highest. A running counter would number the next
  // marker 3 and fail the last check; counting from the canvas gives 2.
  history().undo();
  EXPECT_FALSE(drawnAt(rendered(), {120, 50}));
  click({120, 50});
  EXPECT_EQ(rendered().copy(second), two) << "the marker after 1 is 2 again";
}

TEST_F(AnnotationsCanvasTest, HidingBoxesPixelateInBlocksAtLeastALineOfTextHigh) {
  // A picture of one-pixel stripes, like small print.
  QImage picture(viewSize, QImage::Format_RGB32);
  // Even columns are white and odd ones black, so neighbouring pixels in a row differ as much as
  // they can until they are pixelated.
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) picture.setPixelColor(x, y, x % 2 ? Qt::black : Qt::white);
  }
  settings().backgroundImage().send(picture);
  useTool(AnnotationTool::credentials);
  drag({{0, 0}, {200, 100}});
  const QImage image = rendered();
  // The block size is derived from the picture, so the loops below follow it instead of assuming a
  // fixed value. Only whole blocks are visited: with a block of 20 that is 5 rows of 10.
  const double block = BoxItem::pixelationBlock(picture);
  EXPECT_GE(block, 20.0);
  // Inside each block every pixel is the same: no stripe survives.
  for (int top = 0; top + block <= 100; top += static_cast<int>(block)) {
    for (int left = 0; left + block <= 200; left += static_cast<int>(block)) {
      const QColor first = image.pixelColor(left, top);
      EXPECT_EQ(image.pixelColor(left + static_cast<int>(block) - 1, top + static_cast<int>(block) - 1), first);
      // In the picture these two neighbours are white and black, so they can only match if the
      // block was averaged.
      EXPECT_EQ(image.pixelColor(left + 1, top), first);
      EXPECT_EQ(first.alpha(), 255);
    }
  }
  // Grey, the stripes' average, rather than the tool's colour.
  const QColor grey = image.pixelColor(10, 10);
  // Equal shares of 0 and 255 average to about 128. The margin allows for blocks with an uneven
  // number of white and black columns: 11 white of 21 gives about 134.
  EXPECT_NEAR(grey.red(), 128, 24);
  // Orange has clearly different red and green values, so near equality rules out a tint of the
  // tool's colour.
  EXPECT_NEAR(grey.green(), grey.red(), 2);
}

TEST_F(AnnotationsCanvasTest, SelectsMovesAndDeletesWithEachStepUndone) {
  useTool(AnnotationTool::rectangle);
  // The left edge lies at x = 40. The next drag starts on it and ends 40 further right, so the
  // points (40, 50) and (80, 50) tell the old place from the new one throughout this test.
  drag({{40, 20}, {100, 80}});
  // Pressing on the outline picks it; dragging moves it by as much.
  drag({{40, 50}, {60, 50}, {80, 50}});
  EXPECT_TRUE(drawnAt(rendered(), {80, 50}));
  EXPECT_FALSE(drawnAt(rendered(), {40, 50}));
  EXPECT_EQ(parts_->analytics().totalAnnotationsCount(), 1) << "a move draws nothing new";

  // Relies on the move having left the rectangle selected.
  model().deleteSelected();
  EXPECT_FALSE(model().hasAnnotations());
  const struct {
    const char* step;
    bool undo;
    bool at40;
    bool at80;
  } steps[] = {{"undo delete", true, false, true},
               {"undo move", true, true, false},
               {"undo add", true, false, false},
               {"redo add", false, true, false},
               {"redo move", false, false, true},
               {"redo delete", false, false, false}};
  // The steps run in sequence on one history, each starting from the state the previous one left.
  // The drag had two move events, yet a single undo brings the edge from 80 back to 40, so a whole
  // drag is one step.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    if (step.undo) history().undo();
    else history().redo();
    const QImage image = rendered();
    EXPECT_EQ(drawnAt(image, {40, 50}), step.at40);
    EXPECT_EQ(drawnAt(image, {80, 50}), step.at80);
  }
  // Nothing selected: deleting does nothing.
  history().undo();
  // Clears whatever selection the undo may have left, so that the following delete really has
  // nothing to act on.
  model().deselectAll();
  model().deleteSelected();
  EXPECT_TRUE(model().hasAnnotations());
}

TEST_F(AnnotationsCanvasTest, DeselectingLeavesNoSelectionMarks) {
  useTool(AnnotationTool::arrow);
  drag({{20, 50}, {180, 50}});
  const QImage plain = rendered();
  // The pointer goes one pixel down and back, so the arrow ends where it began and any difference
  // in the image comes from the handles alone.
  drag({{100, 50}, {100, 51}, {100, 50}});  // picked, not moved
  EXPECT_NE(rendered(), plain) << "a picked annotation shows handles";
  EXPECT_FALSE(history().canRedo().value());
  model().deselectAll();
  // Handles are part of what render() draws, so code that wants a plain image has to deselect
  // first.
  EXPECT_EQ(rendered(), plain);
}

TEST_F(AnnotationsCanvasTest, UndoAndRedoPublishTheirStateAtOnceAndOnEachChange) {
  const auto values = [](CurrentValueSubject<bool>& subject, std::vector<bool>& into) {
    return subject.sink([&into](const bool& value) { into.push_back(value); });
  };
  std::vector<bool> undo, redo;
  {
    // Both subscriptions are kept in named variables so that they last through the stroke, the
    // undo and the redo.
    const Cancellable a = values(history().canUndo(), undo);
    const Cancellable b = values(history().canRedo(), redo);
    useTool(AnnotationTool::pen);
    drag({{20, 20}, {80, 80}});
    history().undo();
    history().redo();
  }
  // The values are: false on subscribing, true after the stroke, false after the undo, true after
  // the redo.
  EXPECT_EQ(undo, (std::vector<bool>{false, true, false, true}));
  // The stroke leaves redo at false and adds no entry, so a value is published only when it
  // changes.
  EXPECT_EQ(redo, (std::vector<bool>{false, true, false}));
  // A subscriber that comes late hears the present state first.
  std::vector<bool> late;
  const Cancellable c = values(history().canUndo(), late);
  EXPECT_EQ(late, std::vector<bool>{true});
  // Taking everything away leaves nothing to undo.
  model().removeAll();
  EXPECT_EQ(late, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model().hasAnnotations());
}

TEST_F(AnnotationsCanvasTest, TheProgramsBoxesStayOutOfTheHistoryAndTheCount) {
  // The colour fractions 74/255 and 1/255 come back as exactly 74 and 1 in the qRgb checks below.
  Rect box{RectType::obfuscate, QStringLiteral("box-1"), ModelColor{1.0, 74 / 255.0, 1 / 255.0, 1.0}, 0, 5,
           QPointF(20, 20), QPointF(60, 40)};
  Rect other = box;
  other.id = QStringLiteral("box-2");
  other.origin = QPointF(120, 60);
  other.to = QPointF(180, 90);
  // Called without the second argument, add() leaves the history alone. Passing false, as the
  // factory test does, makes the addition undoable.
  model().add({box, other});
  EXPECT_FALSE(model().hasAnnotations());
  EXPECT_FALSE(history().canUndo().value());
  EXPECT_EQ(parts_->analytics().totalAnnotationsCount(), 0);
  // Without a picture they fill solid in their colour.
  QImage image = rendered();
  EXPECT_EQ(image.pixelColor(40, 30).rgb(), qRgb(255, 74, 1));
  EXPECT_EQ(image.pixelColor(150, 75).rgb(), qRgb(255, 74, 1));
  // Not for the user to pick or move: a press there draws.
  useTool(AnnotationTool::rectangle);
  // The press lands inside box-1, which spans (20, 20) to (60, 40). Had the box been picked, it
  // would have moved by (15, 13), its top edge would lie at 33, and the point (55, 30) checked
  // below would be empty.
  drag({{30, 25}, {40, 30}, {45, 38}});
  EXPECT_TRUE(model().hasAnnotations());
  EXPECT_EQ(rendered().pixelColor(55, 30).rgb(), qRgb(255, 74, 1));
  // Takes the drawn rectangle away again, so that only the two boxes are left for the checks that
  // follow.
  history().undo();

  model().remove({box});
  image = rendered();
  EXPECT_FALSE(drawnAt(image, {40, 30}));
  EXPECT_TRUE(drawnAt(image, {150, 75}));
  // removeAll() clears the program's boxes too, although hasAnnotations() does not count them.
  model().removeAll();
  EXPECT_FALSE(drawnAt(rendered(), {150, 75}));
}

TEST_F(AnnotationsCanvasTest, RendersAtAnyScaleAndKeepsItsPlacesWhenTheViewResizes) {
  useTool(AnnotationTool::rectangle);
  drag({{40, 20}, {160, 80}});
  // Twice as large: the outline lies at twice the coordinates.
  const QImage doubled = rendered(viewSize * 2);
  // At double scale the left edge moves from 40 to 80 and the right edge from 160 to 320. The
  // point (40, 100) is where the edge would lie if it were not scaled.
  EXPECT_TRUE(drawnAt(doubled, {80, 100}));
  EXPECT_TRUE(drawnAt(doubled, {320, 100}));
  EXPECT_FALSE(drawnAt(doubled, {200, 100}));
  EXPECT_FALSE(drawnAt(doubled, {40, 100}));

  // The view grows: the canvas keeps its size and is shown scaled.
  view_->resize(viewSize * 2);
  EXPECT_EQ(model().canvasSize(), QSizeF(viewSize));
  EXPECT_EQ(view_->mapFromCanvas(QPointF(40, 20)), QPointF(80, 40));
  // The region is in view coordinates, so the expected points are the same as in the doubled
  // image.
  const QRegion painted = view_->paintedRegion();
  EXPECT_TRUE(painted.contains(QPoint(80, 100)));
  EXPECT_FALSE(painted.contains(QPoint(200, 100)));
  EXPECT_FALSE(painted.contains(QPoint(40, 100)));
}

TEST_F(AnnotationsCanvasTest, ThePictureSetsTheCanvasAndIsFittedIntoTheView) {
  QImage picture(QSize(400, 100), QImage::Format_RGB32);
  picture.fill(Qt::white);
  settings().backgroundImage().send(picture);
  EXPECT_EQ(model().canvasSize(), QSizeF(400, 100));
  // Fitted into 200 x 100, centred: half as large, a band above and below.
  EXPECT_EQ(view_->canvasFrame(), QRectF(0, 25, 200, 50));
  useTool(AnnotationTool::rectangle);
  EXPECT_FALSE(mouse(QEvent::MouseButtonPress, {100, 10})) << "outside the picture presses pass";
  // View points are mapped back by subtracting the frame's offset and dividing by the scale: (20,
  // 35) becomes (20 / 0.5, (35 - 25) / 0.5) = (40, 20), the corner checked next.
  drag({{20, 35}, {180, 65}});
  EXPECT_TRUE(drawnAt(rendered(QSize(400, 100)), {40, 20}));
}

TEST_F(AnnotationsCanvasTest, PressesPassThroughWithoutATool) {
  // The widget beneath sees the presses the canvas leaves.
  class Beneath final : public QWidget {
   public:
    int presses = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  } beneath;
  beneath.resize(viewSize);
  // Qt passes a mouse event that a widget ignores on to its parent, so parenting the view makes
  // ignored presses countable.
  view_->setParent(&beneath);
  const struct {
    const char* name;
    int tool;
    bool active;
    bool passes;
  } cases[] = {{"no tool", AnnotationsManagingParts::noTool, true, true},
               {"annotating off", static_cast<int>(AnnotationTool::pen), false, true},
               {"a tool", static_cast<int>(AnnotationTool::pen), true, false}};
  // The case that draws comes last because its rectangle stays on the canvas, and the other two
  // expect an empty one.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    settings().tool().send(entry.tool);
    settings().annotatingActive().send(entry.active);
    const int before = beneath.presses;
    drag({{50, 50}, {80, 80}});
    EXPECT_EQ(beneath.presses - before, entry.passes ? 1 : 0);
    EXPECT_EQ(model().hasAnnotations(), !entry.passes);
  }
  // A QWidget deletes its children, and this parent lives on the stack. The view must be detached
  // first, or both the parent and view_ would delete it.
  view_->setParent(nullptr);
}

TEST_F(AnnotationsCanvasTest, TypesTextInPlaceAndSaysWhileItDoes) {
  std::vector<bool> editing;
  const Cancellable subscription =
      settings().textViewIsEditingPublisher().sink([&](const bool& value) { editing.push_back(value); });
  TextParams params;
  params.fontSize = 30.0;
  // Sent before the click so that the new text starts out at this size; the pixel window below is
  // chosen to fit it.
  settings().textParams().send(params);
  useTool(AnnotationTool::text);
  click({20, 50});
  EXPECT_EQ(editing, (std::vector<bool>{false, true}));
  type(QStringLiteral("Hix"));
  key(Qt::Key_Backspace);
  // Escape ends typing but keeps what was written, here "Hi" after the Backspace.
  key(Qt::Key_Escape);
  EXPECT_EQ(editing, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(model().hasAnnotations());
  EXPECT_TRUE(history().canUndo().value());
  const QImage written = rendered();
  int drawn = 0;
  for (int x = 20; x < 70; ++x) {
    for (int y = 30; y < 70; ++y) drawn += drawnAt(written, {x, y});
  }
  // Glyph shapes depend on the installed font, so the test counts covered pixels in the area
  // instead of checking single points.
  EXPECT_GT(drawn, 40);
  EXPECT_FALSE(drawnAt(written, {150, 50}));

  // Keys go nowhere once typing is over.
  type(QStringLiteral("more"));
  EXPECT_EQ(rendered(), written);

  // Clicking into the text with the text tool types on; a click outside
  // ends it.
  click({25, 50});
  EXPECT_EQ(editing.back(), true);
  type(QStringLiteral("!"));
  click({180, 90});
  // The click outside only ends typing. If it also began a new text there, the last value would be
  // true again.
  EXPECT_EQ(editing.back(), false);
  EXPECT_NE(rendered(), written);
  history().undo();
  EXPECT_EQ(rendered(), written) << "the added letter was one step";

  // A text left empty is no annotation; switching tools ends typing.
  model().removeAll();
  // The text tool is still chosen, so this opens a new, empty text.
  click({100, 50});
  settings().tool().send(static_cast<int>(AnnotationTool::arrow));
  EXPECT_EQ(editing.back(), false);
  EXPECT_FALSE(model().hasAnnotations());
  EXPECT_FALSE(history().canUndo().value());
}

TEST_F(AnnotationsCanvasTest, CountsTypesAndColoursInItsOwnVocabulary) {
  EXPECT_EQ(parts_->analytics().allAnnotationTypes(), QStringList());
  EXPECT_EQ(parts_->analytics().allColorTypes({ModelColor::orange, ModelColor::green}), (QList<qint64>{0, 0}));
  // Each shape below starts clear of the earlier ones, since a press on an existing annotation
  // could pick it instead of drawing.
  useTool(AnnotationTool::number);
  click({20, 20});
  // A new colour applies to what is drawn from here on; the first number stays orange, as the
  // counts below show.
  settings().color().send(ModelColor::green);
  useTool(AnnotationTool::rectangle);
  drag({{40, 20}, {80, 80}});
  useTool(AnnotationTool::credentials);
  drag({{100, 20}, {140, 80}});
  useTool(AnnotationTool::arrow);
  drag({{150, 20}, {190, 80}});
  useTool(AnnotationTool::number);
  click({20, 80});
  EXPECT_EQ(parts_->analytics().totalAnnotationsCount(), 5);
  // Each type is listed once although two numbers were drawn. The order is not that of drawing,
  // where a number came first.
  EXPECT_EQ(parts_->analytics().allAnnotationTypes(),
            (QStringList{QStringLiteral("arrow"), QStringLiteral("rectangle"), QStringLiteral("obfuscate"),
                         QStringLiteral("number")}));
  // Counts follow the order of the colours asked for. Orange has the first number; green has the
  // rectangle, the arrow and the second number, while the credentials box, also drawn in green, is
  // left out.
  EXPECT_EQ(parts_->analytics().allColorTypes({ModelColor::orange, ModelColor::yellow, ModelColor::green,
                                               ModelColor::fuschia, ModelColor::violet}),
            (QList<qint64>{1, 0, 3, 0, 0}))
      << "hiding boxes show no colour";
}

TEST(AnnotationsCanvasFactoryTest, EveryCanvasHasAHistoryOfItsOwnAndNoEmojiPicker) {
  AnnotationsCanvas first = AnnotationsCanvasFactory::create();
  AnnotationsCanvas second = AnnotationsCanvasFactory::create();
  std::unique_ptr<DrawableCanvasView> views[] = {std::unique_ptr<DrawableCanvasView>(first.canvasView),
                                                 std::unique_ptr<DrawableCanvasView>(second.canvasView)};
  EXPECT_EQ(first.parts->canvasView(), first.canvasView);
  first.parts->canvasModel().add({Rect{}}, false);
  EXPECT_TRUE(first.parts->history().canUndo().value());
  EXPECT_FALSE(second.parts->history().canUndo().value());
  // Starts as true so that the false checked below can only have come from the publisher, which
  // has to send its present value on subscribing.
  bool picker = true;
  const Cancellable subscription =
      first.parts->settings().emojiPickerIsPresentedPublisher().sink([&](const bool& value) { picker = value; });
  EXPECT_FALSE(picker);
  views[0].reset();
  // The parts notice that the view was destroyed and return null rather than a dangling pointer.
  EXPECT_EQ(first.parts->canvasView(), nullptr);
  first.parts->canvasModel().removeAll();  // the parts outlive the view safely
}

}  // namespace
}  // namespace kelvo
