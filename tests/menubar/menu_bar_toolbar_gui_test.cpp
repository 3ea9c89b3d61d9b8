// The popover's top and toolbar on the test desktop: mode buttons, Edit,
// More and Share, the search field and its status, the gear and sort menus,
// the share picker, the list's scroll view and the tinting of the toolbar.
#include "menubar/menu_bar_view_controller.h"

#include "controls/collection_view.h"
#include "controls/editable_search_field.h"
#include "controls/hover_button.h"
#include "core/input_settings.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/settings.h"
#include "core/thumbnails_service.h"
#include "menubar/list_waits.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menu_mode_selection_view.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "menubar/scroll_view.h"
#include "menubar/sharing_service_handler.h"
#include "platform/notificationcenter/notification_center.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::NiceMock;

// Leaves each request unanswered: the completion is dropped without being called and there is no
// request to cancel. The toolbar tests look at no thumbnail.
class NoThumbnails final : public ThumbnailsService {
 public:
  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl&, QSizeF, double, Completion) override {
    return nullptr;
  }
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl&, QSizeF, double) override { return {}; }
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>&) override {}
};

// Notes the capture mode stored at the moment the area selection starts.
class ListDelegate final : public MenuBarViewControllerDelegate {
 public:
  explicit ListDelegate(InputSettings& input) : input_(input) {}
  // The mode is read at the moment of the call. If the popover started the selection first and
  // stored the mode after it, the old mode would be recorded here.
  void selectScreenArea() override { modesAtSelection.append(input_.captureModeType()); }
  void showPopover() override {}
  void closePopover() override { ++closes; }
  QList<CaptureModeType> modesAtSelection;
  int closes = 0;

 private:
  InputSettings& input_;
};

// Writes errors, edits and trims into one list, so their order and number can be checked together.
// confirmDelete does not call its callback, so a deletion that waits for the answer stays
// unconfirmed in these tests.
class RecordingRouter final : public MenuBarViewRouter {
 public:
  void presentError(const QString& message) override { events.append("error: " + message); }
  void openImageEditor(const QUrl& url, const std::optional<Screen>&) override { events.append("edit " + url.fileName()); }
  void openVideoEditor(const QUrl& url) override { events.append("trim " + url.fileName()); }
  void showGIFConversion(const QUrl&) override {}
  void confirmDelete(int, bool, QWidget*, std::function<void(bool)>) override {}
  bool modalWindowPresented() const override { return false; }
  QStringList events;
};

// Separators are left out, so the size of the result is the number of real entries.
QStringList texts(const QMenu* menu) {
  QStringList result;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) result.append(action->text());
  }
  return result;
}

// The colour of the most opaque pixel of the button's image.
QColor imageColour(const HoverButton* button) {
  const QImage image = button->image().pixmap(QSize(20, 20)).toImage();
  QColor best(Qt::transparent);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor seen = image.pixelColor(x, y);
      // Edge pixels are half transparent, so the most opaque one gives the tint itself. Of equally
      // opaque pixels the first one found stays, and an image with nothing drawn gives
      // transparent.
      if (seen.alpha() > best.alpha()) best = seen;
    }
  }
  return best;
}

