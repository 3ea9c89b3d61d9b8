// The pointer and the keys on the popover's list: the seven list shortcuts
// in their order and Escape, the view counts of uploaded screencasts, each
// cell's own menu and what dragging a capture offers.
#include "menubar/menu_bar_view_controller.h"

#include "cloud/api_manager.h"
#include "cloud/user_account_store.h"
#include "controls/collection_view.h"
#include "core/file_hash_cache.h"
#include "core/image_editor_service.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/settings.h"
#include "core/thumbnails_service.h"
#include "core/view_count_store.h"
#include "hotkeys/hot_key_settings.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/list_waits.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "menubar/view_count_view.h"
#include "platform/hotkeys/hot_key_grabber.h"
#include "platform/keychain/keychain.h"
#include "support/english_texts.h"
#include "support/file_drag_source.h"
#include "support/stand_in_account_service.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kelvo::test {
namespace {

// X key state bits.
constexpr quint32 lockMask = 1u << 1;
// Given as native modifiers to press(). Together with lockMask it makes 2 | 16 = 18, the state of
// a key pressed with both locks on.
constexpr quint32 numLockMask = 1u << 4;

// Answers within the request itself: the completion has run with a plain green image before
// requestThumbnail returns. Nothing is left pending, so there is no request object to hand back
// and cancelRequest has nothing to do.
class PlainThumbnails final : public ThumbnailsService {
 public:
  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl&, QSizeF, double, Completion completion) override {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(QColor(30, 200, 40));
    completion({image, std::nullopt});
    return nullptr;
  }
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl&, QSizeF, double) override { return {}; }
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>&) override {}
};

// Notes the files it is asked to open and opens no window. The tests compare the list with the
// capture under the pointer.
class RecordingEditor final : public ImageEditorService {
 public:
  void deactivateEditors() override {}
  bool enableBecomeKeyEvents() const override { return true; }
  void setEnableBecomeKeyEvents(bool) override {}
  using ImageEditorService::openEditor;
  void openEditor(const QUrl& fileURL, const std::optional<Screen>&) override { opened.append(fileURL); }
  QList<QUrl> opened;
};

class NoDelegate final : public MenuBarViewControllerDelegate {
 public:
  void selectScreenArea() override {}
  void showPopover() override {}
  void closePopover() override {}
};

// Digests by file name ("d-" and the name), counted per file, read on the
// thread that asks; the file named `held` waits until it is let go.
class Digests {
 public:
  // The call is counted before the wait, so calls() already gives 1 while a read is held. A test
  // uses that to know that the read has begun.
  std::optional<QString> operator()(const QUrl& url) {
    const QString name = url.fileName();
    {
      std::unique_lock lock(mutex_);
      ++calls_[name];
      if (QThread::currentThread() == qApp->thread()) onMainThread_ = true;
      // Waiting gives up the mutex, so calls(), hold() and release() still work from the test's
      // thread while a read is stuck here. The predicate is checked first, so a file that is not
      // held goes straight through.
      released_.wait(lock, [&] { return name != held_; });
    }
    return QStringLiteral("d-") + name;
  }
  // Has to come before the file is asked for: a read that has already passed the wait is not
  // stopped. One name is held at a time, and a second call replaces the first.
  void hold(const QString& name) {
    std::lock_guard lock(mutex_);
    held_ = name;
  }
  // The name is cleared under the lock and the waiters are woken after it, so that a woken read
  // can take the mutex at once.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
  }
  int calls(const QString& name) {
    std::lock_guard lock(mutex_);
    return calls_.value(name);
  }
  // Stays true once a single read has run on the main thread, whichever file it was for.
  bool onMainThread() {
    std::lock_guard lock(mutex_);
    return onMainThread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  QHash<QString, int> calls_;
  QString held_;
  bool onMainThread_ = false;
};

