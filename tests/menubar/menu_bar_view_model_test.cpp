/*
 * Drives the menu bar list's view model without a window: a test prepares files, share states and
 * recognised text, sends a search, sort choice, selection or click, and reads back the visible
 * list, the published updates and what the fakes recorded. The container hands out the fixture's
 * own fakes, so model and test share one state. Results that come on a later turn of the event
 * loop or from another thread are awaited; the rest is checked at once. The closing tests cover
 * date texts and compare the list over a real folder with a fresh listing.
 */
#include "menubar/menu_bar_view_model.h"

#include "core/capture_files.h"
#include "core/settings.h"
#include "core/user_notifications_service.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"
#include "support/posted_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using Option = ScreenCaptureSortOption;

// Keeps each notification with its capture in the order sent, so tests can check both the kind and
// how many there were.
class RecordingNotifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr item) override { sent.append({type, item}); }
  QList<QPair<NotificationType, ScreenCapturePtr>> sent;
};

// Turns each request for a window into a short text such as "trim cast.mp4", so one list shows
// which window was asked for, for which file and in what order.
class RecordingRouter final : public MenuBarViewRouter {
 public:
  void presentError(const QString& message) override { events.append("error: " + message); }
  void openImageEditor(const QUrl& url, const std::optional<Screen>&) override {
    events.append("edit " + url.fileName());
  }
  void openVideoEditor(const QUrl& url) override { events.append("trim " + url.fileName()); }
  void showGIFConversion(const QUrl& url) override { events.append("gif " + url.fileName()); }
  // Answers nothing by itself: the completion is kept in `pending` until the test calls it with
  // true or false. The flag is written as a number, so six captures with `trash` true give
  // "confirm 6 1".
  void confirmDelete(int count, bool trash, QWidget*, std::function<void(bool)> completion) override {
    events.append(QStringLiteral("confirm %1 %2").arg(count).arg(trash));
    pending = std::move(completion);
  }
  // A question counts as open while `pending` holds a function. Tests answer through
  // `std::exchange` with nullptr, which closes it before the answer runs.
  bool modalWindowPresented() const override { return bool(pending); }
  QStringList events;
  std::function<void(bool)> pending;
};

// Gives each test a temporary library and a container filled with fakes. The model is not made
// here but on first use, so a test can choose whether files exist before it or arrive afterwards.
class MenuBarViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in `SetUp` keeps the test body from running, so nothing is written under an
    // invalid folder.
    ASSERT_TRUE(home_.isValid());
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    // The store and the container get the same `states_` object, so a state set by a test is the
    // one found by either route.
    store_ = std::make_shared<FakeCaptureStore>(folder_, states_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ShareStatesService>(shareStatesService, [this] { return states_; });
    container_.registerFactory<ShareService>(shareService, [this] { return share_; });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<ShareURLHelperService>(shareURLHelperService,
                                                      [] { return std::make_shared<FakeShareURLHelper>(); });
    container_.registerFactory<OCRItemsService>(ocrItemsService, [this] { return ocr_; });
    container_.registerFactory<UserNotificationsService>(userNotificationsService, [this] { return notifications_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<PasteboardInputService>(pasteboardInputService, [this] { return paste_; });
    container_.registerFactory<ScreenCaptureActionsService>(screenCaptureActionsService, [this] {
      // The launcher comes from `launches_`, which lets a test read what would have been opened.
      return std::make_shared<ScreenCaptureActions>(container_, DesktopActions(launches_.launcher()));
    });
  }

  // Creates the model once and then returns the same one, so a formatter passed after the first
  // call has no effect. The default formatter reports 62 seconds for whatever file it is given,
  // which the cell test expects to see as "01:02".
  std::shared_ptr<MenuBarViewModel> model(MenuBarItemTypeFormatter formatter = MenuBarItemTypeFormatter(
                                              [](const QByteArray&, QString*) -> std::optional<double> { return 62; })) {
    if (!model_) model_ = MenuBarViewModel::create(container_, router_, std::move(formatter));
    return model_;
  }

  // A held capture whose file was last changed `age` seconds ago.
  QUrl add(const QString& name, int age = 0, qint64 size = 4) {
    const QString path = folder_ + QLatin1Char('/') + name;
    // The name is added to the content, so the size on disk is `size` plus the length of the name:
    // "shot.png" with 300 gives 308 bytes. It also makes files of equal `size` differ in content.
    writeFile(path, QByteArray(size, 'x') + name.toUtf8());
    QFile file(path);
    // Qt can set a file's time only while the file is open.
    file.open(QIODevice::ReadWrite);
    // The date lies a further 100 seconds back, so an `age` of 300 means 400 seconds ago. Tests
    // depend on the differences between ages, not on the exact time.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-age - 100), QFileDevice::FileModificationTime);
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);
    // `setURLs` takes the whole set, so the current one is read and extended. This comes last,
    // when the file already has its final content and date for whoever reads it in response.
    QSet<QUrl> urls = store_->screenCaptureURLsGroup().urls;
    urls.insert(url);
    store_->setURLs(urls);
    return url;
  }
  // Creates the model with the default formatter if this is the first use.
  QList<QUrl> visible() { return model()->visibleItems.value(); }

  EnglishTexts texts_;
  QTemporaryDir home_;
  QString folder_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  // Created with the fixture rather than in `SetUp`, because the store built there already needs
  // it.
  std::shared_ptr<FakeShareStatesService> states_ = std::make_shared<FakeShareStatesService>();
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<FakeShareService> share_ = std::make_shared<FakeShareService>();
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  std::shared_ptr<FakeOCRItems> ocr_ = std::make_shared<FakeOCRItems>();
  std::shared_ptr<RecordingNotifications> notifications_ = std::make_shared<RecordingNotifications>();
  // `NiceMock` accepts tracking calls that a test does not mention without a warning.
  std::shared_ptr<NiceMock<MockAnalyticsService>> analytics_ = std::make_shared<NiceMock<MockAnalyticsService>>();
  std::shared_ptr<RecordingPasteboardInput> paste_ = std::make_shared<RecordingPasteboardInput>();
  std::shared_ptr<RecordingRouter> router_ = std::make_shared<RecordingRouter>();
  LaunchRecord launches_;
  // Declared last so that it is destroyed first, while the container and the fakes it works with
  // still exist.
  std::shared_ptr<MenuBarViewModel> model_;
};