// Puts the real view model and controller over a temporary folder, with a recording router and
// delegate at the two ends. Tests press toolbar widgets or send on the view model's subjects, then
// read list_, router_ or shownMenu().
class MenuBarToolbarGui : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    input_ = std::make_shared<InputSettings>(*defaults_);
    // The delegate reads the same InputSettings object that the container hands out below. The
    // mode it notes is therefore the one the popover has stored, not a copy of it.
    list_ = std::make_unique<ListDelegate>(*input_);
    store_ = std::make_shared<FakeCaptureStore>(folder_, std::make_shared<FakeShareStatesService>());
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return input_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<NoThumbnails>(); });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService,
                                                        [] { return std::make_shared<RecordingPasteboard>(); });
    viewModel_ = MenuBarViewModel::create(container_, router_);
    controller_ = std::make_unique<MenuBarViewController>(viewModel_, *list_, menu_, container_);
    sharing_ = std::make_shared<MenuBarSharingServiceManager>(container_);
    // The manager is made here and kept, so that a test can send on its publisher as if one of the
    // app's own share entries had run.
    controller_->setSharingServicesManager(sharing_);
  }

  void TearDown() override {
    // An open menu is a top-level widget of its own, and many of the tests end with one still
    // showing. It is closed here, before the controller and the view model behind it are
    // destroyed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMenu*>(widget)) widget->close();
    }
  }

  // The URLs come back in the order of the names, while the store gets a set without any order.
  // urls[1] is thus the second name given, not the second row of the list. The store is left with
  // these files alone.
  QList<QUrl> add(const QStringList& names) {
    QSet<QUrl> urls;
    QList<QUrl> list;
    for (const QString& name : names) {
      writeFile(folder_ + QLatin1Char('/') + name);
      list.append(QUrl::fromLocalFile(folder_ + QLatin1Char('/') + name));
      urls.insert(list.last());
    }
    store_->setURLs(urls);
    return list;
  }

  void show() {
    controller_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
    // Waits for the cells too, so the rows can be used right after. Some tests call this on an
    // empty list.
    ASSERT_TRUE(waitForCellsInView(*controller_));
  }

  EnglishTexts texts_;
  QTemporaryDir home_;
  QString folder_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<InputSettings> input_;
  std::unique_ptr<ListDelegate> list_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<NiceMock<MockAnalyticsService>> analytics_ = std::make_shared<NiceMock<MockAnalyticsService>>();
  std::shared_ptr<RecordingRouter> router_ = std::make_shared<RecordingRouter>();
  std::shared_ptr<MenuBarViewModel> viewModel_;
  MainSettingsMenuManager menu_{container_};
  std::unique_ptr<MenuBarViewController> controller_;
  std::shared_ptr<MenuBarSharingServiceManager> sharing_;
};

TEST_F(MenuBarToolbarGui, TheTopIsLaidOutAsThePopoverShowsIt) {
  show();
  MenuModeSelectionView* modes = controller_->modeSelectionView();
  const QList<HoverButton*> buttons = modes->allButtons();
  ASSERT_EQ(buttons.size(), 3);
  const QStringList tips{"Screenshot", "Recording", "GIF"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->size(), QSize(50, 50));
    // Half of the 50 pixel side, which makes the buttons round.
    EXPECT_EQ(buttons[i]->cornerRadius(), 25);
    EXPECT_EQ(buttons[i]->backgroundColor(), QColor(0xf5, 0x7c, 0x1f));
    EXPECT_EQ(buttons[i]->toolTip(), tips[i]);
    if (i > 0) {
      // QRect's right() is the last pixel inside, x + width - 1, so one more is taken off to get
      // the gap. With a button at 0, right() is 49, the next one stands at 65, and 65 - 49 - 1 is
      // 15.
      EXPECT_EQ(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 15);
    }
  }
  // Centred in the popover, 10 from its top.
  const QRect row(buttons[0]->mapTo(controller_.get(), QPoint(0, 0)), buttons[2]->mapTo(controller_.get(), QPoint(49, 49)));
  EXPECT_EQ(row.top(), 10);
  // Three buttons and two gaps are 3 * 50 + 2 * 15 = 180 wide. Centred in 350 they run from 85 to
  // 264, whose integer centre is 174, so a difference of 1 is allowed.
  EXPECT_NEAR(row.center().x(), 175, 1);
  // x is 315: the 25 wide button ends 10 before the right edge of the 350 wide popover.
  EXPECT_EQ(controller_->gearButton()->geometry(), QRect(350 - 10 - 25, 7, 25, 25));
  EXPECT_EQ(controller_->scrollView()->geometry(), QRect(0, 120, 350, 400));
  EXPECT_EQ(controller_->collectionView()->parentWidget(), controller_->scrollView());
  // The field's geometry is relative to its parent. It is moved into the popover's coordinates
  // before it is compared.
  const QRect field = controller_->searchField()->geometry().translated(
      controller_->searchField()->parentWidget()->mapTo(controller_.get(), QPoint(0, 0)));
  EXPECT_EQ(field.height(), 29);
  EXPECT_EQ(field.top(), 78);
  EXPECT_EQ(controller_->editButton()->mapTo(controller_.get(), QPoint(0, 0)).x(), 9);
  EXPECT_GT(field.left(), controller_->shareButton()->mapTo(controller_.get(), QPoint(0, 0)).x());
  // The field covers the rows 78 to 106, so the status starts at 109, leaving two free pixels
  // between them.
  EXPECT_EQ(controller_->statusTextField()->geometry().top(), field.bottom() + 1 + 2);
  EXPECT_EQ(controller_->statusTextField()->geometry().right(), field.right());
}

