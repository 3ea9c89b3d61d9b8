/*
 * Checks a strip of three capture-mode buttons: how raw values map to titles and capture modes,
 * what the view does when called directly, and what real pointer clicks and a screen grab show. A
 * button's tint is read by averaging the opaque pixels of its icon and comparing the result with a
 * catalogue colour. Tests that need laid-out geometry, clicks or a grab put the view into a small
 * top-level window and wait until it is exposed before they measure. A recording delegate collects
 * what the view reports and is declared before the view, so that it is destroyed after it.
 */
#include "capture/mode_selection_view.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include <gtest/gtest.h>

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "desktop_input.h"
#include "support/english_texts.h"

namespace kelvo {
namespace {

using test::EnglishTexts;
using test::PointerLock;

// The mean colour of the image's opaque pixels.
QColor inkColor(const QIcon& icon) {
  // A device pixel ratio of 1.0 gives one image pixel per logical pixel. ARGB32 is not
  // premultiplied, so a channel read below is the ink's own colour and not one darkened by its
  // alpha.
  const QImage image = icon.pixmap(imageSize(icon), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  double red = 0, green = 0, blue = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Antialiased edge pixels are left out, because their colours are rounded at low alpha and
      // would pull the mean away from the exact asset colour that the tests compare with.
      if (pixel.alpha() < 250) continue;
      red += pixel.red();
      green += pixel.green();
      blue += pixel.blue();
      ++count;
    }
  }
  // An icon without opaque pixels gives an invalid QColor instead of a division by zero. It equals
  // no valid asset colour, so a comparison with one fails.
  if (count == 0) return {};
  return QColor(qRound(red / count), qRound(green / count), qRound(blue / count));
}

QColor assetColor(const char* name) { return AssetCatalogue::color(QString::fromLatin1(name)); }

class RecordingDelegate final : public ModeSelectionViewDelegate {
 public:
  // Both lists grow together, so entry i of each belongs to the same report.
  void modeSelectionView(AnyModeSelectionView* view, ModeSelectionButtonType didSelect) override {
    views.push_back(view);
    selected.push_back(didSelect);
  }
  std::vector<AnyModeSelectionView*> views;
  std::vector<ModeSelectionButtonType> selected;
};

// A frameless window holding one view at a known place of the main screen.
struct Host {
  // The window becomes the view's parent and deletes it, so the view must come from new. The
  // window leaves a margin of 10 on each side: a view of 129 x 36 gets a window of 149 x 56. The
  // wait is an EXPECT because gtest's fatal assertions return from the function and can't be used
  // in a constructor.
  explicit Host(QWidget* view, QPoint at = {300, 300}) {
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    view->setParent(&window);
    view->resize(view->sizeHint());
    view->move(10, 10);
    window.resize(view->sizeHint() + QSize(20, 20));
    window.move(at);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
};

QPoint centreOf(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

TEST(ModeSelectionButtonTypeTest, RawValuesTitlesAndCaptureModes) {
  EnglishTexts english;
  struct Case {
    int rawValue;
    std::optional<ModeSelectionButtonType> type;
    const char* title;
    CaptureModeType mode;
  };
  // The values 3 and -1 lie just outside the valid range on either side. Their title and mode are
  // fillers that are not compared.
  const Case cases[] = {
      {0, ModeSelectionButtonType::screenshot, "Screenshot", CaptureModeType::screenshot},
      {1, ModeSelectionButtonType::screencast, "Recording", CaptureModeType::screencast},
      {2, ModeSelectionButtonType::gif, "GIF", CaptureModeType::gif},
      {3, std::nullopt, "", CaptureModeType::screenshot},
      {-1, std::nullopt, "", CaptureModeType::screenshot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawValue);
    const auto type = fromRawValue<ModeSelectionButtonType>(c.rawValue);
    EXPECT_EQ(type, c.type);
    if (!type) continue;
    EXPECT_EQ(rawValue(*type), c.rawValue);
    EXPECT_EQ(mode_selection_button_type::title(*type), QString::fromUtf8(c.title));
    EXPECT_EQ(mode_selection_button_type::captureModeType(*type), c.mode);
    // The raw values of the two enumerations agree, for example 2 for gif in both.
    EXPECT_EQ(static_cast<int>(c.mode), c.rawValue);
    EXPECT_EQ(mode_selection_button_type::fromCaptureModeType(c.mode), *type);
  }
}

TEST(ModeSelectionViewTest, BuildsThreeTaggedButtonsLaidOutAlongTheLayout) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal);
    auto* view = new ModeSelectionView(horizontal);
    EXPECT_EQ(view->sizeHint(), horizontal ? QSize(129, 36) : QSize(36, 86));
    ASSERT_EQ(view->allButtons().size(), 3);
    EXPECT_EQ(view->allButtons()[0], view->screenshotButton());
    EXPECT_EQ(view->allButtons()[1], view->screencastButton());
    EXPECT_EQ(view->allButtons()[2], view->gifButton());
    EXPECT_FALSE(view->selectedMode().has_value());