// The first call creates the model over an empty store, so the three files reach it as later
// changes. Their ages of 300, 10 and 100 must give recent, middle, old whatever the order of
// adding, and the list is read without waiting.
TEST_F(MenuBarViewModelTest, EmptyLibraryThenNewestFirst) {
  EXPECT_TRUE(visible().isEmpty());
  EXPECT_TRUE(model()->allItems.value().isEmpty());
  const QUrl old = add(QStringLiteral("old.png"), 300);
  const QUrl recent = add(QStringLiteral("recent.png"), 10);
  const QUrl middle = add(QStringLiteral("middle.gif"), 100);
  EXPECT_EQ(visible(), (QList<QUrl>{recent, middle, old}));
  EXPECT_EQ(model()->allItems.value(), visible());
}

TEST_F(MenuBarViewModelTest, SearchNarrowsTheListToRecognisedText) {
  const QUrl invoice = add(QStringLiteral("a.png"), 30);
  const QUrl receipt = add(QStringLiteral("b.png"), 20);
  // Has the search word in its name but no recognised text yet, so finding it early would mean
  // that names are searched.
  const QUrl untouched = add(QStringLiteral("Invoice.png"), 10);
  ocr_->recognise(invoice, QStringLiteral("Invoice 2024 total"));
  ocr_->recognise(receipt, QStringLiteral("Receipt for the INVOICE"));
  // Text for a file the store does not hold. It matches the search, yet must never appear in the
  // results.
  ocr_->recognise(QUrl::fromLocalFile(folder_ + QStringLiteral("/gone.png")), QStringLiteral("invoice"));
  const QList<QUrl> all{untouched, receipt, invoice};
  EXPECT_EQ(visible(), all);

  struct Case {
    const char* search;
    QList<QUrl> shown;
  };
  // "invoice" matches both texts whatever the case. With a trailing space only "Invoice 2024
  // total" matches, because the other text ends right after the word. Blanks alone count as no
  // search and show everything.
  const QList<Case> cases{
      {"invoice", {receipt, invoice}},
      {"INVOICE", {receipt, invoice}},
      {"   ", all},
      {"invoice ", {invoice}},  // the trailing space counts
      {"nothing like this", {}},
      {"", all},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.search);
    model()->searchString.send(QString::fromUtf8(item.search));
    EXPECT_EQ(visible(), item.shown);
    EXPECT_EQ(model()->allItems.value(), all) << "file names are never searched, nothing leaves the library";
  }

  // A capture recognised while searching joins the list.
  model()->searchString.send(QStringLiteral("invoice"));
  // The search string stays the same; only the recognised text changes. With this third match the
  // result equals the full list again, and it is awaited because the change may arrive later.
  ocr_->recognise(untouched, QStringLiteral("late invoice"));
  QTRY_COMPARE_WITH_TIMEOUT(visible(), all, 2000);
}

// A search left active after recognition is turned off would hide captures with no usable field to
// clear it. So the string must become empty and both files return, although only one of them
// matched.
TEST_F(MenuBarViewModelTest, TurningRecognitionOffDisablesAndClearsTheSearch) {
  const QUrl a = add(QStringLiteral("a.png"));
  add(QStringLiteral("b.png"));
  ocr_->recognise(a, QStringLiteral("hello"));
  model()->searchString.send(QStringLiteral("hello"));
  ASSERT_EQ(visible(), QList<QUrl>{a});
  settings_->setEnableOCRFeature(false);
  // The setting reaches the model on a later turn. Once the search is seen as disabled, the string
  // and the list are expected to be reset already.
  QTRY_VERIFY_WITH_TIMEOUT(!model()->searchEnabled.value(), 2000);
  EXPECT_EQ(model()->searchString.value(), QString());
  EXPECT_EQ(visible().size(), 2);
  settings_->setEnableOCRFeature(true);
  QTRY_VERIFY_WITH_TIMEOUT(model()->searchEnabled.value(), 2000);
}

TEST_F(MenuBarViewModelTest, SortByDateTypeAndSizeInBothDirectionsFollowsTheSortMenu) {
  // Ages and sizes are chosen so that the orders can be told apart: `cast` is the newest and
  // smallest, `shot` the oldest and largest. Ascending by date thus looks like descending by size,
  // and a wrong direction always shows.
  const QUrl shot = add(QStringLiteral("shot.png"), 30, 300);
  const QUrl cast = add(QStringLiteral("cast.mp4"), 10, 100);
  const QUrl gif = add(QStringLiteral("anim.gif"), 20, 200);
  auto& menu = model()->sortItemsMenuManager();
  using M = SortItemsMenuType;
  // One menu choice, the list it must give, and the entry and direction the menu must then tick.
  struct Step {
    M choice;
    QList<QUrl> order;
    SelectedItem ticked;
  };
  // The steps run on one model and each starts from the direction left by the one before, so
  // moving or removing a step changes what the following ones must expect.
  const QList<Step> steps{
      // From date, descending: the same option again reverses it.
      {M::byDate, {shot, gif, cast}, {M::byDate, SortOrderType::ascending}},
      // Another option keeps the direction.
      {M::bySize, {cast, gif, shot}, {M::bySize, SortOrderType::ascending}},
      {M::bySize, {shot, gif, cast}, {M::bySize, SortOrderType::descending}},
      {M::byType, {shot, cast, gif}, {M::byType, SortOrderType::descending}},
      {M::byType, {gif, cast, shot}, {M::byType, SortOrderType::ascending}},
  };
  EXPECT_EQ(visible(), (QList<QUrl>{cast, gif, shot}));
  EXPECT_EQ(menu.currentSelectedItem.value(), (SelectedItem{M::byDate, SortOrderType::descending}));
  for (const Step& step : steps) {
    menu.userSelectedItemAction.send(step.choice);
    EXPECT_EQ(visible(), step.order) << int(step.choice);
    EXPECT_EQ(menu.currentSelectedItem.value(), step.ticked);
  }
}