// Builds the real view model and view controller over a container of fakes, with a temporary home
// folder, so that a test can send pointer and key events and then look at what the fakes recorded.
// Tests call show() and add() in either order, then hover() or pointAt(), then press().
class MenuBarListInputGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from this method alone. The test body is not run but TearDown is, with
    // controller_ still null, and a derived SetUp has to check IsSkipped() for itself.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    store_ = std::make_shared<FakeCaptureStore>(folder_, states_);
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    hotKeys_ = std::make_shared<HotKeySettings>(*defaults_);
    hotKeys_->writeInitialShortcuts();
    accounts_ = std::make_shared<UserAccountStore>(*defaults_, Keychain::inMemory());
    ASSERT_TRUE(accounts_->setAuthToken(QStringLiteral("list-input-key-1")));
    api_ = std::make_shared<APIManager>(accounts_, service_.apiBaseUrl());
    using namespace service_keys;
    // The factories are registered before the view model and the controller are made from the
    // container below, so that whatever those two ask for is already there.
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<PlainThumbnails>(); });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<PasteboardInputService>(pasteboardInputService, [this] { return pasteInput_; });
    container_.registerFactory<ImageEditorService>(imageEditorService, [this] { return editor_; });
    container_.registerFactory<HotKeySettingsService>(hotkeySettingsService, [this] { return hotKeys_; });
    container_.registerFactory<UserAccountStoreService>(userAccountStoreService, [this] { return accounts_; });
    container_.registerFactory<APIService>(apiService, [this] { return api_; });
    viewModel_ = MenuBarViewModel::create(container_);
    controller_ = std::make_unique<MenuBarViewController>(viewModel_, delegate_, menu_, container_);
    // Replaces the file hashing with the counted digests. It is done before the list is shown, so
    // that no cell asks for the real hash of a file.
    controller_->setFileHashCache(hashes_);
  }

  void TearDown() override {
    // A test that called hold(), or failed before its release(), leaves a read waiting. Destroying
    // the controller waits for the queue that read is on, so without this line TearDown would
    // hang.
    digests_->release();
    // Digests still on their way are let through before the cache goes: the
    // list's end waits for its digest queue.
    controller_.reset();
  }

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder_ + QLatin1Char('/') + name); }

  // Replaces the listed captures instead of adding to them, as the store is given just the new
  // set: add({"plain.png"}) after add({"slow.mp4"}) lists one file. The png files are real 8 by 8
  // images, the others whatever writeFile puts there. A failed ASSERT leaves this helper, not the
  // calling test.
  void add(const QStringList& names) {
    QSet<QUrl> urls;
    for (const QString& name : names) {
      const QString path = folder_ + QLatin1Char('/') + name;
      if (name.endsWith(QStringLiteral(".png"))) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(path));
      } else {
        writeFile(path);
      }
      urls.insert(url(name));
    }
    store_->setURLs(urls);
    // A shown list has drawn the cells now in view.
    if (controller_->isVisible()) ASSERT_TRUE(waitForCellsInView(*controller_));
  }

  // A fixed place on the screen keeps the global points used by pointAt() the same from run to
  // run. Being exposed and being active are waited for separately, since a window can be drawn
  // before it has the focus.
  void show() {
    controller_->move(200, 150);
    controller_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
    controller_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller_.get()));
    // The cells it makes ahead, a turn of the event loop each, are made.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller_->findChildren<MenuBarItemCell*>().size() >= MenuBarViewController::cellsInView; }));
  }

  // Looks the capture up in the model as it stands now, so a row must be asked for again after the
  // list changes. A name that is not listed gives indexOf's miss, -1, which is no valid row.
  int row(const QString& name) const { return int(controller_->itemsModel().items().indexOf(url(name))); }

  // In the viewport's coordinates, 60 below the top of the cell: that falls on the thumbnail and
  // not on what lies under it. The row has to be scrolled into view for the point to be usable.
  QPoint thumbnailCentre(int row) const {
    const QRect frame = controller_->collectionView()->visualRect(controller_->itemsModel().index(row, 0));
    return QPoint(frame.center().x(), frame.top() + 60);
  }

  // The pointer over the thumbnail of the capture.
  void hover(const QString& name) { pointAt(controller_->collectionView()->viewport()->mapToGlobal(thumbnailCentre(row(name)))); }

  // The pointer moved there, as the X server has it.
  void pointAt(const QPoint& global) {
    // The move goes through the X server, so the position is read back until it agrees. A key
    // pressed earlier could still act on the capture that was under the pointer before.
    QCursor::setPos(global);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == global; }));
  }

  // A press of the key with this Carbon code as X delivers it to the list.
  void press(quint32 carbonCode, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             quint32 nativeModifiers = 0) {
    // The list is to recognise the physical key, so the Carbon code is turned into the keycode of
    // the keyboard layout in use. That goes into the event as its native scan code, and the lock
    // bits go in as its native modifiers.
    const std::optional<quint8> keycode = HotKeyGrabber::shared().keycode(carbonCode);
    ASSERT_TRUE(keycode) << "no keycode for " << carbonCode;
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, *keycode, 0, nativeModifiers);
    // Sent straight to the controller and handled before the call returns, so the result does not
    // depend on which child widget has the focus.
    QApplication::sendEvent(controller_.get(), &event);
    // What the press queued has run too.
    ASSERT_TRUE(waitForPostedEvents());
  }

  // Members are destroyed in reverse order, so the temporary folder, declared first, goes after
  // everything that may still read or write in it.
  QTemporaryDir home_;
  QString folder_;
  Container container_;
  EnglishTexts texts_;
  StandInAccountService service_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<FakeShareStatesService> states_ = std::make_shared<FakeShareStatesService>();
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<HotKeySettings> hotKeys_;
  std::shared_ptr<UserAccountStore> accounts_;
  std::shared_ptr<APIManager> api_;
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  std::shared_ptr<RecordingPasteboardInput> pasteInput_ = std::make_shared<RecordingPasteboardInput>();
  std::shared_ptr<RecordingEditor> editor_ = std::make_shared<RecordingEditor>();
  std::shared_ptr<Digests> digests_ = std::make_shared<Digests>();
  // The lambda holds its own reference to the digests, so they outlive any read the cache still
  // makes. digests_ must stay declared above this member, because the initialiser copies it.
  FileHashCache hashes_{[digests = digests_](const QUrl& url) { return (*digests)(url); }};
  std::shared_ptr<MenuBarViewModel> viewModel_;
  NoDelegate delegate_;
  MainSettingsMenuManager menu_{container_};
  // Declared last so that it is destroyed before the view model, the delegate, the menu manager
  // and the cache it was given. TearDown has normally reset it by then.
  std::unique_ptr<MenuBarViewController> controller_;
};

