#include "menubar/menu_bar_view_controller.h"

#include "controls/activate_tutorial_view.h"
#include "controls/collection_view.h"
#include "controls/image_aspect_fill_view.h"
#include "core/capture_files.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/settings.h"
#include "core/thumbnails_service.h"
#include "library/thumbnails_creator.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menu_mode_selection_view.h"
#include "controls/hover_button.h"
#include "menubar/list_waits.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace kelvo::test {
namespace {

// Every thumbnail at once, in a colour of its file name's first letter.
class ColourThumbnails final : public ThumbnailsService {
 public:
  // Calls the completion before returning, so the caller has its image while still inside its own
  // call. A null request is returned because nothing is left to wait for.
  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl& url, QSizeF, double, Completion completion) override {
    requested.append(url.fileName());
    // Runs after the name is recorded and before the image is delivered, so a hook sees the state
    // the list was in when it asked.
    if (onRequest) onRequest();
    // Wider than a cell, so it fills the thumbnail.
    QImage image(400, 400, QImage::Format_RGB32);
    const QString name = url.fileName();
    // The shades are strong enough for loose thresholds to tell them apart: "red.png" gives
    // 220,30,30 and "white.png" gives pure white, while "green.png" and "p07.png" both fall
    // through to 30,200,40.
    image.fill(name.startsWith('r') ? QColor(220, 30, 30) : name.startsWith('w') ? QColor(Qt::white) : QColor(30, 200, 40));
    completion({image, std::nullopt});
    return nullptr;
  }
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl&, QSizeF, double) override { return {}; }
  // There is nothing to cancel, since a request is complete by the time requestThumbnail()
  // returns.
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>&) override {}
  QStringList requested;
  std::function<void()> onRequest;
};

// Counts the calls that reach the delegate, so a test can tell that a click on a widget came
// through the controller.
class ListDelegate final : public MenuBarViewControllerDelegate {
 public:
  void selectScreenArea() override { ++areaSelections; }
  void showPopover() override {}
  void closePopover() override { ++closes; }
  int closes = 0;
  int areaSelections = 0;
};

// Holds one controller with its own folder, defaults file and container per test, so neither
// captures nor settings carry over. A subclass can swap the thumbnail service before calling this
// SetUp().
class MenuBarViewControllerGui : public ::testing::Test {
 protected:
  // The order matters: the folder exists before the store is given its path, the defaults before
  // the settings that take them, and the factories before the view model and controller, which are
  // handed the container.
  void SetUp() override {
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    store_ = std::make_shared<FakeCaptureStore>(folder_, std::make_shared<FakeShareStatesService>());
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    // The choice is made when the factory runs, not when it is registered. With thumbnailsService_
    // set, the colour service is bypassed and its `requested` list stays empty.
    container_.registerFactory<ThumbnailsService>(thumbnailsService, [this] {
      return thumbnailsService_ ? thumbnailsService_ : std::shared_ptr<ThumbnailsService>(thumbnails_);
    });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService,
                                                        [] { return std::make_shared<RecordingPasteboard>(); });
    viewModel_ = MenuBarViewModel::create(container_);
    controller_ = std::make_unique<MenuBarViewController>(viewModel_, list_, menu_, container_);
  }

  // Writes the files before the store announces them, so they exist on disk when the list looks.
  // The store gets the names of this call alone, not those of an earlier one, and the set drops
  // duplicates and the order given.
  void add(const QStringList& names) {
    QSet<QUrl> urls;
    for (const QString& name : names) {
      writeFile(folder_ + QLatin1Char('/') + name);
      urls.insert(QUrl::fromLocalFile(folder_ + QLatin1Char('/') + name));
    }
    store_->setURLs(urls);
  }

  // Also used with no captures listed, so the wait for cells has to succeed on an empty list too.
  // A failed ASSERT here leaves only this helper; the calling test goes on with its next line.
  void show() {
    controller_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
    ASSERT_TRUE(waitForCellsInView(*controller_));
  }

  // The viewport point in the middle of the thumbnail of `row`.
  QPoint thumbnailCentre(int row) {
    // The rectangle is in viewport coordinates and logical pixels. Callers that look up a pixel in
    // a grabbed image multiply the point by the image's device pixel ratio.
    const QRect frame = controller_->collectionView()->visualRect(controller_->itemsModel().index(row, 0));
    return QPoint(frame.center().x(), frame.top() + 60);
  }

  EnglishTexts texts_;
  // Declared ahead of the defaults, store and controller, so the directory is removed only after
  // they are destroyed.
  QTemporaryDir home_;
  QString folder_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<FakeCaptureStore> store_;
  // Kept under its concrete type so that tests can read `requested` and set `onRequest`.
  std::shared_ptr<ColourThumbnails> thumbnails_ = std::make_shared<ColourThumbnails>();
  // When set before SetUp(), the list's thumbnail service instead.
  std::shared_ptr<ThumbnailsService> thumbnailsService_;
  std::shared_ptr<MenuBarViewModel> viewModel_;
  ListDelegate list_;
  // Built with the fixture, before SetUp() registers any factory, and therefore declared after the
  // container it is given.
  MainSettingsMenuManager menu_{container_};
  // Declared last so that it is destroyed first, while the view model, delegate, menu manager and
  // container it was built with still exist.
  std::unique_ptr<MenuBarViewController> controller_;
};