// An update for one capture must reach only its cell, without the whole list being published
// again. `b` is newer, so it sits at position 0 and `a` at 1.
TEST_F(MenuBarViewModelTest, ItemChangesReachOnlyTheirVisibleCell) {
  const QUrl a = add(QStringLiteral("a.png"), 20);
  const QUrl b = add(QStringLiteral("b.mp4"), 10);
  ocr_->recognise(a, QStringLiteral("text"));
  QList<MenuBarItemUpdateViewModel> updates;
  int visibleChanges = 0;
  auto m = model();
  Cancellable watchUpdates = m->itemUpdate.eraseToAnyPublisher().sink([&](const auto& u) { updates.append(u); });
  Cancellable watchVisible = m->visibleItems.eraseToAnyPublisher().sink([&](const auto&) { ++visibleChanges; });
  // Cleared after subscribing, so that a current value delivered on subscription is not counted as
  // a change.
  visibleChanges = 0;

  states_->setStoredState(b, ShareState::uploaded);
  store_->sendItemUpdate({store_->screenCapture(b), ScreenCaptureItemUpdateType::shareState(ShareState::uploaded)});
  QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 1, 2000);
  EXPECT_EQ(updates[0].index, 0);
  EXPECT_EQ(updates[0].updateType.kind, MenuBarItemUpdateType::Kind::shareState);
  EXPECT_EQ(updates[0].updateType.actionState, MenuBarItemActionState::uploaded);
  EXPECT_TRUE(updates[0].updateType.actionMenu.menuActions.contains(ScreenCaptureAction::deleteFromS3));
  EXPECT_EQ(visibleChanges, 0);

  // Hidden by the search: dropped.
  m->searchString.send(QStringLiteral("text"));
  // The search itself changed the list, so counting starts again. Only `a` is visible from here
  // on.
  visibleChanges = 0;
  // The update for the hidden capture is sent first. If it were not dropped, it would be the
  // second entry, and the check on `updates[1]` below would find `b`.
  store_->sendItemUpdate({store_->screenCapture(b), ScreenCaptureItemUpdateType::progressText(QStringLiteral("x"))});
  store_->sendItemUpdate({store_->screenCapture(a), ScreenCaptureItemUpdateType::progressText(QStringLiteral("↑ 1"))});
  QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 2, 2000);
  // Both were posted to the main thread as they were sent.
  ASSERT_TRUE(waitForPostedEvents());
  // Checked again after the posted events have run, so a surplus update that came late would be
  // caught. It is fatal because `updates[1]` is read next.
  ASSERT_EQ(updates.size(), 2);
  EXPECT_EQ(updates[1].screenCapture->fileURL(), a);
  EXPECT_EQ(updates[1].updateType.text, QStringLiteral("↑ 1"));
  EXPECT_EQ(visibleChanges, 0);
}

TEST_F(MenuBarViewModelTest, IndexingStatusTextIsThrottledToTheLatest) {
  // The text adds both counts, so 3 and 2 give "Indexing 5 items", and a sum of zero gives an
  // empty text. The word stays "items" even for one.
  EXPECT_EQ(MenuBarViewModel::statusText(0, 0), QString());
  EXPECT_EQ(MenuBarViewModel::statusText(3, 2), QStringLiteral("Indexing 5 items"));
  EXPECT_EQ(MenuBarViewModel::statusText(0, 1), QStringLiteral("Indexing 1 items"));
  QStringList texts;
  auto m = model();
  Cancellable watch = m->statusString.eraseToAnyPublisher().sink([&](const QString& t) { texts.append(t); });
  // The three statuses go out back to back without returning to the event loop, so they fall into
  // one throttling interval.
  ocr_->status.send({1, 0});
  ocr_->status.send({2, 0});
  ocr_->status.send({3, 2});
  QTRY_COMPARE_WITH_TIMEOUT(m->statusString.value(), QStringLiteral("Indexing 5 items"), 5000);
  // A later status comes after anything left of the three.
  const qsizetype shown = texts.size();
  // `shown` was taken just before this, so the wait ends only on a text published after the three,
  // and that one must be empty.
  ocr_->status.send({0, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() > shown; }, 5000));
  EXPECT_EQ(texts.last(), QString());
  // Only the latest of the three within the interval is shown.
  texts.removeAll(QString());
  // Empty texts, from the subscription or the final status, were removed above. What is left must
  // be the single text for 3 + 2; a "1 items" or "2 items" in between would fail here.
  EXPECT_EQ(texts, QStringList{QStringLiteral("Indexing 5 items")});
}