// --- keys

TEST_F(MenuBarListInputGui, TheSevenShortcutsActOnTheHoveredCaptureTheSelectionAndTheClipboard) {
  show();
  const QStringList names{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")};
  // One press and the state it should lead to. The predicate is evaluated once, right after
  // press(), which has already let the posted events run.
  struct Case {
    const char* what;
    quint32 carbonCode;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    bool hovering;
    std::function<bool()> done;
  };
  QList<QUrl> executed;
  auto sink = viewModel_->screenCaptureActionExecuted.eraseToAnyPublisher().sink([&](const QUrl& u) { executed.append(u); });
  // The codes are Carbon's key codes, where 0 is a real key, A, and not a missing value. The cases
  // that hover over nothing show that E and D act on the capture under the pointer and fall back
  // on no other.
  const Case cases[] = {
      {"E edits the hovered capture", 14, Qt::Key_E, Qt::NoModifier, true,
       [&] { return editor_->opened == QList<QUrl>{url("b.png")} && executed == QList<QUrl>{url("b.png")}; }},
      {"E over no capture does nothing", 14, Qt::Key_E, Qt::NoModifier, false, [&] { return editor_->opened.isEmpty(); }},
      {"C copies the hovered capture", 8, Qt::Key_C, Qt::NoModifier, true,
       [&] { return pasteboard_->files == QList<QList<QUrl>>{{url("b.png")}} && executed == QList<QUrl>{url("b.png")}; }},
      {"D deletes the hovered capture", 2, Qt::Key_D, Qt::NoModifier, true,
       [&] { return store_->removed == QList<QUrl>{url("b.png")}; }},
      {"D over no capture deletes nothing", 2, Qt::Key_D, Qt::NoModifier, false, [&] { return store_->removed.isEmpty(); }},
      {"space selects the hovered capture", 49, Qt::Key_Space, Qt::NoModifier, true,
       [&] { return viewModel_->selectedItems.value() == QSet<QUrl>{url("b.png")}; }},
      {"control-A selects every listed capture", 0, Qt::Key_A, Qt::ControlModifier, false,
       [&] { return viewModel_->selectedItems.value() == QSet<QUrl>{url("a.png"), url("b.png"), url("c.png")}; }},
      {"control-V pastes the clipboard", 9, Qt::Key_V, Qt::ControlModifier, false, [&] { return pasteInput_->pastes == 1; }},
      {"a key of no shortcut does nothing", 11, Qt::Key_B, Qt::NoModifier, true,
       [&] {
         return editor_->opened.isEmpty() && pasteboard_->files.isEmpty() && store_->removed.isEmpty() &&
                viewModel_->selectedItems.value().isEmpty() && pasteInput_->pastes == 0;
       }},
  };
  // Every recorder is emptied after add() and before the press, so that what a predicate sees
  // comes from its own case. The files are written and listed again too, whatever the case before
  // did to them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    add(names);
    viewModel_->selectedItems.send({});
    editor_->opened.clear();
    pasteboard_->files.clear();
    store_->removed.clear();
    pasteInput_->pastes = 0;
    executed.clear();
    if (c.hovering) {
      hover(QStringLiteral("b.png"));
    } else {
      // A point near the popover's top left corner, above the list: the pointer is inside the
      // window but over no capture.
      pointAt(controller_->mapToGlobal(QPoint(20, 20)));
    }
    press(c.carbonCode, c.qtKey, c.modifiers);
    EXPECT_TRUE(c.done());
  }

  // Control-D deletes the selection, not the hovered capture.
  add(names);
  // The selection leaves out b.png, which is the hovered one. Deleting the wrong target would show
  // as {b.png} instead of {a.png, c.png}.
  viewModel_->selectedItems.send({url("a.png"), url("c.png")});
  store_->removed.clear();
  hover(QStringLiteral("b.png"));
  press(2, Qt::Key_D, Qt::ControlModifier);
  // Compared as sets, because the selection is an unordered set and the order of the deletions is
  // open.
  EXPECT_EQ(QSet<QUrl>(store_->removed.begin(), store_->removed.end()), (QSet<QUrl>{url("a.png"), url("c.png")}));
}