TEST_F(MenuBarToolbarGui, TheGearImageLightsWhileThePointerIsOnIt) {
  show();
  HoverButton* gear = controller_->gearButton();
  // Rendered to pixels at a fixed size, because what matters is how the image looks before, during
  // and after the hover.
  const QImage plain = gear->image().pixmap(QSize(20, 20)).toImage();
  QTest::mouseMove(gear, gear->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(gear->image().pixmap(QSize(20, 20)).toImage() != plain, 2000);
  QTest::mouseMove(controller_.get(), QPoint(20, 300));
  QTRY_VERIFY_WITH_TIMEOUT(gear->image().pixmap(QSize(20, 20)).toImage() == plain, 2000);
}

TEST_F(MenuBarToolbarGui, EditIsForOneCaptureMoreAndShareForAny) {
  const QList<QUrl> urls = add({"a.png", "b.png", "c.png"});
  show();
  const struct {
    int selected;
    bool edit, more, share;
  } cases[] = {{0, false, false, false}, {1, true, true, true}, {2, false, true, true}, {0, false, false, false}};
  for (const auto& c : cases) {
    viewModel_->selectedItems.send(QSet<QUrl>(urls.begin(), urls.begin() + c.selected));
    EXPECT_EQ(controller_->editButton()->isEnabled(), c.edit) << c.selected << " selected";
    EXPECT_EQ(controller_->moreButton()->isEnabled(), c.more) << c.selected << " selected";
    EXPECT_EQ(controller_->shareButton()->isEnabled(), c.share) << c.selected << " selected";
  }
}

TEST_F(MenuBarToolbarGui, EditOpensTheSelectedCaptureAndTheActionClosesThePopover) {
  const QList<QUrl> urls = add({"a.png", "b.png"});
  show();
  QTest::mouseClick(controller_->editButton(), Qt::LeftButton);
  // This comes before the selection on purpose: a click on the button while it is disabled must
  // reach neither the editor nor the router.
  EXPECT_TRUE(router_->events.isEmpty()) << "nothing selected, nothing edited";
  viewModel_->selectedItems.send({urls[1]});
  QTest::mouseClick(controller_->editButton(), Qt::LeftButton);
  EXPECT_EQ(router_->events, QStringList{"edit b.png"});
  // Waited for, as the popover may be closed in a later turn of the event loop than the click.
  QTRY_COMPARE_WITH_TIMEOUT(list_->closes, 1, 2000);
}

TEST_F(MenuBarToolbarGui, EveryExecutedActionAndOwnShareEntryClosesThePopover) {
  const QList<QUrl> urls = add({"a.png"});
  show();
  viewModel_->screenCaptureActionExecuted.send(urls[0]);
  QTRY_COMPARE_WITH_TIMEOUT(list_->closes, 1, 2000);
  // Sent from the manager itself, without a picker being opened. The count goes from 1 to 2, so
  // the two sources each close the popover once.
  sharing_->localShareActionExecuted.send({KelvoSharingServiceType::copyToClipboard, store_->screenCapture(urls[0])});
  QTRY_COMPARE_WITH_TIMEOUT(list_->closes, 2, 2000);
}

TEST_F(MenuBarToolbarGui, ShareOffersOwnAndDesktopEntriesForAllSelectedFiles) {
  const QList<QUrl> urls = add({"a.png", "b.png"});
  show();
  viewModel_->selectedItems.send({urls[0], urls[1]});
  QTest::mouseClick(controller_->shareButton(), Qt::LeftButton);
  // The menu can be read right after the click, so the picker has to open without blocking until
  // it is closed.
  QMenu* picker = controller_->shownMenu();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->objectName(), QStringLiteral("shareMenu"));
  const QStringList entries = texts(picker);
  EXPECT_TRUE(entries.contains(QStringLiteral("Copy Link"))) << entries.join(", ").toStdString();
  EXPECT_TRUE(entries.contains(QStringLiteral("Copy to Clipboard (C)")));
  EXPECT_FALSE(entries.contains(QStringLiteral("Copy Text"))) << "text only for one screenshot";
  EXPECT_GE(entries.size(), 5) << "and the desktop's";
  // Below the Share button.
  const QPoint below = controller_->shareButton()->mapToGlobal(QPoint(0, controller_->shareButton()->height()));
  EXPECT_NEAR(picker->pos().y(), below.y(), 2);
  picker->close();

  // A cell's share button shows the picker of its one file.
  ASSERT_NE(controller_->visibleCell(0), nullptr);
  controller_->visibleCell(0)->shareButtonPressed(controller_->shareButton());
  ASSERT_NE(controller_->shownMenu(), nullptr);
  // Both captures are still selected, for which "Copy Text" was missing above. It is offered now
  // because this picker covers the file of the cell and not the selection.
  EXPECT_TRUE(texts(controller_->shownMenu()).contains(QStringLiteral("Copy Text")));
}