    // From here the window owns the view. Geometry is read after the window is exposed, when the
    // layout has placed the buttons.
    Host host(view);
    QPoint previous;
    for (int i = 0; i < 3; ++i) {
      QPushButton* button = view->allButtons()[i];
      EXPECT_EQ(controlTag(button), i);
      EXPECT_FALSE(button->icon().isNull());
      EXPECT_TRUE(view->rect().contains(button->geometry()));
      const QPoint centre = button->geometry().center();
      if (i > 0) {
        // The centres must strictly advance along the layout's axis while staying within one pixel
        // of each other across it.
        EXPECT_GT(horizontal ? centre.x() : centre.y(), horizontal ? previous.x() : previous.y());
        EXPECT_NEAR(horizontal ? centre.y() : centre.x(), horizontal ? previous.y() : previous.x(), 1);
      }
      previous = centre;
    }
    // The row is centred in the view.
    const QRect row = view->allButtons()[0]->geometry().united(view->allButtons()[2]->geometry());
    // QRect::center() rounds to whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(row.center().x(), view->rect().center().x(), 1);
    EXPECT_NEAR(row.center().y(), view->rect().center().y(), 1);
  }
}

TEST(ModeSelectionViewTest, SelectingTintsTheChosenButtonAndRepeatingChangesNothing) {
  ModeSelectionView view(true);
  const QColor selected = assetColor("mode_selected_color");
  const QColor notSelected = assetColor("mode_not_selected_color");

  view.selectMode(ModeSelectionButtonType::screencast);
  EXPECT_EQ(view.selectedMode(), ModeSelectionButtonType::screencast);
  EXPECT_EQ(inkColor(view.screencastButton()->icon()), selected);
  EXPECT_EQ(inkColor(view.screenshotButton()->icon()), notSelected);
  EXPECT_EQ(inkColor(view.gifButton()->icon()), notSelected);

  std::vector<qint64> keys;
  // QIcon::cacheKey() changes when an icon's contents are replaced, so equal keys after the second
  // call show that selecting the mode in force set no new icons.
  for (QPushButton* button : view.allButtons()) keys.push_back(button->icon().cacheKey());
  view.selectMode(ModeSelectionButtonType::screencast);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.allButtons()[i]->icon().cacheKey(), keys[i]) << i;

  view.selectMode(ModeSelectionButtonType::gif);
  EXPECT_EQ(view.selectedMode(), ModeSelectionButtonType::gif);
  // All three re-tinted, then the new one.
  for (int i = 0; i < 3; ++i) EXPECT_NE(view.allButtons()[i]->icon().cacheKey(), keys[i]) << i;
  EXPECT_EQ(inkColor(view.gifButton()->icon()), selected);
  EXPECT_EQ(inkColor(view.screencastButton()->icon()), notSelected);
  EXPECT_EQ(inkColor(view.screenshotButton()->icon()), notSelected);
}

TEST(ModeSelectionViewTest, ToolTipsGoToTheButtonOfTheMode) {
  ModeSelectionView view(false);
  view.setToolTip(std::optional<QString>(QStringLiteral("Record  |  V")), ModeSelectionButtonType::screencast);
  EXPECT_EQ(view.screencastButton()->toolTip(), QStringLiteral("Record  |  V"));
  EXPECT_TRUE(view.screenshotButton()->toolTip().isEmpty());
  // An empty optional clears the tip that was set before.
  view.setToolTip(std::nullopt, ModeSelectionButtonType::screencast);
  EXPECT_TRUE(view.screencastButton()->toolTip().isEmpty());
}