TEST_F(MenuBarListInputGui, ShortcutsAreReadAtEachPressAClearedOneNeverMatchesAndTheEarlierOfTwoWins) {
  show();
  add({QStringLiteral("a.png"), QStringLiteral("b.png")});
  hover(QStringLiteral("a.png"));

  // Changed while the list is already on screen, and nothing tells the controller. The next press
  // must look the shortcut up again, find none and leave a.png alone.
  hotKeys_->setShortcut(std::nullopt, ShortcutKey::deleteHoveredItem);
  press(2, Qt::Key_D);
  EXPECT_TRUE(store_->removed.isEmpty());

  // Space for both deleting and selecting the hovered capture: deleting
  // comes first in the table.
  hotKeys_->setShortcut(KeyCombo(49, 0), ShortcutKey::deleteHoveredItem);
  press(49, Qt::Key_Space);
  // Both actions now match the space key. The deletion is recorded and the selection stays empty,
  // which shows that the search ends at the first match and that one press runs one action.
  EXPECT_EQ(store_->removed, QList<QUrl>{url("a.png")});
  EXPECT_TRUE(viewModel_->selectedItems.value().isEmpty());

  // And with control-V for selecting all too, pasting (later) never runs.
  hotKeys_->setShortcut(KeyCombo(9, 256), ShortcutKey::selectAllVisibleItems);
  press(9, Qt::Key_V, Qt::ControlModifier);
  // Two are selected because a.png is still listed: the deletion above was recorded by the fake
  // store, and the list kept its row.
  EXPECT_EQ(viewModel_->selectedItems.value().size(), 2);
  EXPECT_EQ(pasteInput_->pastes, 0);
}