TEST_F(MenuBarToolbarGui, MoreShowsOneActionMenuForTheSelection) {
  const QList<QUrl> urls = add({"a.png", "b.png"});
  show();
  viewModel_->selectedItems.send({urls[0], urls[1]});
  QTest::mouseClick(controller_->moreButton(), Qt::LeftButton);
  QMenu* more = controller_->shownMenu();
  ASSERT_NE(more, nullptr);
  // The name tells this menu from the share picker, the gear menu and the sort menu, which
  // shownMenu() returns as well.
  EXPECT_EQ(more->objectName(), QStringLiteral("moreMenu"));
  EXPECT_FALSE(texts(more).isEmpty());
}

TEST_F(MenuBarToolbarGui, GearAndSortMenusNeedAShownPopoverElseAnAlertSaysSo) {
  // Called directly while the popover has not been shown, when there is no visible button to
  // click. Each call has to report an error and open nothing.
  controller_->showMainMenu(controller_->gearButton());
  controller_->showSortMenu(controller_->sortButton());
  EXPECT_EQ(router_->events,
            (QStringList{"error: The menu can't be opened.", "error: The menu can't be opened."}));
  EXPECT_EQ(controller_->shownMenu(), nullptr);

  show();
  QTest::mouseClick(controller_->gearButton(), Qt::LeftButton);
  ASSERT_NE(controller_->shownMenu(), nullptr);
  EXPECT_EQ(controller_->shownMenu()->objectName(), QStringLiteral("mainSettingsMenu"));
  QTest::mouseClick(controller_->sortButton(), Qt::LeftButton);
  ASSERT_NE(controller_->shownMenu(), nullptr);
  EXPECT_EQ(controller_->shownMenu()->objectName(), QStringLiteral("sortItemsMenu"));
  // Still the two errors from before the showing, so neither of the clicks raised another.
  EXPECT_EQ(router_->events.size(), 2);
}

TEST_F(MenuBarToolbarGui, TypingSearchesAndOneEditingRecordsOneSearchStart) {
  // Two letters and two deletions follow, and together they are one editing. The start is
  // therefore tracked once and not for each key.
  EXPECT_CALL(*analytics_, track(ActionType::searchBarActivated, _)).Times(1);
  show();
  EditableSearchField* field = controller_->searchField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("ab"));
  EXPECT_EQ(viewModel_->searchString.value(), QStringLiteral("ab"));
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(viewModel_->searchString.value(), QString()) << "the empty text is sent too";
  ::testing::Mock::VerifyAndClearExpectations(analytics_.get());

  // Return ends the editing; the next one records another start.
  EXPECT_CALL(*analytics_, track(ActionType::searchBarActivated, _)).Times(1);
  // "x" still belongs to the editing begun above and records nothing new. Return ends it, and "y"
  // then gives the one call expected here.
  QTest::keyClicks(field, QStringLiteral("x"));
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, QStringLiteral("y"));
  ::testing::Mock::VerifyAndClearExpectations(analytics_.get());
}