TEST_F(MenuBarViewControllerGui, AnEmptyListPromptsTheFirstCaptureAndTheScreenshotButtonSelectsAnArea) {
  show();
  // 350 is also the width the tests pass to itemSize(), so the cell sizes expected there are those
  // of this window.
  EXPECT_EQ(controller_->size(), QSize(350, 520));
  // Without a tutorial the first-capture prompt stands in for the list.
  ASSERT_NE(controller_->backgroundView(), nullptr);
  EXPECT_EQ(controller_->backgroundView(), controller_->activeTutorialView());
  EXPECT_TRUE(controller_->backgroundView()->isVisible());
  EXPECT_FALSE(controller_->activeTutorialView()->exitTutorialButton()->isVisible());
  QTest::mouseClick(controller_->modeSelectionView()->screenshotButton(), Qt::LeftButton);
  EXPECT_EQ(list_.areaSelections, 1);
}

TEST_F(MenuBarViewControllerGui, CapturesShowInTwoColumnsWithTheirThumbnails) {
  // Two columns of 161 take 322 of the 350 pixels, which leaves 28 for the margins and the gap.
  EXPECT_EQ(MenuBarViewController::itemSize(350), QSize(161, 184));
  show();
  // Added after the window is up, so this also covers the prompt giving way to cells in a list
  // already on screen.
  add({QStringLiteral("red.png"), QStringLiteral("green.png")});
  ASSERT_TRUE(waitForCellsInView(*controller_));
  EXPECT_EQ(controller_->backgroundView(), nullptr);
  ASSERT_EQ(controller_->itemsModel().rowCount(), 2);
  const QRect first = controller_->collectionView()->visualRect(controller_->itemsModel().index(0, 0));
  const QRect second = controller_->collectionView()->visualRect(controller_->itemsModel().index(1, 0));
  EXPECT_EQ(first.top(), second.top()) << "side by side";
  EXPECT_GT(second.left(), first.right());
  EXPECT_EQ(first.height(), 184);
  EXPECT_EQ(controller_->visibleCellCount(), 2);
  EXPECT_EQ(thumbnails_->requested.size(), 2);

  QStringList colours;
  // The result of the wait is ignored on purpose: `colours` keeps the last attempt, and the
  // comparison after it prints what was really seen if the time runs out.
  QTest::qWaitFor([&] {
    const QImage shot = controller_->collectionView()->viewport()->grab().toImage();
    colours.clear();
    for (int row = 0; row < 2; ++row) {
      const QUrl url = controller_->itemsModel().items().at(row);
      const QColor seen = shot.pixelColor(thumbnailCentre(row) * shot.devicePixelRatio());
      // Red at 220,30,30 passes the first test; green at 30,200,40 fails it and passes the second.
      // A cell still without its picture should match neither and read as "other".
      colours.append(url.fileName() + (seen.red() > 180 && seen.green() < 80 ? " red" : seen.green() > 150 ? " green" : " other"));
    }
    // The two files are written one right after the other, so their order in the list is not
    // relied on; sorting makes the comparison independent of it.
    colours.sort();
    return colours == QStringList{"green.png green", "red.png red"};
  });
  EXPECT_EQ(colours, (QStringList{"green.png green", "red.png red"}));
}