TEST_F(MenuBarViewModelTest, CellModelsByStateKindAndProgressAndStalePositionsGiveNone) {
  // Pairs a stored share state with the state its button must show.
  struct Case {
    ShareState state;
    MenuBarItemActionState button;
  };
  // Several share states map to one button: preparing counts as uploading already, and a cancelled
  // upload looks like one that never started.
  const QList<Case> table{{ShareState::preparingForUploading, MenuBarItemActionState::uploading},
                          {ShareState::uploading, MenuBarItemActionState::uploading},
                          {ShareState::error, MenuBarItemActionState::error},
                          {ShareState::uploaded, MenuBarItemActionState::uploaded},
                          {ShareState::cancelled, MenuBarItemActionState::notUploaded},
                          {ShareState::notUploaded, MenuBarItemActionState::notUploaded},
                          {ShareState::unknown, MenuBarItemActionState::unknown},
                          {ShareState::cannotUpload, MenuBarItemActionState::cannotUpload}};
  // The ages fix the positions used below: `cast` is 0, `gif` is 1 and `shot` is 2.
  const QUrl shot = add(QStringLiteral("shot.png"), 30);
  const QUrl gif = add(QStringLiteral("anim.gif"), 20);
  const QUrl cast = add(QStringLiteral("cast.mp4"), 10);
  auto m = model();
  for (const Case& row : table) {
    // No update is sent here. The cell model has to pick up the new state because it is built from
    // the stored one on each request.
    states_->setStoredState(shot, row.state);
    EXPECT_EQ(m->itemViewModel(2)->actionState, row.button) << int(row.state);
    EXPECT_EQ(menuBarItemActionState(row.state), row.button);
  }
  states_->setStoredState(shot, ShareState::uploading);
  // 10485760 bytes are 10 × 1024 × 1024, shown as 10.0MB, and a quarter of that is 2.5MB.
  states_->setProgress(shot, ProgressModel{10485760, 0.25});
  EXPECT_EQ(m->itemViewModel(2)->progressText, QStringLiteral("↑ 2.5MB of 10.0MB"));
  EXPECT_EQ(m->itemViewModel(2)->itemDescriptionText, std::nullopt);
  EXPECT_EQ(m->itemViewModel(1)->itemDescriptionText, QStringLiteral("GIF"));

  QList<MenuBarItemUpdateViewModel> updates;
  // Subscribed before position 0 is asked for the first time, because that request is what starts
  // reading the video's length.
  Cancellable watch = m->itemUpdate.eraseToAnyPublisher().sink([&](const auto& u) { updates.append(u); });
  const auto video = m->itemViewModel(0);
  ASSERT_TRUE(video.has_value());
  // The length is not known yet, so the cell starts without a description. It follows as an update
  // for position 0, where the formatter's 62 seconds become 1 minute and 2 seconds.
  EXPECT_EQ(video->itemDescriptionText, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 1, 5000);
  EXPECT_EQ(updates[0].updateType.kind, MenuBarItemUpdateType::Kind::itemDescriptionText);
  EXPECT_EQ(updates[0].updateType.text, QStringLiteral("01:02"));
  EXPECT_EQ(updates[0].index, 0);

  // Stale positions and files the store let go.
  EXPECT_FALSE(m->itemViewModel(3).has_value());
  // Positions from the view can be out of date, so a value before the start or past the end gives
  // no cell instead of reading outside the list.
  EXPECT_FALSE(m->itemViewModel(-1).has_value());
  EXPECT_FALSE(m->isItemSelected(7));
  store_->forgotten.insert(cast);  // the list still shows a file the store let go
  // Position 0 is still within the list, but the capture can no longer be looked up, so it must be
  // treated like a stale position. The copy below must leave the clipboard alone for the same
  // reason.
  EXPECT_FALSE(m->itemViewModel(0).has_value());
  EXPECT_FALSE(m->isItemSelected(0));
  m->performHoveredItemAction(HoveredItemAction::copy, 0, std::nullopt);
  EXPECT_TRUE(pasteboard_->files.isEmpty());
}

TEST_F(MenuBarViewModelTest, SelectionUpdatesAndTheShiftAnchor) {
  QList<QUrl> urls;
  // Each file is ten seconds older than the one before. With the newest first, number and position
  // are therefore the same.
  for (int i = 0; i < 9; ++i) urls.append(add(QStringLiteral("%1.png").arg(i), 100 + i * 10));
  ASSERT_EQ(visible(), urls);  // position p holds urls[p]
  auto m = model();
  QList<QList<SelectionItemUpdate>> updates;
  Cancellable watch = m->selectedItemsUpdate.eraseToAnyPublisher().sink([&](const auto& u) { updates.append(u); });
  using T = SelectionItemUpdate::Type;

  m->selectedItems.send({urls[0], urls[1]});
  // Updates carry only the difference from the previous selection: adding 5 to {0, 1} reports just
  // position 5 as selected.
  m->selectedItems.send({urls[0], urls[1], urls[5]});
  EXPECT_EQ(updates.last(), (QList<SelectionItemUpdate>{{T::selected, 5}}));
  m->selectedItems.send({});
  // Clearing reports each of the three as deselected. Their order is not checked, since the
  // selection is a set.
  EXPECT_EQ(updates.last().size(), 3);
  for (const auto& update : updates.last()) EXPECT_EQ(update.updateType, T::deselected);

  // A capture hidden by the search gives no update.
  ocr_->recognise(urls[0], QStringLiteral("x"));
  m->searchString.send(QStringLiteral("x"));
  m->selectedItems.send({urls[3]});
  // The previous entry held three deselections, so `last()` can be empty only if an empty update
  // was really published for the hidden capture.
  EXPECT_TRUE(updates.last().isEmpty());
  m->selectedItems.send({});
  m->searchString.send(QString());

  // Shift: 2 and 7 selected, a click on 4 takes 7 as the anchor.
  m->selectedItems.send({urls[2], urls[7]});
  m->itemClicked(store_->screenCapture(urls[4]), 4, ItemClickKind::extendSelection);
  // The range from the anchor 7 to the clicked 4 joins the selection. Position 2 stays selected
  // although it lies outside, and 3 stays out.
  EXPECT_EQ(m->selectedItems.value(), (QSet<QUrl>{urls[2], urls[4], urls[5], urls[6], urls[7]}));
  EXPECT_EQ(m->selectedIndexPaths(), (QSet<int>{2, 4, 5, 6, 7}));
  // On the only selected capture nothing changes; with none, just it.
  m->selectedItems.send({urls[3]});
  m->itemClicked(store_->screenCapture(urls[3]), 3, ItemClickKind::extendSelection);
  EXPECT_EQ(m->selectedItems.value(), QSet<QUrl>{urls[3]});
  m->selectedItems.send({});
  m->itemClicked(store_->screenCapture(urls[6]), 6, ItemClickKind::extendSelection);
  EXPECT_EQ(m->selectedItems.value(), QSet<QUrl>{urls[6]});
  // Control toggles only.
  m->itemClicked(store_->screenCapture(urls[1]), 1, ItemClickKind::toggleSelection);
  // Starting from {6}, toggling 1 gives {1, 6}, and toggling 6 then leaves {1}.
  m->itemClicked(store_->screenCapture(urls[6]), 6, ItemClickKind::toggleSelection);
  EXPECT_EQ(m->selectedItems.value(), QSet<QUrl>{urls[1]});
  // A plain click would have copied a link. Extending and toggling must not touch the clipboard.
  EXPECT_FALSE(pasteboard_->links.has_value());
  EXPECT_TRUE(m->isItemSelected(1));
}