TEST_F(MenuBarToolbarGui, ANewSearchShowsItsResultsFromTheTop) {
  // With recognised texts: every other capture holds the word.
  auto ocr = std::make_shared<FakeOCRItems>();
  // Registered before the view model is made again, so that the new one finds the recognised
  // texts. The controller is destroyed first because it was built on the old view model.
  container_.registerFactory<OCRItemsService>(service_keys::ocrItemsService, [ocr] { return ocr; });
  controller_.reset();
  viewModel_ = MenuBarViewModel::create(container_, router_);
  controller_ = std::make_unique<MenuBarViewController>(viewModel_, *list_, menu_, container_);
  QStringList names;
  for (int i = 0; i < 24; ++i) names.append(QStringLiteral("s%1.png").arg(i, 2, 10, QLatin1Char('0')));
  const QList<QUrl> urls = add(names);
  // Every second capture gets a text, from "parrot 0" to "parrot 22": 12 of the 24 match the
  // search.
  for (int i = 0; i < urls.size(); i += 2) ocr->recognise(urls[i], QStringLiteral("parrot %1").arg(i));
  show();
  QScrollBar* bar = controller_->collectionView()->verticalScrollBar();
  // The list has to be longer than 400 pixels of scrolling, or setValue(400) below would be cut
  // down to the maximum.
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 400, 2000);

  // The first search shortens the list, the second changes the text but finds the same 12
  // captures, and the last one brings all 24 back. Each of them must start from the top again.
  for (const QString& typed : {QStringLiteral("parrot"), QStringLiteral("parro"), QString()}) {
    SCOPED_TRACE(typed.toStdString());
    bar->setValue(400);
    ASSERT_EQ(bar->value(), 400);
    EditableSearchField* field = controller_->searchField();
    field->setFocus();
    // The old text is selected so that typing replaces it. Typing an empty string would press no
    // key, hence the Backspace for the last case.
    field->selectAll();
    if (typed.isEmpty()) {
      QTest::keyClick(field, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(field, typed);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel_->searchString.value() == typed; }));
    ASSERT_TRUE(waitForCellsInView(*controller_));
    EXPECT_EQ(viewModel_->searchString.value(), typed);
    // A list too short to scroll would stand at 0 anyway, and the next check would prove nothing.
    EXPECT_GT(bar->maximum(), 0) << "the results still scroll";
    EXPECT_EQ(bar->value(), 0);
  }
}

TEST_F(MenuBarToolbarGui, TurningSearchOffDisablesAndEmptiesTheField) {
  show();
  EditableSearchField* field = controller_->searchField();
  EXPECT_TRUE(field->isEnabled());
  field->setFocus();
  // Some text is typed first, so that the empty field below is the result of turning the search
  // off.
  QTest::keyClicks(field, QStringLiteral("kelvo"));
  settings_->setEnableOCRFeature(false);
  QTRY_VERIFY_WITH_TIMEOUT(!field->isEnabled(), 2000);
  EXPECT_EQ(field->text(), QString());
  settings_->setEnableOCRFeature(true);
  QTRY_VERIFY_WITH_TIMEOUT(field->isEnabled(), 2000);
}

TEST_F(MenuBarToolbarGui, TheStatusReadsRecognizedUntilTheFirstStatus) {
  // Read before anything is shown or sent, so this is the text the label starts with.
  EXPECT_EQ(controller_->statusTextField()->text(), QStringLiteral("Recognized: "));
  viewModel_->statusString.send(QStringLiteral("Indexing 3 items"));
  QTRY_COMPARE_WITH_TIMEOUT(controller_->statusTextField()->text(), QStringLiteral("Indexing 3 items"), 2000);
}

TEST_F(MenuBarToolbarGui, TheGIFButtonStoresItsModeBeforeTheAreaSelectionStarts) {
  // Starts from another mode than the one clicked. A GIF mode in the delegate's list can then have
  // come from the button alone, and only if it was stored before the selection began.
  input_->setCaptureModeType(CaptureModeType::screenshot);
  show();
  QTest::mouseClick(controller_->modeSelectionView()->gifButton(), Qt::LeftButton);
  EXPECT_EQ(list_->modesAtSelection, QList<CaptureModeType>{CaptureModeType::gif});
  EXPECT_EQ(input_->captureModeType(), CaptureModeType::gif);
  QTest::mouseClick(controller_->modeSelectionView()->screencastButton(), Qt::LeftButton);
  EXPECT_EQ(list_->modesAtSelection, (QList<CaptureModeType>{CaptureModeType::gif, CaptureModeType::screencast}));
}