// The locks are sent in the native state while Qt's own modifiers stay empty. The deletion must
// still be matched, so both bits have to be left out when a press is compared with a shortcut.
TEST_F(MenuBarListInputGui, CapsLockAndNumLockChangeNoShortcut) {
  show();
  add({QStringLiteral("a.png")});
  hover(QStringLiteral("a.png"));
  // With Caps Lock the key types "D"; it is still the D key.
  press(2, Qt::Key_D, Qt::NoModifier, lockMask | numLockMask);
  EXPECT_EQ(store_->removed, QList<QUrl>{url("a.png")});
}

TEST_F(MenuBarListInputGui, EscapeAloneClearsTheSelection) {
  show();
  add({QStringLiteral("a.png"), QStringLiteral("b.png")});
  // Escape is stricter than the shortcuts. Num Lock is ignored here as well, but Caps Lock counts
  // as a modifier and keeps the selection. Qt has no keyboard modifier for Caps Lock, so that row
  // differs from the first one in the native bits alone.
  const struct {
    const char* what;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeModifiers;
    bool clears;
  } cases[] = {
      {"alone", Qt::NoModifier, 0, true},
      {"with Num Lock on", Qt::NoModifier, numLockMask, true},
      {"with shift", Qt::ShiftModifier, 0, false},
      {"with control", Qt::ControlModifier, 0, false},
      {"with alt", Qt::AltModifier, 0, false},
      {"with super", Qt::MetaModifier, 0, false},
      {"with Caps Lock on", Qt::NoModifier, lockMask, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Selected again for each case, since a case that clears would leave the next one nothing to
    // clear and its check would mean nothing.
    viewModel_->selectedItems.send({url("a.png")});
    press(53, Qt::Key_Escape, c.modifiers, c.nativeModifiers);
    EXPECT_EQ(viewModel_->selectedItems.value().isEmpty(), c.clears);
  }
}

// --- view counts

class MenuBarViewCountsGui : public MenuBarListInputGui {
 protected:
  void SetUp() override {
    MenuBarListInputGui::SetUp();
    // A skip in the fixture's SetUp ends that method and not this one, so it has to be asked for
    // here.
    if (IsSkipped()) return;
    // The ids are what Digests returns, "d-" and the file name. Counts are served for the png, the
    // gif and the draft as well, so a badge missing on those comes from the list's rule and not
    // from missing data.
    service_.views = R"([{"id":"d-cast.mp4","count":1234},{"id":"d-shot.png","count":5},)"
                     R"({"id":"d-anim.gif","count":6},{"id":"d-draft.mp4","count":7},{"id":"d-slow.mp4","count":77}])";
  }

  void upload(const QString& name) { states_->setStoredState(url(name), ShareState::uploaded); }

  // Null when the row has no cell in view, for example right after a reload has put the cells
  // back. The pointer should not be kept across a reload.
  MenuBarItemCell* cellOf(const QString& name) { return controller_->visibleCell(row(name)); }

  // The store may not exist yet, hence the null check before its counts are read. An empty answer
  // from the service would look the same as none, so this needs service_.views to hold at least
  // one entry.
  bool waitForCounts() {
    return QTest::qWaitFor(
        [&] { return controller_->viewCountStore() && !controller_->viewCountStore()->countsByID().isEmpty(); }, 10000);
  }
};

TEST_F(MenuBarViewCountsGui, AnUploadedScreencastShowsItsCountAndOtherCapturesNever) {
  for (const char* name : {"cast.mp4", "shot.png", "anim.gif"}) upload(QString::fromLatin1(name));
  // The draft is a movie like cast.mp4 but not uploaded, so it fails on its state, while shot.png
  // and anim.gif are uploaded and fail on their type.
  states_->setStoredState(url("draft.mp4"), ShareState::notUploaded);
  show();
  add({QStringLiteral("cast.mp4"), QStringLiteral("shot.png"), QStringLiteral("anim.gif"), QStringLiteral("draft.mp4")});
  ASSERT_TRUE(waitForCounts());
  MenuBarItemCell* cast = cellOf(QStringLiteral("cast.mp4"));
  ASSERT_NE(cast, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cast->viewCountView()->isHidden(); }, 3000));
  EXPECT_EQ(cast->viewCountView()->countTextField()->text(), ViewCountView::formattedCount(1234));
  for (const char* name : {"shot.png", "anim.gif", "draft.mp4"}) {
    SCOPED_TRACE(name);
    MenuBarItemCell* cell = cellOf(QString::fromLatin1(name));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->viewCountView()->isHidden());
    // A hidden badge alone could mean that the digest was made and then not used. No call at all
    // shows that the file was ruled out before it was read.
    EXPECT_EQ(digests_->calls(QString::fromLatin1(name)), 0) << "only uploaded screencasts are digested";
  }
  EXPECT_FALSE(digests_->onMainThread());

  // Reloading the list asks the cache again: the file is not read again.
  const int read = digests_->calls(QStringLiteral("cast.mp4"));
  EXPECT_GE(read, 1);
  for (int reload = 0; reload < 2; ++reload) {
    // Sending the same value again makes the list reload although nothing in it has changed.
    viewModel_->visibleItems.send(viewModel_->visibleItems.value());
    // The reload put the cells back: the count shows again once its digest
    // came back through the cache.
    ASSERT_EQ(cellOf(QStringLiteral("cast.mp4")), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      MenuBarItemCell* shown = cellOf(QStringLiteral("cast.mp4"));
      return shown && !shown->viewCountView()->isHidden();
    }));
  }
  // The count is still 1 after the first showing and two reloads, so the later digests came from
  // the cache.
  EXPECT_EQ(digests_->calls(QStringLiteral("cast.mp4")), 1);
}