// A plain click clears the selection, copies the link, and uploads the capture if it is not
// uploaded yet. Copying happens in the background, so each stage is awaited before its results are
// checked.
TEST_F(MenuBarViewModelTest, PlainClickCopiesTheLinkAndUploadsWhatIsNotUploaded) {
  const QUrl fresh = add(QStringLiteral("fresh.png"), 20);
  const QUrl done = add(QStringLiteral("done.png"), 10);
  states_->setStoredState(done, ShareState::uploaded);
  auto m = model();
  QList<QUrl> executed;
  Cancellable watch = m->screenCaptureActionExecuted.eraseToAnyPublisher().sink([&](const QUrl& u) { executed.append(u); });
  // Set before the first click. The three plain clicks below, including the one on the missing
  // file, are each tracked; the later press of the share link button must not count as one of
  // them.
  EXPECT_CALL(*analytics_, track(ActionType::selectMenuBarItem, _)).Times(3);
  m->selectedItems.send({fresh, done});

  // The link is made off the main thread; the rest follows once it is on
  // the clipboard.
  m->itemClicked(store_->screenCapture(fresh), 1, ItemClickKind::plainClick);
  // Cleared by the click itself, before the link is ready.
  EXPECT_TRUE(m->selectedItems.value().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard_->links.has_value(); }, 5000));
  EXPECT_EQ(pasteboard_->links->size(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return executed.size() == 1; }, 5000));
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(share_->shared().size(), 1u);
  EXPECT_EQ(share_->shared()[0]->fileURL(), fresh);
  ASSERT_EQ(notifications_->sent.size(), 1);
  EXPECT_EQ(notifications_->sent[0].first.kind(), NotificationType::Case::share);

  m->itemClicked(store_->screenCapture(done), 0, ItemClickKind::plainClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return executed.size() == 2; }, 5000));
  EXPECT_EQ(share_->shared().size(), 1u) << "an uploaded capture is not uploaded again";
  EXPECT_EQ(executed, (QList<QUrl>{fresh, done}));

  // No link (the file is gone): the error is shown, nothing else happens.
  const auto gone = store_->screenCapture(QUrl::fromLocalFile(folder_ + QStringLiteral("/gone.png")));
  m->itemClicked(gone, 0, ItemClickKind::plainClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !router_->events.isEmpty(); }, 5000));
  m->shareLinkButtonPressed(store_->screenCapture(fresh));
  // Waits for the third execution: `fresh`, `done` and `fresh` again. The press came after the
  // click on the missing file, so a wrongly reported execution for that file would show up in the
  // count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return executed.size() == 3; }, 5000));
  EXPECT_EQ(router_->events.first(),
            QStringLiteral("error: The URL to share can't be obtained. Please restart the app and try again"));
  // One notification for each of the three links copied; the failed one adds none.
  EXPECT_EQ(notifications_->sent.size(), 3);
}

// Five captures are deleted at once, six need an answer first. Both sides of the limit are
// covered, then a refusal and a consent.
TEST_F(MenuBarViewModelTest, DeletingSixOrMoreAsksFirst) {
  QList<QUrl> urls;
  for (int i = 0; i < 6; ++i) urls.append(add(QStringLiteral("%1.png").arg(i), i));
  auto m = model();
  m->selectedItems.send(QSet<QUrl>(urls.begin(), urls.begin() + 5));
  m->deleteSelectedItems(nullptr);
  EXPECT_EQ(store_->removed.size(), 5);
  EXPECT_TRUE(router_->events.isEmpty());

  store_->removed.clear();
  const QUrl sixth = add(QStringLiteral("6.png"), 6);
  // One capture left from the first part and five new ones make exactly six, the smallest number
  // that asks.
  m->selectedItems.send({urls[5], sixth, add(QStringLiteral("7.png")), add(QStringLiteral("8.png")),
                         add(QStringLiteral("9.png")), add(QStringLiteral("10.png"))});
  m->deleteSelectedItems(nullptr);
  EXPECT_EQ(router_->events, QStringList{QStringLiteral("confirm 6 1")});
  ASSERT_TRUE(router_->pending);
  // `pending` is emptied before the answer is given, so the router no longer reports an open
  // question while the completion runs.
  std::exchange(router_->pending, nullptr)(false);
  EXPECT_TRUE(store_->removed.isEmpty());
  EXPECT_TRUE(QFile::exists(sixth.toLocalFile()));
  // Nothing is selected again before this call, so the refused deletion must have kept the
  // selection.
  m->deleteSelectedItems(nullptr);
  std::exchange(router_->pending, nullptr)(true);
  EXPECT_EQ(store_->removed.size(), 6);
}