// The list with the program's own thumbnail service: pictures decoded from
// the files on its pool and delivered on the main thread.
class MenuBarViewControllerThumbnailsGui : public MenuBarViewControllerGui {
 protected:
  void SetUp() override {
    // Set before the base SetUp() so that the real service is already in place when the view model
    // and controller are built.
    thumbnailsService_ = std::make_shared<ThumbnailsCreator>();
    MenuBarViewControllerGui::SetUp();
  }
};

// The first capture comes while the empty list is shown: its cell shows
// the file's own picture, red on its left and green on its right.
TEST_F(MenuBarViewControllerThumbnailsGui, AFirstCaptureListedWhileTheListIsShownShowsItsPicture) {
  show();
  ASSERT_NE(controller_->backgroundView(), nullptr) << "the empty list's prompt";
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(QColor(220, 30, 30));
  {
    QPainter painter(&picture);
    // Paints the right half, x from 200 to 399, over the red. The inner block ends the painter
    // before the picture is saved.
    painter.fillRect(200, 0, 200, 300, QColor(30, 200, 40));
  }
  const QString path = folder_ + QStringLiteral("/Screen Shot 2026-01-02 at 10.11.12.png");
  ASSERT_TRUE(picture.save(path, "PNG"));
  store_->setURLs({QUrl::fromLocalFile(path)});

  QColor left;
  QColor right;
  // Ten seconds, since this picture is really read and decoded on another thread. Both halves must
  // match in the same grab, so a plain placeholder or a mirrored picture does not pass.
  const bool shown = QTest::qWaitFor(
      [&] {
        const QImage shot = controller_->grab().toImage();
        const QRect frame = controller_->collectionView()->visualRect(controller_->itemsModel().index(0, 0));
        // The grab is of the whole controller, not the viewport, so the point has to be mapped
        // from one to the other.
        const QPoint centre = controller_->collectionView()->viewport()->mapTo(
            controller_.get(), QPoint(frame.center().x(), frame.top() + 60));
        // In a cell 161 wide the centre is at about 80, so 40 to either side gives about 40 and
        // 120, well inside the red and the green half.
        left = shot.pixelColor((centre - QPoint(40, 0)) * shot.devicePixelRatio());
        right = shot.pixelColor((centre + QPoint(40, 0)) * shot.devicePixelRatio());
        return left.red() > 180 && left.green() < 80 && right.green() > 150 && right.red() < 80;
      },
      10000);
  EXPECT_TRUE(shown) << left.name().toStdString() << " " << right.name().toStdString();
  EXPECT_EQ(controller_->backgroundView(), nullptr);
}

TEST_F(MenuBarViewControllerGui, OnAWhiteCaptureTheShareButtonHasItsShadowAndTheThumbnailItsRoundCorners) {
  show();
  add({QStringLiteral("white.png"), QStringLiteral("green.png")});
  ASSERT_TRUE(waitForCellsInView(*controller_));
  QWidget* viewport = controller_->collectionView()->viewport();
  const QColor green(30, 200, 40);
  // What the test desktop shows of the cell of `name`, once its picture is
  // there.
  const auto shownCell = [&](const QString& name, const QColor& picture) {
    const int row = int(controller_->itemsModel().items().indexOf(QUrl::fromLocalFile(folder_ + u'/' + name)));
    const QRect frame = controller_->collectionView()->visualRect(controller_->itemsModel().index(row, 0));
    const QPoint origin = viewport->mapToGlobal(frame.topLeft());
    QImage shown;
    QTest::qWaitFor(
        [&] {
          shown = viewport->screen()->grabWindow(0, origin.x(), origin.y(), frame.width(), frame.height()).toImage();
          return !shown.isNull() && shown.pixelColor(frame.width() / 2, 40) == picture;
        },
        3000);
    return std::make_pair(controller_->visibleCell(row), shown);
  };
  const auto [cell, shown] = shownCell(QStringLiteral("white.png"), Qt::white);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(shown.pixelColor(cell->width() / 2, 40), QColor(Qt::white));
  // Takes a point in cell coordinates, which fits because the grab covers exactly the cell's
  // frame. Lightness runs from 0 for black to 255 for white.
  const auto lightness = [&](QPoint at) { return shown.pixelColor(at * shown.devicePixelRatio()).lightness(); };
  const int thumbnailBottom = cell->cellImageView()->geometry().bottom();

  // The bottom of the picture darkens towards its edge.
  EXPECT_GT(lightness({cell->width() / 2, 40}) - lightness({cell->width() / 2, thumbnailBottom - 1}), 60);

  // Around the white share image: pixels darker than the cell at the same
  // height just beside the button.
  const QRect share = cell->shareButton()->geometry();
  int darker = 0;
  for (int y = share.top(); y <= share.bottom(); ++y) {
    // Measured anew for each line because the picture itself darkens towards the bottom; a single
    // reference value would count that gradient as shadow.
    const int beside = lightness({share.left() - 6, y});
    for (int x = share.left(); x <= share.right(); ++x) {
      // The margin of 20 ignores small differences: with 200 beside the button, a pixel counts
      // only below 180.
      if (lightness({x, y}) < beside - 20) ++darker;
    }
  }
  EXPECT_GT(darker, 20) << "the share button casts no shadow";

  // The corners are cut round: the list's background there, the picture
  // just inside.
  const QColor background = viewport->palette().color(viewport->backgroundRole());
  const auto [greenCell, greenShown] = shownCell(QStringLiteral("green.png"), green);
  ASSERT_NE(greenCell, nullptr);
  ASSERT_EQ(greenShown.pixelColor(greenCell->width() / 2, 40), green);
  const qreal ratio = greenShown.devicePixelRatio();
  // One pixel in from the top left and top right corners. For a cell 161 wide these are (1,1) and
  // (159,1).
  for (const QPoint corner : {QPoint(1, 1), QPoint(greenCell->width() - 2, 1)}) {
    SCOPED_TRACE(corner.x());
    EXPECT_EQ(greenShown.pixelColor(corner * ratio), background);
    // Steps 12 pixels down and towards the middle, so the sign depends on the side: (1,1) leads to
    // (13,13) and (159,1) to (147,13).
    EXPECT_EQ(greenShown.pixelColor((corner + QPoint(corner.x() > 1 ? -12 : 12, 12)) * ratio), green);
  }
}