TEST_F(MenuBarToolbarGui, ModeButtonsTakeNoClicksWhileARecordingRuns) {
  show();
  MenuModeSelectionView* modes = controller_->modeSelectionView();
  // The notification is expected to be delivered during the post, as the buttons are checked right
  // after it without waiting.
  NotificationCenter::defaultCenter().post(notifications::screencastStarted);
  for (HoverButton* button : modes->allButtons()) {
    EXPECT_FALSE(button->isEnabled());
    // The click is sent to the disabled button all the same, so that the empty list below shows
    // that it was not taken.
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_TRUE(list_->modesAtSelection.isEmpty());
  NotificationCenter::defaultCenter().post(notifications::screencastStopped);
  for (HoverButton* button : modes->allButtons()) EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(modes->screenshotButton(), Qt::LeftButton);
  EXPECT_EQ(list_->modesAtSelection, QList<CaptureModeType>{CaptureModeType::screenshot});
}

TEST_F(MenuBarToolbarGui, AHoveredModeButtonIsOutlined) {
  show();
  HoverButton* button = controller_->modeSelectionView()->screencastButton();
  QTest::mouseMove(button, button->rect().center());
  QTRY_COMPARE_WITH_TIMEOUT(button->borderWidth(), 1.0, 2000);
  EXPECT_EQ(button->borderColor(), QColor(Qt::white));
  // Moves the pointer down to the list, well off the buttons, so that the outline has to go again.
  QTest::mouseMove(controller_.get(), QPoint(20, 300));
  QTRY_COMPARE_WITH_TIMEOUT(button->borderWidth(), 0.0, 2000);
}

TEST_F(MenuBarToolbarGui, AChangeOfAppearanceRetintsTheToolbar) {
  show();
  int changes = 0;
  // The handle is kept in a variable so that the subscription lasts to the end of the test.
  const Cancellable counting = controller_->rootView()->appearanceChanged.sink([&](const std::monostate&) { ++changes; });
  const QColor light = imageColour(controller_->editButton());
  EXPECT_LT(light.lightness(), 100) << "dark images on a light popover";
  QPalette dark = controller_->palette();
  dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Base, QColor(0x2c, 0x2c, 0x2e));
  controller_->setPalette(dark);
  // Two colours were changed in one palette, and that must be announced as a single change,
  // however many child widgets the palette is passed on to.
  EXPECT_EQ(changes, 1);
  for (const HoverButton* button : {controller_->editButton(), controller_->moreButton(), controller_->shareButton()}) {
    EXPECT_GT(imageColour(button).lightness(), 200) << button->objectName().toStdString();
  }
}

TEST_F(MenuBarToolbarGui, AnEmptyListSwallowsTheWheelAndAFullOneScrolls) {
  show();
  CollectionView* list = controller_->collectionView();
  // Sends two notches downwards (2 * -120) and returns true when the list has accepted the event.
  // A wheel event that is not accepted would go on to the parent.
  const auto wheel = [&] {
    QWheelEvent event(QPointF(100, 100), list->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(list->viewport(), &event) && event.isAccepted();
  };
  // Nothing has been added yet, so scrolling has to be off from the start.
  EXPECT_TRUE(controller_->scrollView()->disableScroll);

  QStringList names;
  for (int i = 0; i < 20; ++i) names.append(QStringLiteral("g%1.png").arg(i, 2, 10, QLatin1Char('0')));
  add(names);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller_->scrollView()->disableScroll; }));
  ASSERT_TRUE(waitForCellsInView(*controller_));
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
  wheel();
  EXPECT_GT(list->verticalScrollBar()->value(), 0);

  // While scrolling is off the wheel is taken and moves nothing.
  list->verticalScrollBar()->setValue(0);
  // Set by hand while the list is long enough to scroll, which shows that the flag alone holds the
  // list still.
  controller_->scrollView()->disableScroll = true;
  EXPECT_TRUE(wheel());
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);

  store_->setURLs({});
  ASSERT_TRUE(waitForCellsInView(*controller_));
  // Emptying the list has to turn scrolling off again.
  EXPECT_TRUE(controller_->scrollView()->disableScroll);
}

}  // namespace
}  // namespace kelvo::test