// Goes through menu choices for one capture, for several and for none. The router, the share
// service and the store show where each action ended up.
TEST_F(MenuBarViewModelTest, MenuChoicesAndDelegatedActions) {
  const QUrl cast = add(QStringLiteral("cast.mp4"), 30);
  const QUrl first = add(QStringLiteral("first.png"), 20);
  const QUrl second = add(QStringLiteral("second.png"), 10);
  states_->setStoredState(second, ShareState::uploaded);
  auto m = model();
  QStringList order;
  // Records the tracking call in the same list that later gets the router's event. The comparison
  // then shows that the trim was tracked exactly once by the time the editor was asked for.
  ON_CALL(*analytics_, track(ActionType::trimScreencast, _)).WillByDefault([&order](auto, const auto&) {
    order.append(QStringLiteral("analytics"));
  });
  m->actionMenuDidSelect(ScreenCaptureAction::trim, ActionMenuRepresentedObject(store_->screenCapture(cast)));
  QTRY_COMPARE_WITH_TIMEOUT(router_->events.size(), 1, 2000);
  order.append(router_->events.last());
  EXPECT_EQ(order, (QStringList{QStringLiteral("analytics"), QStringLiteral("trim cast.mp4")}));

  m->actionMenuDidSelect(ScreenCaptureAction::editImage,
                         ActionMenuRepresentedObject(QList<ScreenCapturePtr>{store_->screenCapture(first),
                                                                             store_->screenCapture(second)}));
  QTRY_COMPARE_WITH_TIMEOUT(router_->events.size(), 2, 2000);
  // Gives an editor request for the second capture the chance to arrive, so that the unchanged
  // count means something.
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(router_->events.last(), QStringLiteral("edit first.png"));
  EXPECT_EQ(router_->events.size(), 2);

  // Copying the links of several captures uploads each one not uploaded.
  m->actionMenuDidSelect(ScreenCaptureAction::copyLink,
                         ActionMenuRepresentedObject(QList<ScreenCapturePtr>{
                             store_->screenCapture(cast), store_->screenCapture(first), store_->screenCapture(second)}));
  // Three links are copied but only two uploads start, as `second` was marked uploaded above. The
  // uploads keep the order in which the captures were passed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return share_->shared().size() == 2u; }, 5000));
  EXPECT_EQ(pasteboard_->links->size(), 3);
  ASSERT_EQ(share_->shared().size(), 2u);
  EXPECT_EQ(share_->shared()[0]->fileURL(), cast);
  EXPECT_EQ(share_->shared()[1]->fileURL(), first);

  m->actionMenuDidSelect(ScreenCaptureAction::deleteFromS3, ActionMenuRepresentedObject(store_->screenCapture(second)));
  QTRY_COMPARE_WITH_TIMEOUT(store_->deletedUploads.size(), 1, 2000);
  // Without a represented object there is nothing to act on, and the choice must pass without
  // effect.
  m->actionMenuDidSelect(ScreenCaptureAction::copy, std::nullopt);
  EXPECT_TRUE(pasteboard_->files.isEmpty());

  // The "more" menu of a selection lists only what the store holds.
  QList<ActionMenuModel> menus;
  Cancellable watch = m->moreContextMenuFired.eraseToAnyPublisher().sink([&](const auto& menu) { menus.append(menu); });
  m->selectedItems.send({first, second});
  m->showMoreMenuForSelectedItems();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0].menuActions, (QList<ScreenCaptureAction>{ScreenCaptureAction::show, ScreenCaptureAction::deleteItem}));
}