TEST_F(MenuBarViewControllerGui, AListedFileWrittenAgainGetsAFreshThumbnailAndDate) {
  // Dated so that the new date below moves nothing in the list.
  const QUrl green = QUrl::fromLocalFile(folder_ + QStringLiteral("/green.png"));
  const QUrl red = QUrl::fromLocalFile(folder_ + QStringLiteral("/red.png"));
  writeFile(green.toLocalFile());
  writeFile(red.toLocalFile());
  const QDateTime now = QDateTime::currentDateTime();
  // An empty optional means the date was set. At five days old, green sorts below the red file
  // just written, and at two days old it still does, so it keeps row 1 throughout.
  ASSERT_EQ(CaptureFiles::stampModificationDate(green.toLocalFile(), now.addDays(-5)), std::nullopt);
  show();
  store_->setURLs({green, red});
  ASSERT_TRUE(waitForCellsInView(*controller_));
  ASSERT_EQ(controller_->itemsModel().items(), (QList<QUrl>{red, green}));
  ASSERT_EQ(controller_->visibleCellCount(), 2);
  // Drops the requests of the first fill, so that what is recorded later comes from the rewrite
  // alone.
  thumbnails_->requested.clear();
  MenuBarItemCell* cell = controller_->visibleCell(1);
  ASSERT_NE(cell, nullptr);
  const QString before = cell->dateTextField()->text();

  // Written again, now dated two days ago.
  writeFile(green.toLocalFile(), "again");
  ASSERT_EQ(CaptureFiles::stampModificationDate(green.toLocalFile(), now.addDays(-2)), std::nullopt);
  // The set of URLs is unchanged, so the store has to report the new content separately.
  store_->reportWritten(green);
  // The fresh thumbnail is asked for from the event loop.
  ASSERT_TRUE(waitForPostedEvents());
  ASSERT_EQ(controller_->itemsModel().items(), (QList<QUrl>{red, green}));
  EXPECT_EQ(thumbnails_->requested, QStringList{QStringLiteral("green.png")}) << "only the written file's";
  // The same widget must be refreshed in place, which also keeps `cell` usable for the checks
  // below.
  EXPECT_EQ(controller_->visibleCell(1), cell);
  EXPECT_NE(cell->dateTextField()->text(), before);
  EXPECT_EQ(cell->dateTextField()->text(), MenuBarViewModel::relativeDateText(Screenshot(green)));
}