TEST(ModeSelectionViewTest, RealClicksReportTheModeUntilTheButtonsAreDisabled) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool missing";
  PointerLock lock;
  RecordingDelegate delegate;
  auto* view = new ModeSelectionView(true);
  view->setDelegate(&delegate);
  Host host(view);

  // This differs from the order on screen, with raw values 2, 0, 1, so a view that merely counted
  // presses would fail.
  const std::vector<ModeSelectionButtonType> order{ModeSelectionButtonType::gif, ModeSelectionButtonType::screenshot,
                                                   ModeSelectionButtonType::screencast};
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(test::click(centreOf(view->allButtons()[rawValue(order[i])])));
    // Each report is awaited before the next click, which keeps the recorded order well defined.
    ASSERT_TRUE(test::waitUntil([&] { return delegate.selected.size() == i + 1; }));
  }
  EXPECT_EQ(delegate.selected, order);
  for (AnyModeSelectionView* reported : delegate.views) EXPECT_EQ(reported, view);
  // The view reports; the choice is the delegate's to make.
  EXPECT_FALSE(view->selectedMode().has_value());

  // A press on another control after the one on the disabled button proves
  // that the disabled button's click has been handled.
  QPushButton sentinel(QStringLiteral("sentinel"));
  // The sentinel is a window of its own at x = 600, clear of the host, which spans 300 to 449.
  sentinel.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  sentinel.setGeometry(600, 300, 80, 30);
  bool sentinelPressed = false;
  QObject::connect(&sentinel, &QPushButton::clicked, [&] { sentinelPressed = true; });
  sentinel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sentinel));

  view->setEnabled(false);
  for (QPushButton* button : view->allButtons()) EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(test::click(centreOf(view->gifButton())));
  ASSERT_TRUE(test::click(centreOf(&sentinel)));
  ASSERT_TRUE(test::waitUntil([&] { return sentinelPressed; }));
  EXPECT_EQ(delegate.selected.size(), order.size());

  view->setEnabled(true);
  ASSERT_TRUE(test::click(centreOf(view->gifButton())));
  ASSERT_TRUE(test::waitUntil([&] { return delegate.selected.size() == order.size() + 1; }));
  EXPECT_EQ(delegate.selected.back(), ModeSelectionButtonType::gif);
}

TEST(ModeSelectionViewTest, PressesWithoutAModeTagAreIgnored) {
  RecordingDelegate delegate;
  ModeSelectionView view(true);
  view.setDelegate(&delegate);
  QPushButton stranger;
  // The view takes the mode from the tag of the pressed button, and these tags match none of the
  // raw values 0 to 2.
  for (const int tag : {3, 7, -2}) {
    setControlTag(&stranger, tag);
    view.buttonPressed(&stranger);
  }
  QPushButton untagged;
  view.buttonPressed(&untagged);
  view.buttonPressed(nullptr);
  EXPECT_TRUE(delegate.selected.empty());

  // The same foreign button with a valid tag is reported, so the tag decides and not whether the
  // button belongs to the view.
  setControlTag(&stranger, 2);
  view.buttonPressed(&stranger);
  EXPECT_EQ(delegate.selected, std::vector<ModeSelectionButtonType>{ModeSelectionButtonType::gif});

  view.setDelegate(nullptr);
  view.buttonPressed(view.screenshotButton());
  EXPECT_EQ(delegate.selected.size(), 1u);
}

TEST(ModeSelectionViewTest, ShowsAGreyRoundedPlateWithTheSelectedModeInItsColour) {
  PointerLock lock;
  auto* view = new ModeSelectionView(true);
  view->selectMode(ModeSelectionButtonType::screenshot);
  Host host(view, {400, 200});
  QTest::qWait(0);
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, origin.x(), origin.y(), view->width(), view->height())
                          .toImage();
  // The pixel checks below use view coordinates as image coordinates, which needs a grab at a
  // device pixel ratio of 1.
  ASSERT_EQ(shot.size(), view->size());
  QColor grey = assetColor("kelvo_grey_color");
  // Between the buttons, the plate: grey at 0.8 over whatever lies behind.
  const QRect gap(view->screenshotButton()->geometry().right() + 4, 4, 4, 4);
  const QColor plate = shot.pixelColor(gap.center());
  // At an opacity of 0.8 the background adds a fifth of its colour, which can shift a channel by
  // at most 0.2 * 255 = 51. The tolerance of 60 covers this for any desktop behind the window.
  EXPECT_NEAR(plate.red(), grey.red(), 60);
  EXPECT_NEAR(plate.green(), grey.green(), 60);
  EXPECT_NEAR(plate.blue(), grey.blue(), 60);
  // The corner lies outside the radius of 16.
  EXPECT_NE(shot.pixelColor(0, 0), plate);

  // One exact match is enough, since pixels at the edges of the glyph are blended with the plate.
  bool orangeSeen = false;
  const QRect selected = view->screenshotButton()->geometry();
  for (int y = selected.top(); y <= selected.bottom(); ++y) {
    for (int x = selected.left(); x <= selected.right(); ++x) {
      if (shot.pixelColor(x, y) == assetColor("mode_selected_color")) orangeSeen = true;
    }
  }
  EXPECT_TRUE(orangeSeen);
}

}  // namespace
}  // namespace kelvo
