/*
 * Exercises the shared controls one after another: the search field, the list, the buttons and
 * hover views, the scroll view, the image view and the spacer. The tests build a control, send it
 * Qt events directly, and compare its state or its pixels with values worked out by hand. Where it
 * matters whether a control keeps an event or passes it on, a recording widget around or inside it
 * counts what arrives. Tests that need a real window show it and wait until it is exposed before
 * they act or measure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <vector>

#include "controls/button_with_image_insets.h"
#include "controls/collection_view.h"
#include "controls/dropdown_button.h"
#include "controls/editable_search_field.h"
#include "controls/extended_scroll_view.h"
#include "controls/hover_button.h"
#include "controls/hover_view.h"
#include "controls/image_aspect_fill_view.h"
#include "controls/spacer_view.h"
#include "support/clipboard_reader.h"
#include "widget_pixels.h"

namespace kelvo {
namespace {

using testing::colourAt;
using testing::sameColour;
using testing::showsColour;

// The icon holds a single pixmap, so the given side is its natural size. The margin test relies on
// this: a side of 64 has to shrink and a side of 10 must stay as it is.
QIcon solidIcon(const QColor& colour, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// ----- EditableSearchField

struct KeyStroke {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// The keys are played in order on a field that holds "kelvo". Text and selection are compared
// once, after the last key, so a case has to encode its whole effect in that final state.
struct SearchKeysCase {
  // Printed with a failed expectation, because the generated test name carries only the index of
  // the case.
  const char* name;
  std::vector<KeyStroke> keys;
  QString expectedText;
  QString expectedSelection;
};

class SearchFieldKeysTest : public ::testing::TestWithParam<SearchKeysCase> {};

TEST_P(SearchFieldKeysTest, EditingKeys) {
  const SearchKeysCase& c = GetParam();
  // Cut, copy and paste use the display's one clipboard.
  test::ClipboardTestLock clipboardLock;
  EditableSearchField field;
  field.setText(QStringLiteral("kelvo"));
  field.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
  // Every key goes straight to the field: no window focus needed.
  for (const KeyStroke& stroke : c.keys) {
    // For a plain key QTest supplies the character itself, so Key_S types a lower-case s and
    // "kelvo" becomes "kelvos".
    if (stroke.modifiers == Qt::NoModifier) {
      QTest::keyClick(&field, stroke.key);
    } else {
      // As from a keyboard: a modified key brings no printable text.
      QTest::sendKeyEvent(QTest::Click, &field, stroke.key, QString(), stroke.modifiers);
    }
  }
  EXPECT_EQ(field.text(), c.expectedText) << c.name;
  EXPECT_EQ(field.selectedText(), c.expectedSelection) << c.name;
}

const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Traced for "cut then paste": select all marks "kelvo", the cut empties the field, and two pastes
// give "kelvokelvo" with nothing selected. The last two cases hold an extra Alt or Super, which
// must turn the shortcut into no command at all: the text stays, and so does the selection as it
// was before that key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFieldKeysTest,
    ::testing::Values(
        SearchKeysCase{"select all", {{Qt::Key_A, ctrl}}, "kelvo", "kelvo"},
        SearchKeysCase{"cut then paste",
                       {{Qt::Key_A, ctrl}, {Qt::Key_X, ctrl}, {Qt::Key_V, ctrl}, {Qt::Key_V, ctrl}},
                       "kelvokelvo",
                       ""},
        SearchKeysCase{"copy then paste at the end",
                       {{Qt::Key_A, ctrl}, {Qt::Key_C, ctrl}, {Qt::Key_End, {}}, {Qt::Key_V, ctrl}},
                       "kelvokelvo",
                       ""},
        SearchKeysCase{
            "undo and redo", {{Qt::Key_End, {}}, {Qt::Key_S, {}}, {Qt::Key_Z, ctrl}}, "kelvo", ""},
        SearchKeysCase{
            "redo what was undone",
            {{Qt::Key_End, {}}, {Qt::Key_S, {}}, {Qt::Key_Z, ctrl}, {Qt::Key_Z, ctrlShift}},
            "kelvos",
            ""},
        SearchKeysCase{"cut with Alt held as well is not a cut",
                       {{Qt::Key_A, ctrl}, {Qt::Key_X, ctrl | Qt::AltModifier}},
                       "kelvo",
                       "kelvo"},
        SearchKeysCase{"select all with Super held as well is not a select all",
                       {{Qt::Key_A, ctrl | Qt::MetaModifier}},
                       "kelvo",
                       ""}));

TEST(SearchFieldTest, ClaimsTheEditingKeysAheadOfTheWindowsShortcuts) {
  EditableSearchField field;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool claimed;
  };
  for (const Case& c : {Case{Qt::Key_Z, ctrl, true}, Case{Qt::Key_Z, ctrlShift, true},
                        Case{Qt::Key_A, ctrl, true}, Case{Qt::Key_Z, ctrl | Qt::AltModifier, false},
                        Case{Qt::Key_X, ctrl | Qt::MetaModifier, false}}) {
    // Qt sends a ShortcutOverride to the widget before it looks for a matching window shortcut. A
    // widget that accepts it gets the key as an ordinary press instead, which is how the field
    // keeps Ctrl+Z from a window that uses it too.
    QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
    // Starts the event as not accepted, so that an accepted state afterwards can only come from
    // the field.
    override.ignore();
    QApplication::sendEvent(&field, &override);
    EXPECT_EQ(override.isAccepted(), c.claimed) << c.key << " " << c.modifiers;
  }
  // Ctrl+A is claimed above as a key going down. The release of the same keys must not count, or
  // one stroke would run the command twice.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, ctrl);
  EXPECT_FALSE(field.performKeyEquivalent(&release));
}

// ----- CollectionView

// An item's widget that answers menu requests.
class ItemWithMenu : public QWidget {
 public:
  int menuRequests = 0;

 protected:
  // Accepting ends the request here; an ignored context menu event would travel on to the parent
  // widgets.
  void contextMenuEvent(QContextMenuEvent* event) override {
    ++menuRequests;
    event->accept();
  }
};

// Serves as the window around the list. A mouse press that the list ignores is passed up by Qt to
// its parents and is counted here, so the count tells whether the list kept a press.
class PressRecorder : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class CollectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(50, 50, 300, 300);
    auto* layout = new QVBoxLayout(&window);
    view = new CollectionView;
    layout->addWidget(view);
    for (const char* title : {"first", "second"}) model.appendRow(new QStandardItem(title));
    view->setModel(&model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    withMenu = new ItemWithMenu;
    // Needs the model to be set already, since the index must belong to the view's model. Only row
    // 0 gets a widget; row 1 stays without one as the case of an item with no menu.
    view->setIndexWidget(model.index(0, 0), withMenu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // visualRect answers in viewport coordinates, which is why the clicks go to the viewport and not
  // to the view.
  QPoint itemPoint(int row) const { return view->visualRect(model.index(row, 0)).center(); }
  // Measured from the lower edge of the viewport. The tests count on the two items leaving that
  // area free; with many more rows this point could fall on an item.
  QPoint backgroundPoint() const { return QPoint(10, view->viewport()->height() - 10); }

  PressRecorder window;
  QStandardItemModel model;
  // Owned by the window through its layout, so it stays valid until the fixture is destroyed.
  CollectionView* view = nullptr;
  ItemWithMenu* withMenu = nullptr;
};

// The press with Super held has to reach the item's widget as one context menu request and must
// not select the item on the way.
TEST_F(CollectionViewTest, ASuperClickOpensTheItemsMenuAndKeepsTheSelection) {
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::MetaModifier, itemPoint(0));
  EXPECT_EQ(withMenu->menuRequests, 1);
  EXPECT_FALSE(view->selectionModel()->hasSelection());
}

TEST_F(CollectionViewTest, SecondaryPressesLeaveTheSelectionAlone) {
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, itemPoint(1));
  EXPECT_FALSE(view->selectionModel()->hasSelection());
  // The same point with the left button does select, which shows that the right click above really
  // landed on an item.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemPoint(1));
  EXPECT_TRUE(view->selectionModel()->isSelected(model.index(1, 0)));
}

TEST_F(CollectionViewTest, ItemsWithoutAMenuAndTheBackgroundShowNone) {
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::MetaModifier, itemPoint(1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::MetaModifier, backgroundPoint());
  // Calls the menu path directly as well, with a position that has no item under it.
  view->showItemMenu(backgroundPoint(), view->viewport()->mapToGlobal(backgroundPoint()), {});
  EXPECT_EQ(withMenu->menuRequests, 0);
  // A press with Super on the background is not handed to the window, unlike the plain press in
  // the next test.
  EXPECT_EQ(window.presses, 0);
}

TEST_F(CollectionViewTest, ABackgroundClickGoesOnToTheWidgetsAround) {
  // Selects an item first, so that a selection wrongly cleared by the background click would be
  // noticed.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemPoint(1));
  ASSERT_TRUE(view->selectionModel()->hasSelection());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, backgroundPoint());
  EXPECT_EQ(window.presses, 1);
  // The list itself did not take it: the selection is for the owner to clear.
  EXPECT_TRUE(view->selectionModel()->isSelected(model.index(1, 0)));
}

// ----- ButtonWithImageInsets, DropdownButton, HoverButton, HoverView

TEST(ButtonWithImageInsetsTest, TheImageKeepsItsMargin) {
  ButtonWithImageInsets button(6, 4);
  button.setImage(solidIcon(Qt::red, 64));
  button.setBackgroundColor(Qt::blue);
  button.resize(40, 30);
  // The first margin applies left and right, the second above and below: 40 - 2 x 6 = 28 wide and
  // 30 - 2 x 4 = 22 high.
  EXPECT_EQ(button.imageRect(), QRectF(6, 4, 28, 22));
  // Scaled down proportionally: 22 x 22, centred in the inset rectangle.
  EXPECT_EQ(button.imageFrame(), QRectF(9, 4, 22, 22));
  // The three points lie in the image, in the top margin (y 2 is less than 4) and in the left
  // margin (x 5 is less than 6).
  const QImage image = testing::rendered(&button);
  EXPECT_TRUE(sameColour(colourAt(image, QPointF(20, 15)), QColor(Qt::red)));
  EXPECT_TRUE(sameColour(colourAt(image, QPointF(20, 2)), QColor(Qt::blue)));
  EXPECT_TRUE(sameColour(colourAt(image, QPointF(5, 15)), QColor(Qt::blue)));

  // A small image is not scaled up.
  button.setImage(solidIcon(Qt::red, 10));
  // Centred in the inset rectangle: 6 + (28 - 10) / 2 = 15 and 4 + (22 - 10) / 2 = 10.
  EXPECT_EQ(button.imageFrame(), QRectF(15, 10, 10, 10));
}

TEST(DropdownButtonTest, DimsWhileHeldAndActsOnlyOnAReleaseInside) {
  QWidget window;
  window.setGeometry(50, 50, 200, 100);
  auto* button = new DropdownButton(solidIcon(Qt::black, 8), QRect(20, 20, 30, 20), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(button->geometry(), QRect(20, 20, 30, 20));
  // The image sits 2 pixels left of the centre.
  EXPECT_EQ(QRectF(button->imageView()->geometry()).center(), QPointF(13, 10));
  QSignalSpy clicks(button, &QAbstractButton::clicked);

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 10));
  EXPECT_DOUBLE_EQ(button->imageAlpha(), 0.5);
  // The button is 30 wide, so x 100 is outside it, yet the release still goes to the button that
  // was pressed. It must undo the dimming without counting as a click.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_DOUBLE_EQ(button->imageAlpha(), 1.0);
  EXPECT_EQ(clicks.count(), 0);

  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(15, 10));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_DOUBLE_EQ(button->imageAlpha(), 1.0);
}

TEST(DropdownButtonTest, ItsImageShowsWhileAViewAroundItIsHalfTransparent) {
  // A toolbar half way through a fade holds the button.
  QWidget window;
  window.setGeometry(50, 50, 200, 100);
  auto* fading = new QWidget(&window);
  fading->setGeometry(0, 0, 200, 100);
  auto* button = new DropdownButton(solidIcon(Qt::red, 8), QRect(20, 20, 30, 20), fading);
  auto* opacity = new QGraphicsOpacityEffect;
  opacity->setOpacity(0.5);
  fading->setGraphicsEffect(opacity);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint imageCentre = button->mapTo(&window, button->imageView()->geometry().center());
  // How much of the red image comes through: 0 none, 255 all of it (red
  // over the window's light background takes away its green).
  const auto redShown = [&] {
    // Read from the screen, not rendered from the widget, so that the opacity effect and the
    // button's own dimming are both in the picture.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    // The point (150, 80) is bare background, clear of the button. Red has no green of its own, so
    // the difference is the background's green times the share of the image that shows.
    return shown.pixelColor(QPoint(150, 80)).green() - shown.pixelColor(imageCentre).green();
  };
  // With a green of 240, half of the image gives a difference of 120 and a quarter gives 60.
  const int light = window.palette().color(QPalette::Window).green();
  // Keeps the two levels apart despite the tolerance of 8: at 150 they would be 75 and 37.
  ASSERT_GT(light, 150);
  // Half of it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(redShown() - light / 2) <= 8; })) << redShown();

  // Held, it dims to a quarter, and comes back to half when let go.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 10));
  // The button's own 0.5 multiplies with the 0.5 of the widget around it. The wait is needed
  // because the repaint reaches the screen some time after the press.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(redShown() - light / 4) <= 8; })) << redShown();
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(15, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(redShown() - light / 2) <= 8; })) << redShown();
}

// A template because the handler receives a pointer of the control's own type. The enter and leave
// events are sent by hand, so neither the pointer's real position nor a shown window matters.
template <typename View>
void checkHoverReports(View& view) {
  std::vector<bool> reports;
  const QPointF inside(5, 5);
  QEnterEvent enter(inside, inside, view.mapToGlobal(inside));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &enter);  // no handler: nothing happens
  QApplication::sendEvent(&view, &leave);
  view.onHover = [&](View* from, bool isInside) {
    EXPECT_EQ(from, &view);
    reports.push_back(isInside);
  };
  QApplication::sendEvent(&view, &enter);
  QApplication::sendEvent(&view, &leave);
  // Holds one pair only: the events sent before the handler was set must not be delivered late.
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(HoverTest, ButtonAndViewReportEnteringAndLeaving) {
  HoverButton button;
  button.resize(20, 20);
  checkHoverReports(button);
  HoverView view;
  view.resize(20, 20);
  checkHoverReports(view);
}

// ----- ExtendedScrollView

class WheelRecorder : public QWidget {
 public:
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

TEST(ExtendedScrollViewTest, WheelScrollsOnlyWhileEnabled) {
  WheelRecorder window;
  window.setGeometry(50, 50, 200, 200);
  auto* layout = new QVBoxLayout(&window);
  auto* scroll = new ExtendedScrollView;
  auto* content = new QWidget;
  // Far taller than the window, so there is a range to scroll; without it the bar would stay at 0
  // in both halves of the test.
  content->setMinimumSize(150, 2000);
  scroll->setWidget(content);
  layout->addWidget(scroll);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const auto wheel = [&] {
    const QPointF at(20, 20);
    // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which scrolls
    // down.
    QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &event);
  };
  scroll->scrollingEnabled = false;
  wheel();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  // An ignored wheel event would travel up to the window, so a count of 0 shows that the disabled
  // view swallows it.
  EXPECT_EQ(window.wheels, 0);

  scroll->scrollingEnabled = true;
  wheel();
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

// ----- ImageAspectFillView

QImage halves(int width, int height, const QColor& left, const QColor& right) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // Fills everything with the right colour first and paints the left half over it. For an odd
  // width the right side gets the extra column, as width / 2 rounds down.
  image.fill(right);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, left);
  return image;
}

TEST(ImageAspectFillViewTest, AWideImageFillsTheView) {
  ImageAspectFillView view;
  view.resize(100, 100);
  view.setImage(halves(200, 100, Qt::red, Qt::blue));
  EXPECT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::resizeAspectFill);
  // Covering takes the larger of 100 / 200 and 100 / 100, so the scale is 1 and x is (100 - 200) /
  // 2 = -50. The seam between the colours falls in the middle of the view.
  EXPECT_EQ(view.imageFrame(), QRectF(-50, 0, 200, 100));
  const QImage shown = testing::rendered(&view);
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(2, 2)), QColor(Qt::red)));
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(97, 97)), QColor(Qt::blue)));
}

TEST(ImageAspectFillViewTest, ATallImageIsScaledUpToCoverTheView) {
  ImageAspectFillView view;
  view.resize(100, 50);
  view.setImage(halves(100, 100, Qt::red, Qt::blue));
  // The larger of 100 / 100 and 50 / 100 is 1, so the width fits exactly and 25 rows are cut off
  // at the top and at the bottom.
  EXPECT_EQ(view.imageFrame(), QRectF(0, -25, 100, 100));
}

TEST(ImageAspectFillViewTest, ANarrowImageIsCentredAtItsOwnSize) {
  ImageAspectFillView view;
  view.resize(100, 100);
  view.setImage(halves(50, 40, Qt::green, Qt::green));
  EXPECT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::center);
  // The image is narrower than the view, so it keeps its size: (100 - 50) / 2 = 25 and (100 - 40)
  // / 2 = 30.
  EXPECT_EQ(view.imageFrame(), QRectF(25, 30, 50, 40));
  const QImage shown = testing::rendered(&view);
  EXPECT_TRUE(sameColour(colourAt(shown, QPointF(50, 50)), QColor(Qt::green)));
  // x 10 is left of the image's edge at 25; the view paints no background there.
  EXPECT_EQ(colourAt(shown, QPointF(10, 50)).alpha(), 0);
}

TEST(ImageAspectFillViewTest, AReusedViewFillsAgainForAWideImage) {
  ImageAspectFillView view;
  view.resize(100, 100);
  view.setImage(halves(50, 40, Qt::green, Qt::green));
  ASSERT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::center);
  // The gravity has to be chosen anew for each image, or the wide one would stay centred as the
  // narrow one was.
  view.setImage(halves(200, 100, Qt::red, Qt::blue));
  EXPECT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::resizeAspectFill);
  EXPECT_TRUE(sameColour(colourAt(&view, QPointF(2, 2)), QColor(Qt::red)));
  // Taking the image away must leave neither a frame nor old pixels behind.
  view.setImage(std::nullopt);
  EXPECT_TRUE(view.imageFrame().isEmpty());
  EXPECT_EQ(colourAt(&view, QPointF(50, 50)).alpha(), 0);
}

TEST(ImageAspectFillViewTest, TheChoiceFollowsTheViewsWidth) {
  ImageAspectFillView view;
  view.resize(40, 40);
  // Shown first, because Qt delivers a resize event at once only to a visible widget.
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.setImage(halves(50, 40, Qt::green, Qt::green));
  EXPECT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::resizeAspectFill);
  // No new image is set: the resize alone has to switch the choice, as 50 is wider than 40 but
  // narrower than 100.
  view.resize(100, 100);
  EXPECT_EQ(view.contentsGravity(), ImageAspectFillView::ContentsGravity::center);
}

// ----- SpacerView

TEST(SpacerViewTest, AMissingDimensionHasNoIntrinsicSize) {
  SpacerView spacer(std::nullopt, 15);
  EXPECT_EQ(spacer.intrinsicSize(), QSizeF(SpacerView::noIntrinsicMetric, 15));
  // In Qt a size hint of -1 means no preference, so the missing width leaves the layout free to
  // choose.
  EXPECT_EQ(spacer.sizeHint(), QSize(-1, 15));

  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* above = new QWidget;
  above->setFixedHeight(10);
  auto* inColumn = new SpacerView(std::nullopt, 15);
  layout->addWidget(above);
  layout->addWidget(inColumn);
  // Takes up the 200 - 10 - 15 = 175 pixels left over.
  layout->addStretch();
  column.resize(120, 200);
  column.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
  // The width comes from the column, the height from the spacer, and y is the height of the widget
  // above.
  EXPECT_EQ(inColumn->geometry(), QRect(0, 10, 120, 15));
}

}  // namespace
}  // namespace kelvo