TEST_F(MenuBarViewControllerGui, TheCellsOfAFullViewAreMadeBeforeTheFirstShowWhichMakesNoneOfItsOwn) {
  QStringList names;
  // Padded to two digits, p00.png to p39.png, and far more files than one view can hold.
  for (int i = 0; i < 40; ++i) names.append(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
  add(names);
  // While hidden, a turn of the event loop per cell.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return controller_->findChildren<MenuBarItemCell*>().size() >= MenuBarViewController::cellsInView; }, 2000));
  const QList<MenuBarItemCell*> made = controller_->findChildren<MenuBarItemCell*>();
  // The wait ends as soon as enough cells exist; this also rejects having more than that.
  EXPECT_EQ(made.size(), MenuBarViewController::cellsInView);
  EXPECT_TRUE(thumbnails_->requested.isEmpty()) << "a cell made ahead shows nothing yet";

  show();
  // Without a visible cell the loop below would pass without checking anything.
  ASSERT_GT(controller_->visibleCellCount(), 0);
  // Compares the pointers, so showing the list may neither add a cell nor replace one.
  EXPECT_EQ(controller_->findChildren<MenuBarItemCell*>(), made);
  // The list has not been scrolled, so the visible cells are those of the first rows.
  for (int row = 0; row < controller_->visibleCellCount(); ++row) {
    MenuBarItemCell* cell = controller_->visibleCell(row);
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_EQ(cell->dateTextField()->text(),
              MenuBarViewModel::relativeDateText(Screenshot(controller_->itemsModel().items().at(row))));
  }
}

TEST_F(MenuBarViewControllerGui, AHiddenListDrawnOffScreenFillsNoCellAndAsksForNoThumbnail) {
  add({QStringLiteral("red.png"), QStringLiteral("green.png")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->itemsModel().rowCount() == 2; }, 2000));
  // The window has not been shown yet, so it is given its size by hand before being drawn.
  controller_->resize(controller_->sizeHint());
  QImage scratch(controller_->size(), QImage::Format_ARGB32_Premultiplied);
  // Paints the hidden widget into an image. The list must not mistake this for being shown.
  controller_->render(&scratch);
  // Nothing the drawing queued asked for a thumbnail.
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(controller_->visibleCellCount(), 0);
  EXPECT_TRUE(thumbnails_->requested.isEmpty());

  // The same two captures are now filled and asked for, which proves that the earlier silence came
  // from the list being hidden.
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails_->requested.size() == 2; }, 2000));
  EXPECT_EQ(controller_->visibleCellCount(), 2);
}

TEST_F(MenuBarViewControllerGui, ThumbnailsAreAskedForOnlyOnceTheListsPaintIsDone) {
  // Decoding started beside the paint would slow it down.
  QWidget* viewport = controller_->collectionView()->viewport();
  int askedWhilePainting = 0;
  thumbnails_->onRequest = [&] {
    // Qt sets this attribute on a widget while its paint event runs, so a request made directly
    // from the viewport's painting is counted here.
    if (viewport->testAttribute(Qt::WA_WState_InPaintEvent)) ++askedWhilePainting;
  };
  // Listed before the window is shown, so the first paint already has captures to draw.
  add({QStringLiteral("red.png"), QStringLiteral("green.png"), QStringLiteral("white.png")});
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails_->requested.size() == 3; }, 2000));
  EXPECT_EQ(askedWhilePainting, 0);
  int red = 0;
  QTest::qWaitFor([&] {
    const QImage shot = viewport->grab().toImage();
    red = 0;
    for (int row = 0; row < 3; ++row) {
      const QColor seen = shot.pixelColor(thumbnailCentre(row) * shot.devicePixelRatio());
      // White has a high red value too, but its green of 255 fails the second test, so exactly one
      // of the three files counts.
      if (seen.red() > 180 && seen.green() < 80) ++red;
    }
    return red == 1;
  });
  EXPECT_EQ(red, 1) << "the thumbnails are shown once they come";
}