TEST_F(MenuBarViewCountsGui, AReShownListAsksForTheCountsAgainOnlyAfterThirtySeconds) {
  // The list's own store, on a clock the test moves.
  auto now = std::chrono::steady_clock::now();
  // What the fixture's list asked for as it was made is not this one's.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return service_.requestLines().filter(QStringLiteral("/api/v1/views/mine")).size() == 1; }));
  controller_.reset();
  const qsizetype before = service_.requestLines().filter(QStringLiteral("/api/v1/views/mine")).size();
  // Counts the requests made since the first list went, which leaves those of the list under test.
  const auto requests = [&] {
    return service_.requestLines().filter(QStringLiteral("/api/v1/views/mine")).size() - before;
  };
  controller_ = std::make_unique<MenuBarViewController>(viewModel_, delegate_, menu_, container_, nullptr,
                                                        [&now] { return now; });
  // The cache set in SetUp belonged to the controller that was destroyed. The new one has to be
  // given it again, or it would not use the counted digests.
  controller_->setFileHashCache(hashes_);
  upload(QStringLiteral("cast.mp4"));
  show();
  add({QStringLiteral("cast.mp4")});
  ASSERT_TRUE(waitForCounts());
  MenuBarItemCell* cast = cellOf(QStringLiteral("cast.mp4"));
  ASSERT_NE(cast, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cast->viewCountView()->isHidden(); }, 3000));
  ASSERT_EQ(requests(), 1) << service_.requestLines().join(u'\n').toStdString();

  // The 300 ms leave time for a request that should not have been made to reach the service, so
  // that "still 1" says something.
  const auto reShow = [&] {
    controller_->hide();
    show();
    QTest::qWait(300);
  };
  now += std::chrono::seconds(29);
  reShow();
  EXPECT_EQ(requests(), 1) << "29 s after the counts came";
  // 29 + 2 = 31 s on the test's clock, just past the limit, while next to no real time has gone
  // by.
  now += std::chrono::seconds(2);
  reShow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests() == 2; }, 5000)) << "31 s after";
  // The wait above ends at the second request. This one gives a third the time to show up.
  QTest::qWait(300);
  EXPECT_EQ(requests(), 2) << "exactly one more";
  EXPECT_FALSE(cellOf(QStringLiteral("cast.mp4"))->viewCountView()->isHidden());
}