// The button state passed in decides about the upload, not the stored one, which is the same for
// all three presses: `error` and `uploaded` start nothing, `uploadAgain` starts one.
TEST_F(MenuBarViewModelTest, ButtonsAndHoveredItemKeys) {
  const QUrl a = add(QStringLiteral("a.png"), 20);
  const QUrl b = add(QStringLiteral("b.png"), 10);
  auto m = model();
  m->uploadButtonPressed(store_->screenCapture(a), MenuBarItemActionState::error);
  m->uploadButtonPressed(store_->screenCapture(a), MenuBarItemActionState::uploaded);
  EXPECT_TRUE(share_->shared().empty());
  m->uploadButtonPressed(store_->screenCapture(a), MenuBarItemActionState::uploadAgain);
  EXPECT_EQ(share_->shared().size(), 1u);

  // No position means that the pointer is over no item, so nothing is copied.
  m->performHoveredItemAction(HoveredItemAction::copy, std::nullopt, std::nullopt);
  EXPECT_TRUE(pasteboard_->files.isEmpty());
  // Position 1 is `a`, the older of the two files.
  m->performHoveredItemAction(HoveredItemAction::copy, 1, std::nullopt);
  EXPECT_EQ(pasteboard_->files, QList<QList<QUrl>>{{a}});
  ASSERT_EQ(notifications_->sent.size(), 1);
  EXPECT_EQ(notifications_->sent[0].first, NotificationType::paste(QStringLiteral("Screenshot")));
  m->performHoveredItemAction(HoveredItemAction::select, 0, std::nullopt);
  EXPECT_EQ(m->selectedItems.value(), QSet<QUrl>{b});
  m->selectAllVisibleItems();
  EXPECT_EQ(m->selectedItems.value(), (QSet<QUrl>{a, b}));
  // Both captures are selected at this point, yet only the hovered one at position 0 may be
  // removed.
  m->performHoveredItemAction(HoveredItemAction::deleteItem, 0, std::nullopt);
  EXPECT_EQ(store_->removed, QList<QUrl>{b});
  m->pasteFromPasteboard();
  EXPECT_EQ(paste_->pastes, 1);

  QList<QList<QUrl>> shared;
  Cancellable watch = m->shareActionItemUpdate.eraseToAnyPublisher().sink([&](const auto& u) { shared.append(u); });
  m->selectedItems.send({});
  // An empty selection publishes nothing at all, not an empty list, so no sharing menu would open
  // for it.
  m->shareSelectedItems();
  EXPECT_TRUE(shared.isEmpty());
  m->selectedItems.send({a});
  m->shareSelectedItems();
  EXPECT_EQ(shared, QList<QList<QUrl>>{{a}});
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

TEST_F(MenuBarViewModelTest, OpeningByKindAndTheSearchAnalyticsAndDates) {
  const QUrl shot = add(QStringLiteral("shot.png"));
  const QUrl cast = add(QStringLiteral("cast.mp4"));
  const QUrl gif = add(QStringLiteral("anim.gif"), 0, 0);
  {
    QFile file(gif.toLocalFile());
    // Opening for writing truncates the file, so the placeholder text written by `add` is gone
    // before the real GIF bytes go in.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. The enclosing block closes the file, so the content is on disk before anything opens
    // it.
    file.write(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
  }
  const QUrl text = add(QStringLiteral("notes.txt"));
  auto m = model();
  QList<QUrl> executed;
  Cancellable watch = m->screenCaptureActionExecuted.eraseToAnyPublisher().sink([&](const QUrl& u) { executed.append(u); });
  // An empty list must not report an executed action.
  m->openItems({}, std::nullopt);
  EXPECT_TRUE(executed.isEmpty());
  m->openItems({shot}, std::nullopt);
  m->openItems({cast}, std::nullopt);
  EXPECT_EQ(router_->events, QStringList{"edit shot.png"}) << "the trimming editor opens on a later turn";
  QTRY_COMPARE_WITH_TIMEOUT(router_->events.size(), 2, 2000);
  EXPECT_EQ(router_->events.last(), QStringLiteral("trim cast.mp4"));
  // A GIF opens with its application; a text file is only shown.
  m->openItems({gif}, std::nullopt);
  m->openItems({text}, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(launches_.opened.size(), 2, 5000);
  EXPECT_TRUE(launches_.opened.contains(gif));
  // For the text file it is the containing folder that gets opened, not the file.
  EXPECT_TRUE(launches_.opened.contains(QUrl::fromLocalFile(folder_)));
  EXPECT_FALSE(launches_.opened.contains(text));
  // Reported for all four files in the order of the calls, whether an editor, an application or
  // the folder was opened.
  EXPECT_EQ(executed, (QList<QUrl>{shot, cast, gif, text}));

  AnalyticsProperties seen;
  // Keeps the properties of the latest call, so the same variable serves both activations below.
  EXPECT_CALL(*analytics_, track(ActionType::searchBarActivated, _)).WillRepeatedly([&seen](auto, const auto& p) {
    seen = p;
  });
  m->searchActivated();
  EXPECT_EQ(seen.at(ActionProperty::ocrRecognitionItemsType), AnalyticsValue(QStringLiteral("Screenshots")));
  EXPECT_EQ(seen.at(ActionProperty::ocrCpuUsageType), AnalyticsValue(QStringLiteral("Background")));
  // Written straight to the defaults behind the settings. The existing model must report the new
  // values at the next activation, which rules out values remembered from the first one.
  defaults_->setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 1);
  defaults_->setInteger(QStringLiteral("ocrCPUUsageType"), 1);
  m->searchActivated();
  EXPECT_EQ(seen.at(ActionProperty::ocrRecognitionItemsType),
            AnalyticsValue(QStringLiteral("Screenshots, screencasts, GIFs")));
  EXPECT_EQ(seen.at(ActionProperty::ocrCpuUsageType), AnalyticsValue(QStringLiteral("Normal")));

  EXPECT_EQ(MenuBarViewModel::relativeDateText(Screenshot(QUrl::fromLocalFile(folder_ + "/gone.png"))), QString());
  // Changed moments ago: today (yesterday just after midnight).
  const QString date = MenuBarViewModel::relativeDateText(*store_->screenCapture(shot));
  // The file is dated 100 seconds back. In a run at 00:01:00 that is 23:59:20 of the day before,
  // so both words have to be accepted.
  EXPECT_TRUE(date.startsWith(QStringLiteral("Today, ")) || date.startsWith(QStringLiteral("Yesterday, ")))
      << date.toStdString();
}

// Passes the current day and the locale in, so the expected texts depend neither on the clock nor
// on the machine's settings.
TEST(MenuBarDateText, MediumDateAndShortTimeTodayAndYesterdayByName) {
  EnglishTexts texts;
  const QDate today(2026, 12, 27);
  // The 44 seconds must not show up in any of the texts.
  const QTime time(15, 24, 44);
  // Besides today and yesterday, the rows hold a date a week back and one exactly a year back. The
  // latter shares day and month with `today` and must still be written out in full.
  const struct {
    const char* locale;
    QDate date;
    const char* text;
  } cases[] = {
      // The C locale's short time carries seconds; the list shows none.
      {"C", today, "Today, 15:24"},
      {"C", today.addDays(-1), "Yesterday, 15:24"},
      {"C", QDate(2026, 12, 20), "20 Dec 2026, 15:24"},
      {"en_US", today, "Today, 3:24 PM"},
      {"en_US", QDate(2026, 12, 20), "Dec 20, 2026, 3:24 PM"},
      {"en_US", QDate(2025, 12, 27), "Dec 27, 2025, 3:24 PM"},
      {"en_GB", QDate(2026, 3, 2), "2 Mar 2026, 15:24"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(std::string(testCase.locale) + " " + testCase.date.toString(Qt::ISODate).toStdString());
    const QDateTime date(testCase.date, time);
    EXPECT_EQ(MenuBarViewModel::relativeDateText(date, today, QLocale(QString::fromLatin1(testCase.locale))).toStdString(),
              testCase.text);
  }
}

// The list over the real capture store and its folder watcher.
class MenuBarListOverStoreTest : public LibraryTest {
 protected:
  // The base class sets up first, since the registrations below add to its container and the
  // folder path comes from it.
  void SetUp() override {
    LibraryTest::SetUp();
    using namespace service_keys;
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<ShareURLHelperService>(shareURLHelperService,
                                                      [] { return std::make_shared<FakeShareURLHelper>(); });
    container_.registerFactory<ScreenCaptureActionsService>(screenCaptureActionsService, [this] {
      return std::make_shared<ScreenCaptureActions>(container_, DesktopActions(launches_.launcher()));
    });
    QDir().mkpath(captureFolder());
  }

  // What a fresh listing of the folder gives, in the list's order.
  QList<QUrl> freshList(const SortSettingsStruct& sort) const {
    // Reads names and sort keys from the disk on every call and takes nothing from the model,
    // which makes it an independent answer to compare with. The sorting goes through
    // `sortCaptureURLs`, so a difference points to the set of files or to keys gone stale.
    QSet<QUrl> urls;
    CaptureSortKeyMap keys;
    for (const QString& name : QDir(captureFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QUrl url = captureURL(name);
      urls.insert(url);
      keys.insert(url, readCaptureSortKeys(url));
    }
    return sortCaptureURLs(urls, keys, sort);
  }

  // File names joined into one line make a failed comparison readable.
  static QStringList names(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls) result.append(url.fileName());
    return result;
  }

  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  LaunchRecord launches_;
};

// The model follows the folder through many small changes, while the expected list is read in one
// go at the end. A missed, repeated or wrongly ordered change would leave the two different.
TEST_F(MenuBarListOverStoreTest, ABurstOfFilesCreatedRenamedDeletedAndRedatedEndsInTheListAFreshListingGives) {
  const QDateTime base(QDate(2024, 6, 1), QTime(9, 0));
  for (int i = 0; i < 40; ++i) {
    // Sizes from 1 to 40 bytes and dates a minute apart give these files a clear order by size and
    // by date.
    writeFile(capture(QStringLiteral("Before %1.png").arg(i)), QByteArray(i + 1, 'b'));
    CaptureFiles::stampModificationDate(capture(QStringLiteral("Before %1.png").arg(i)), base.addSecs(i * 60));
  }
  const auto model = MenuBarViewModel::create(container_, std::make_shared<RecordingRouter>());
  // Waits for the starting state, so that the burst is handled as changes and not as part of the
  // first listing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->visibleItems.value().size() == 40; }, kWatcherTimeout));
  // Both files get a new date during the burst, at `i` = 43 and `i` = 230, and so move in the
  // list. They are never renamed or deleted, so the selection must come through unchanged.
  const QSet<QUrl> selection{captureURL(QStringLiteral("Before 3.png")), captureURL(QStringLiteral("Before 30.png"))};
  model->selectedItems.send(selection);

  // Written while the list follows: new files (some with equal dates), some
  // renamed, deleted, or given a date of today, in many batches.
  for (int i = 0; i < 400; ++i) {
    const QString name = capture(QStringLiteral("Burst %1.%2").arg(i).arg(i % 9 == 0 ? "mp4" : "png"));
    writeFile(name, QByteArray(i % 13 + 1, 'x'));
    // Spreads the dates over 97 steps of 30 seconds: `i` = 1 gives step 62, which is 09:31:00. 400
    // files share these steps, so `i` = 1 and `i` = 98 have equal dates and the order of ties is
    // tested too.
    CaptureFiles::stampModificationDate(name, base.addSecs((i * 7919) % 97 * 30));
    // At `i` = 4, "Burst 3.png" becomes "Renamed 4.png". Where the previous file is a video, as at
    // `i` = 19, there is no such PNG and the call changes nothing.
    if (i % 5 == 4) QFile::rename(capture(QStringLiteral("Burst %1.png").arg(i - 1)), capture(QStringLiteral("Renamed %1.png").arg(i)));
    // At `i` = 6 this removes "Burst 4.png". The file may be gone already: at `i` = 55 number 53
    // was renamed one round earlier, and the removal has no effect.
    if (i % 7 == 6) QFile::remove(capture(QStringLiteral("Burst %1.png").arg(i - 2)));
    // Redates an older file to almost now, which moves it from deep in the list to near the top.
    if (i % 11 == 10) CaptureFiles::stampModificationDate(capture(QStringLiteral("Before %1.png").arg(i % 40)), QDateTime::currentDateTime().addSecs(-i));
    // Lets the event loop run now and then, so the watcher reports in the middle of the burst and
    // later changes meet a list that is already being updated.
    if (i % 25 == 0) QTest::qWait(20);
  }
  const SortSettingsStruct byDate;
  // The folder no longer changes here, so the fresh listing stays the same while the list catches
  // up with the watcher.
  const bool settled = QTest::qWaitFor([&] { return model->visibleItems.value() == freshList(byDate); }, kWatcherTimeout);
  // Not fatal, so that on failure the next line still prints both lists.
  EXPECT_TRUE(settled);
  EXPECT_EQ(names(model->visibleItems.value()).join(u',').toStdString(), names(freshList(byDate)).join(u',').toStdString());
  EXPECT_EQ(model->allItems.value(), model->visibleItems.value());
  EXPECT_EQ(model->selectedItems.value(), selection);

  // Each order of the sort menu, from what was read as the files changed.
  for (const Option option : {Option::fileSize, Option::captureType, Option::modificationDate}) {
    // Choosing an option keeps the current direction and choosing it again reverses it, so two
    // rounds cover both directions of each option.
    for (int flip = 0; flip < 2; ++flip) {
      model->selectSortOption(option);
      // Taken from the model after the choice, so the fresh listing is sorted by the same option
      // and direction. The lists are compared without waiting: sorting again needs nothing more
      // from the watcher.
      const SortSettingsStruct sort = model->sortSettings.value();
      EXPECT_EQ(names(model->visibleItems.value()).join(u',').toStdString(), names(freshList(sort)).join(u',').toStdString())
          << int(sort.option) << sort.ascending;
    }
  }
}

}  // namespace
}  // namespace kelvo::test