TEST_F(MenuBarViewControllerGui, OnlyCellsInViewAreMadeAndReused) {
  QStringList names;
  for (int i = 0; i < 40; ++i) names.append(QStringLiteral("g%1.png").arg(i, 2, 10, QLatin1Char('0')));
  show();
  add(names);
  ASSERT_TRUE(waitForCellsInView(*controller_));
  // In 520 pixels, rows 184 high can show two whole and a part at each end: four rows of two, so
  // at most 8 cells.
  EXPECT_LE(controller_->visibleCellCount(), 8);
  const qsizetype asked = thumbnails_->requested.size();
  EXPECT_LE(asked, 8);
  QScrollBar* bar = controller_->collectionView()->verticalScrollBar();
  bar->setValue(bar->maximum());
  ASSERT_TRUE(waitForCellsInView(*controller_));
  EXPECT_LE(controller_->visibleCellCount(), 8);
  // After the jump from top to bottom, two views' worth of cells is the limit, against 40
  // captures.
  EXPECT_LE(controller_->findChildren<MenuBarItemCell*>().size(), 16);
  const int last = controller_->itemsModel().rowCount() - 1;
  MenuBarItemCell* cell = controller_->visibleCell(last);
  ASSERT_NE(cell, nullptr);
  // A cell taken over from another row must carry the file of its new row, not the one it showed
  // before.
  EXPECT_EQ(cell->thumbnailFileURL(), controller_->itemsModel().items().at(last));
}

// The share button of a cell opens its menu at that button as the list
// shows it: in either column, and with the list scrolled by part of a row.
TEST_F(MenuBarViewControllerGui, ACellsShareMenuOpensAtThatCellsButtonAlsoInAScrolledList) {
  QStringList names;
  for (int i = 0; i < 12; ++i) names.append(QStringLiteral("g%1.png").arg(i, 2, 10, QLatin1Char('0')));
  // Away from the screen's origin, so that a menu placed in window coordinates instead of screen
  // coordinates would miss the button.
  controller_->move(200, 100);
  show();
  add(names);
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->visibleCellCount() > 0; }, 5000));
  CollectionView* list = controller_->collectionView();
  QScrollBar* bar = list->verticalScrollBar();
  // 184 + 70 = 254 pixels, which moves the first row out of view and cuts into the second.
  // Captures 2 to 5 are then the next two rows, with both columns covered.
  bar->setValue(MenuBarViewController::itemSize(350).height() + 70);
  QWidget* viewport = list->viewport();
  for (const int row : {2, 3, 4, 5}) {
    SCOPED_TRACE(row);
    const QRect frame = list->visualRect(controller_->itemsModel().index(row, 0));
    ASSERT_TRUE(viewport->rect().contains(frame.center())) << "the cell is in view";
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->visibleCell(row) != nullptr; }, 5000));
    QAbstractButton* share = controller_->visibleCell(row)->shareButton();
    ASSERT_FALSE(share->isHidden());
    // The button where the list paints it, on the screen.
    const QRect shown(viewport->mapToGlobal(frame.topLeft() + share->geometry().topLeft()), share->size());
    // The click goes to the viewport at the spot where the button is painted, not to the button
    // itself, so the way from the list to the cell's button is tested as well.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, frame.topLeft() + share->geometry().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          menu = controller_->shownMenu();
          return menu != nullptr;
        },
        5000))
        << "no share menu";
    EXPECT_EQ(menu->objectName(), QStringLiteral("shareMenu"));
    const QRect opened = menu->geometry();
    // QRect::bottom() is the last line inside the rectangle, so one more is the first line below
    // it: a button at top 100 and 24 high has its bottom at 123 and its menu at 124.
    EXPECT_EQ(opened.topLeft(), QPoint(shown.left(), shown.bottom() + 1))
        << "the menu at " << opened.x() << "," << opened.y() << ", the button at " << shown.x() << "," << shown.y();
    menu->close();
    // Waits until the menu is gone, or the next round could take this one for its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->shownMenu() == nullptr; }, 5000));
  }
}

TEST_F(MenuBarViewControllerGui, AControlClickSelectsTheCaptureAndClosingClearsTheSelection) {
  show();
  add({QStringLiteral("red.png"), QStringLiteral("green.png")});
  ASSERT_TRUE(waitForCellsInView(*controller_));
  // Sent to the viewport over the thumbnail of row 1; the overlay must then appear on that cell
  // and not on its neighbour.
  QTest::mouseClick(controller_->collectionView()->viewport(), Qt::LeftButton, Qt::ControlModifier, thumbnailCentre(1));
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(viewModel_->selectedItems.value().size(), 1);
  ASSERT_NE(controller_->visibleCell(1), nullptr);
  EXPECT_NE(controller_->visibleCell(1)->overlayView(), nullptr);
  EXPECT_EQ(controller_->visibleCell(0)->overlayView(), nullptr);
  // No wait follows, so the selection has to be cleared within hide() itself.
  controller_->hide();
  EXPECT_TRUE(viewModel_->selectedItems.value().isEmpty());
}

}  // namespace
}  // namespace kelvo::test