TEST_F(MenuBarViewCountsGui, ACellReusedBeforeItsDigestArrivesKeepsTheNewCapturesBadge) {
  upload(QStringLiteral("slow.mp4"));
  // Held before the capture is listed, as the cell may ask for the digest as soon as it is made.
  digests_->hold(QStringLiteral("slow.mp4"));
  show();
  add({QStringLiteral("slow.mp4")});
  ASSERT_TRUE(waitForCounts());
  // The count turns 1 when the read has begun and is stuck in Digests, which is the moment the
  // cell has to be reused.
  ASSERT_TRUE(QTest::qWaitFor([&] { return digests_->calls(QStringLiteral("slow.mp4")) == 1; }, 3000));
  MenuBarItemCell* cell = controller_->visibleCell(0);
  ASSERT_NE(cell, nullptr);

  // Scrolled away: the same cell now shows a screenshot.
  add({QStringLiteral("plain.png")});
  // The case depends on this being the same cell object. With a new cell, a late digest would have
  // no wrong place to go and the checks below would pass without proving anything.
  ASSERT_EQ(controller_->visibleCell(0), cell);
  ASSERT_EQ(cell->thumbnailFileURL(), url("plain.png"));
  digests_->release();
  QTest::qWait(300);
  EXPECT_TRUE(cell->viewCountView()->isHidden());
  // The text is checked as well as the hiding, because 77 could have been written into a badge
  // that is hidden now and shown later.
  EXPECT_NE(cell->viewCountView()->countTextField()->text(), ViewCountView::formattedCount(77));
}

// The digests are for the list's cells: when the list goes, those still to
// read are dropped and the one under way gives up, so its end never waits
// for a movie to be read through.
TEST_F(MenuBarViewCountsGui, TheListsEndDropsTheDigestsStillToReadAndStopsTheOneUnderWay) {
  std::mutex mutex;
  QStringList begun;
  QStringList ended;
  // A name goes into begun before the real hasher starts and into ended once it has returned. The
  // mutex is not held during the hashing, so the test can look at begun while a movie is being
  // read.
  FileHashCache reading([&](const QUrl& fileURL) {
    {
      std::lock_guard lock(mutex);
      begun.append(fileURL.fileName());
    }
    const std::optional<QString> digest = FileHashCache::defaultHasher()(fileURL);
    std::lock_guard lock(mutex);
    ended.append(fileURL.fileName());
    return digest;
  });
  controller_->setFileHashCache(reading);
  QSet<QUrl> urls;
  for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) {
    // Sparse: read through, each would take seconds.
    QFile movie(folder_ + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    // 4 << 30 is 4 GiB. Growing an empty file writes no data, so the folder takes up little space,
    // yet a full read would have to go through all of it.
    ASSERT_TRUE(movie.resize(4LL << 30));
    upload(QString::fromLatin1(name));
    urls.insert(url(QString::fromLatin1(name)));
  }
  show();
  // Given to the store directly, because add() would call writeFile on the movies just made and
  // would wait for the cells too.
  store_->setURLs(urls);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(mutex);
        return !begun.isEmpty();
      },
      20000));
  // Destroyed while one digest is being read. When this returns, that read must have ended, and no
  // other may begin.
  controller_.reset();

  std::lock_guard lock(mutex);
  EXPECT_EQ(begun.size(), 1) << begun.join(u' ').toStdString();
  // Equal lists mean that the read under way came back before the controller was gone. Without
  // that, its name would be in begun alone.
  EXPECT_EQ(ended, begun);
}

// --- menus and drags

TEST_F(MenuBarListInputGui, ASecondaryClickOpensTheCapturesOwnMenu) {
  show();
  add({QStringLiteral("a.png"), QStringLiteral("b.png")});
  QWidget* viewport = controller_->collectionView()->viewport();

  // Over the background: no menu.
  const QPoint empty(viewport->width() - 5, viewport->height() - 5);
  QContextMenuEvent background(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
  QApplication::sendEvent(viewport, &background);
  EXPECT_EQ(controller_->shownContextMenu(), nullptr);

  const QPoint at = thumbnailCentre(row(QStringLiteral("b.png")));
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &request);
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->shownContextMenu() != nullptr; }));
  ActionMenu* menu = controller_->shownContextMenu();
  ASSERT_NE(menu, nullptr);
  // The menu is compared with one built by the view model for the same file, so the entries are
  // not spelled out here. The share state is unknown because this test stores none for b.png.
  const ActionMenu expected(viewModel_->actionMenu(store_->screenCapture(url("b.png")), ShareState::unknown));
  QStringList seen, wanted;
  for (QAction* action : menu->actions()) seen.append(action->text());
  for (QAction* action : expected.actions()) wanted.append(action->text());
  EXPECT_EQ(seen, wanted);
  // Two menus without texts would be equal too, so this keeps the comparison from passing on
  // nothing.
  EXPECT_FALSE(seen.join(QString()).isEmpty());

  // Its Copy entry copies that capture.
  QAction* copy = nullptr;
  for (QAction* action : menu->actions()) {
    // The title depends on the number of captures, hence the 1.
    if (action->text() == screenCaptureActionTitle(ScreenCaptureAction::copy, 1)) copy = action;
  }
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pasteboard_->files.isEmpty(); }));
  EXPECT_EQ(pasteboard_->files, QList<QList<QUrl>>{{url("b.png")}});

  // A Super-click opens it as well.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::MetaModifier, thumbnailCentre(row(QStringLiteral("a.png"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->shownContextMenu() != nullptr; }));
  controller_->shownContextMenu()->close();
}

TEST_F(MenuBarListInputGui, ADraggedCaptureOffersItsFileUnlessItsTypeIsUnknown) {
  show();
  add({QStringLiteral("a.png"), QStringLiteral("notes.zzqq"), QStringLiteral("capture")});
  // The returned object belongs to the caller, which is why it goes into a unique_ptr. The calls
  // below expect null and leave nothing to free.
  std::unique_ptr<QMimeData> png(controller_->makePasteboardWriter(row(QStringLiteral("a.png"))));
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(png->hasFormat(QStringLiteral("text/uri-list")));
  EXPECT_EQ(png->urls(), QList<QUrl>{url("a.png")});
  // The refusals differ: an extension that no type is known for, a name without any extension, and
  // a row far past the three listed ones.
  EXPECT_EQ(controller_->makePasteboardWriter(row(QStringLiteral("notes.zzqq"))), nullptr);
  EXPECT_EQ(controller_->makePasteboardWriter(row(QStringLiteral("capture"))), nullptr);
  EXPECT_EQ(controller_->makePasteboardWriter(99), nullptr);
}

// --- the drag source of the popover's e2e drop test, run by that test as a
// process of its own with the file and the window's X11 place in its
// environment; skipped in every other run.

TEST(FileDragSourceProcess, DragsTheFile) {
  const QString file = qEnvironmentVariable("KELVO_DRAG_SOURCE_FILE");
  const QStringList place = qEnvironmentVariable("KELVO_DRAG_SOURCE_GEOMETRY").split(QLatin1Char(','));
  // Splitting the text of an unset variable gives one empty part and not four, so a run without
  // the environment ends here. The four parts are x, y, width and height.
  if (file.isEmpty() || place.size() != 4) GTEST_SKIP() << "started by the popover's e2e drop test only";
  FileDragSource source(QUrl::fromLocalFile(file));
  source.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
  source.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
  // The line tells the starting test that the window is up. It is flushed because output to a pipe
  // is buffered and would otherwise stay in this process.
  std::printf("KELVO-DRAG-SOURCE-READY\n");
  std::fflush(stdout);
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.outcome.has_value(); }, 30000));
  // Any result but a copy is reported as "none", a move or a link included.
  std::printf("KELVO-DRAG-OUTCOME:%s\n", *source.outcome == Qt::CopyAction ? "copy" : "none");
  std::fflush(stdout);
  // The target asks for the dropped data after the drag ends here: serve
  // it until the test is done.
  QTest::qWait(15000);
}

}  // namespace
}  // namespace kelvo::test
