// The editor service with real editor windows: where a window opens, what
// each kind of output does to the capture folder, the clipboard and a stored
// original, the bar above the key editor, the close item's key, and the
// drag-out that closes the editor only once the file was written and taken.
#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/hot_key_settings_service.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/shortcut_key.h"
#include "core/text_recognizer_service.h"
#include "editor/annotation_menu.h"
#include "editor/crop_scene.h"
#include "editor/image_editor_manager.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/fixed_screen_provider.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

using ::testing::NiceMock;

// Opens real editor windows through ImageEditorManager, works them much as a user would, and
// checks what is left in temporary folders, in the fake pasteboard and alerts, and in the list of
// open window controllers. The fixture registers shared fakes in a container and builds the
// manager from it last, so a test can still change a fake or a setting before the action it
// checks. Opening, closing and storing go on over later turns of the event loop, which is why
// settle() usually stands between an action and its checks. The fake directories here give one
// temporary folder for both locations.
struct FakeDirectories : DirectoriesService {
  QString app;
  DirectoryResult picturesDirectory() const override { return DirectoryResult::success(app); }
  DirectoryResult appDirectory() const override { return DirectoryResult::success(app); }
  // Removes only the files lying directly in the folder and leaves subfolders alone. It answers
  // true even when a removal fails or the folder does not exist.
  bool deleteFiles(const QString& directory) const override {
    QDir folder(directory);
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    return true;
  }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }
};

struct FakeAlerts : AlertsPresenterService {
  QStringList messages;
  // As the desktop's alerts: each runs a modal loop of its own until it is
  // closed (a moment later), and the program's events are handled meanwhile.
  bool modal = false;
  void presentError(const QString& message) override { record(message); }
  void present(const LocalizedError& error) override { record(error.localizedDescription()); }

 private:
  // Notes the message before blocking, so it is on record while the nested loop runs. With modal
  // set, the code that raised the alert resumes only after the box has closed, and other events
  // have been handled by then.
  void record(const QString& message) {
    messages.append(message);
    if (!modal) return;
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Kelvo"), message, QMessageBox::Close);
    // Must be armed before exec(), which does not return until done() is called. Passing the alert
    // as context drops the call if the box is destroyed first.
    QTimer::singleShot(200, &alert, [&alert] { alert.done(QMessageBox::Close); });
    alert.exec();
  }
};

struct FakePasteboard : PasteboardHelperService {
  // Keeps the URLs in the order they were copied; neither the files nor the desktop's clipboard
  // are touched.
  QList<QUrl> files;
  bool copyFile(const QUrl& fileUrl) override {
    files.append(fileUrl);
    return true;
  }
  bool copyURLs(const QList<QUrl>&) override { return true; }
  bool copyText(const QString&) override { return true; }
};

struct Shortcuts : HotKeySettingsService {
  std::optional<KeyCombo> close = shortcut_key::defaultKeyCombo(ShortcutKey::closeImageEditorWindow);
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    return key == ShortcutKey::closeImageEditorWindow ? close : shortcut_key::defaultKeyCombo(key);
  }
  void writeInitialShortcuts() override {}
};

struct NoRecognizer : TextRecognizerService {
  // The completion runs before this returns, with an empty text and no error, so callers cannot
  // count on it arriving later.
  void recognizeText(const QImage&, const std::function<void(TextResult)>& completion) override { completion(QString()); }
  void recognizeEmails(const QImage&, const std::function<void(EmailsResult)>& completion) override {
    completion(QList<RecognizedEmail>{});
  }
  TextResult recognizeTextAsync(const QImage&) override { return QString(); }
  TextResult recognizeTextInFile(const QUrl&) override { return QString(); }
};

// The capture store's copy: into the folder, else the capture folder.
class Store : public ScreenCaptureStoreService {
 public:
  QString captureFolder;
  // Makes copyScreenshot give up before it creates a folder or a file, which is how the tests
  // reach the manager's error path.
  bool failCopies = false;
  QList<QUrl> deletedUploads;
  // Rises with every attempted copy, so names do not repeat within a test. That matters because
  // QFile::copy refuses to overwrite an existing file.
  int counter = 0;

  // A given folder wins over the capture folder and is created if needed; the first copy is named
  // "Screen Shot 1.png". The source is copied, not moved, so getting rid of it is up to the
  // caller. A failure is nullopt with no reason attached.
  std::optional<QUrl> copyScreenshot(const QUrl& source, const std::optional<QUrl>& folder) override {
    if (failCopies) return std::nullopt;
    const QString into = folder ? folder->toLocalFile() : captureFolder;
    QDir().mkpath(into);
    const QString target = QDir(into).filePath(QStringLiteral("Screen Shot %1.png").arg(++counter));
    if (!QFile::copy(source.toLocalFile(), target)) return std::nullopt;
    return QUrl::fromLocalFile(target);
  }
  // Only records the request. The item's file stays where it is, so a vanished original was
  // removed by the code under test and not by this fake.
  void deleteUploadedItem(const ScreenCapturePtr& item) override { deletedUploads.append(item->fileURL()); }

  StoreURLResult userFilesDirectory() const override { return StoreURLResult::success(QUrl::fromLocalFile(captureFolder)); }
  void changeDirectory() override {}
  ScreenCaptureURLsGroup screenCaptureURLsGroup() const override { return {}; }
  AnyPublisher<ScreenCaptureURLsGroup> screenCaptureURLsGroupPublisher() const override { return urls_.eraseToAnyPublisher(); }
  AnyPublisher<QSet<QUrl>> urlsPublisher() const override { return set_.eraseToAnyPublisher(); }
  AnyPublisher<ItemUpdate> itemDidUpdatedPublisher() const override { return updates_.eraseToAnyPublisher(); }
  AnyPublisher<std::monostate> directoryWillChangePublisher() const override { return changes_.eraseToAnyPublisher(); }
  bool isEmpty() const override { return true; }
  ScreenCapturePtr screenCapture(const QUrl&) const override { return nullptr; }
  std::optional<ScreenCaptureItemModel> itemModel(const QUrl&) const override { return std::nullopt; }
  std::optional<QString> progressText(const ScreenCapture&, ShareState) const override { return std::nullopt; }
  void fetchShareURL(const ScreenCapturePtr&) override {}
  std::optional<QUrl> saveImage(const QByteArray&, ImageFormat) override { return std::nullopt; }
  // Claims success with the source's own URL and copies nothing, as does the move below.
  StoreURLResult copyItemToStore(const QUrl& source) override { return StoreURLResult::success(source); }
  StoreURLResult moveItemToStore(const QUrl& source) override { return StoreURLResult::success(source); }
  QUrl uniqueURL(const QUrl& folder, const QString&) const override { return folder; }
  void removeItems(const QList<QUrl>&) override {}
  void setShareService(std::weak_ptr<ShareService>) override {}

 private:
  // Nothing is ever sent through these subjects, so subscribers get no updates from this store.
  // They are mutable because the const getters above build publishers from them.
  mutable PassthroughSubject<ScreenCaptureURLsGroup> urls_;
  mutable PassthroughSubject<QSet<QUrl>> set_;
  mutable PassthroughSubject<ItemUpdate> updates_;
  mutable PassthroughSubject<std::monostate> changes_;
};

// SetUp gives a behaviour to fileName alone. The fixture wraps the mock in NiceMock, so calls to
// the other methods pass without warnings and return gmock's default values.
class MockScreenCaptureHelper : public ScreenCaptureHelperService {
 public:
  MOCK_METHOD(QString, fileName, (const QString&, const QString&), (const, override));
  MOCK_METHOD(FileURLResult, fileURL, (const QString&), (const, override));
  MOCK_METHOD(bool, hasRetinaScreen, (), (const, override));
  MOCK_METHOD(std::optional<Screen>, screenWithMouse, (QPointF), (const, override));
  MOCK_METHOD(std::optional<Screen>, screenForRect, (const QRectF&), (const, override));
  MOCK_METHOD(std::optional<Screen>, mainScreen, (), (const, override));
  MOCK_METHOD(QString, itemTitle, (const ScreenCapture&), (const, override));
  MOCK_METHOD(MediaKind, mediaKind, (const QUrl&), (const, override));
  MOCK_METHOD(void, makeThumbnail, (const QUrl&, const QUrl&, ThumbnailCompletion), (const, override));
  MOCK_METHOD(std::shared_ptr<ScreenProvider>, screenProvider, (), (const, override));
};

// One even, opaque grey, so that a pixel of any other colour in a saved file must come from
// something drawn on it.
QImage picture(int w = 300, int h = 200) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  return image;
}

class ImageEditorManagerTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: the defaults file first, then the settings that take it by
  // reference, then the container's factories, and the manager last. A failed ASSERT here ends the
  // set-up, and googletest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("editor.test"), *defaults_, container_);
    inputSettings_ = std::make_shared<InputSettings>(*defaults_);
    directories_->app = dir_.filePath(QStringLiteral("kelvo"));
    store_->captureFolder = dir_.filePath(QStringLiteral("Pictures/Kelvo"));
    using namespace service_keys;
    // The factories hand out the fixture's own shared pointers, so the object the manager works
    // with is the one the test inspects. The recognizer is the exception, made anew on each
    // request, which is harmless as it has no state.
    container_.registerFactory<DirectoriesService>(directoriesService, [this] { return directories_; });
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return inputSettings_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    container_.registerFactory<TextRecognizerService>(textRecognizerService, [] { return std::make_shared<NoRecognizer>(); });
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<HotKeySettingsService>(hotkeySettingsService, [this] { return shortcuts_; });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<DirectoriesService>(shareStatesService, [this] { return directories_; });
    ON_CALL(*helper_, fileName(::testing::_, ::testing::_))
        .WillByDefault(::testing::Return(QStringLiteral("Screen Shot 2026-12-27 at 6.00.00 AM.png")));
    container_.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] { return helper_; });
    // The main screen as the test desktop has it.
    QScreen* primary = QGuiApplication::primaryScreen();
    // The windows below are real, so a platform plugin without a screen stops the test here and
    // not at a null pointer later.
    ASSERT_NE(primary, nullptr);
    Screen main;
    main.id = primary->name();
    // Starts at 0, 0 whatever the desktop's own offset, and the visible frame is the whole frame,
    // so no strip is held back for panels when a window is placed.
    main.frame = QRectF(QPointF(0, 0), QSizeF(primary->geometry().size()));
    main.visibleFrame = main.frame;
    main.resolution = QSizeF(72, 72);
    screen_ = main;
    screens_ = std::make_shared<FixedScreenProvider>(
        QList<Screen>{main}, QPointF(10, 10), ScreenCoordinates::forMainScreen(QRectF(primary->geometry())));
    manager_ = std::make_unique<ImageEditorManager>(container_, screens_);
  }

  // The manager goes first, while the container and the fakes it uses still exist. The turn of the
  // event loop afterwards handles what its windows have posted before the rest of the fixture is
  // taken down.
  void TearDown() override {
    manager_.reset();
    QCoreApplication::processEvents();
  }

  // Expects exactly one open editor. EXPECT lets the function go on, so with several it still
  // returns the first in the list, and with none it returns null, which model() and the other
  // callers would dereference. Call it only while an editor is open.
  ImageEditorWindowController* only() {
    EXPECT_EQ(manager_->captureWindowControllers().size(), 1u);
    return manager_->captureWindowControllers().empty() ? nullptr : manager_->captureWindowControllers().front().get();
  }
  ImageEditorViewModel& model() { return *only()->contentViewController()->viewModel(); }

  // Draws a rectangle on the canvas, as the user would.
  void drawRectangle() {
    // The tool must be chosen before the press, which starts the shape. The drag runs from 20, 20
    // to 100, 80 and leaves the editor with a change, which decides whether a stored picture gets
    // replaced.
    ImageEditorViewController* controller = only()->contentViewController();
    controller->selectAnnotationMode(AnnotationMode::rectangle);
    QWidget* canvas = controller->mainView()->canvasView();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(canvas, QPoint(60, 50));
    QTest::mouseMove(canvas, QPoint(100, 80));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(100, 80));
  }

  // Several short rounds instead of one, because handling an event can post another. The waits add
  // up to about 100 ms, which gives timers and the window system time to answer.
  static void settle() {
    for (int round = 0; round < 5; ++round) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
      QTest::qWait(20);
    }
  }

  // A folder that was never created also gives an empty list, so "nothing stored" holds whether or
  // not the folder exists.
  QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files); }

  // Declared first and therefore destroyed last, so the folder outlasts the members that keep
  // files in it.
  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<InputSettings> inputSettings_;
  std::shared_ptr<FakeDirectories> directories_ = std::make_shared<FakeDirectories>();
  std::shared_ptr<NiceMock<test::MockAnalyticsService>> analytics_ = std::make_shared<NiceMock<test::MockAnalyticsService>>();
  std::shared_ptr<FakeAlerts> alerts_ = std::make_shared<FakeAlerts>();
  std::shared_ptr<Shortcuts> shortcuts_ = std::make_shared<Shortcuts>();
  std::shared_ptr<FakePasteboard> pasteboard_ = std::make_shared<FakePasteboard>();
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
  std::shared_ptr<NiceMock<MockScreenCaptureHelper>> helper_ = std::make_shared<NiceMock<MockScreenCaptureHelper>>();
  std::shared_ptr<FixedScreenProvider> screens_;
  Screen screen_;
  std::unique_ptr<ImageEditorManager> manager_;
  test::EnglishTexts texts_;
};

TEST_F(ImageEditorManagerTest, TheRequestedFrameIsKeptOnlyWhenItHasTheWindowsSize) {
  struct Case {
    const char* name;
    QRectF frame;
    bool kept;
  };
  // Global coordinates, y up: the screen's height less the X11 top.
  const double height = screen_.frame.height();
  // With y pointing up, a bottom edge at height - 150 - 200 and a height of 200 put the top edge
  // 150 below the screen's top, hence the expected position 100, 150. The second case shows that
  // fractions are ignored and not rounded: 300.6 would round to 301 and no longer match the 300
  // wide picture.
  const Case cases[] = {
      {"the size", QRectF(100, height - 150 - 200, 300, 200), true},
      {"only the fraction differs", QRectF(100.2, height - 150 - 200, 300.6, 200.4), true},
      {"a point wider", QRectF(100, height - 150 - 200, 301, 200), false},
  };
  for (const Case& c : cases) {
    manager_->openEditor(picture(), c.frame, screen_, ImageEditorMode::pinnedWindow, {});
    settle();
    ImageEditorWindow* window = only()->window();
    EXPECT_EQ(window->size(), QSize(300, 200)) << c.name;
    if (c.kept) {
      EXPECT_EQ(window->pos(), QPoint(100, 150)) << c.name;
    } else {
      const QPoint centre = window->geometry().center();
      const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
      // QRect::center() works in whole pixels, so window and screen may each be off by a fraction;
      // two pixels in all are allowed for that.
      EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << c.name << ": centred on the screen";
    }
    EXPECT_EQ(window->level(), ImageEditorWindow::floatingLevel);
    // The controller leaves the manager's list by the end of settle(), so the next round's only()
    // finds just the new editor.
    only()->contentViewController()->closeWithoutSaving();
    settle();
    EXPECT_TRUE(manager_->captureWindowControllers().empty()) << c.name << ": closed without storing";
  }
  EXPECT_TRUE(filesIn(store_->captureFolder).isEmpty());
}

TEST_F(ImageEditorManagerTest, SavingStoresTheDrawingAndCopyingKeepsOnlyTheLatestCopy) {
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  drawRectangle();
  model().renderAndFinish(ImageEditorActionTrigger::shortcut, false);
  settle();
  const QStringList stored = filesIn(store_->captureFolder);
  ASSERT_EQ(stored.size(), 1);
  const QImage saved(QDir(store_->captureFolder).filePath(stored.first()));
  EXPECT_EQ(saved.size(), QSize(300, 200));
  // The left edge of the drawn rectangle runs along x = 20 from y = 20 to y = 80, so 20, 50 lies
  // on it.
  EXPECT_NE(saved.pixelColor(20, 50), QColor(90, 90, 90)) << "the rectangle's edge is in the file";
  // The edit is first written to the app folder under this suffix and then copied to the store.
  // After a successful copy that intermediate file must be gone.
  EXPECT_TRUE(filesIn(directories_->app).filter(QStringLiteral("_annotated.png")).isEmpty()) << "the output file went";
  EXPECT_TRUE(pasteboard_->files.isEmpty());

  // Two copies with saveToFilesOnCopy off: only the second stays, in the
  // internal folder.
  settings_->setSaveToFilesOnCopy(false);
  // The store fake numbers its copies, so the second does not overwrite the first by name. A
  // single file at the end means the earlier copy was removed.
  for (int copy = 0; copy < 2; ++copy) {
    manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
    settle();
    model().copyImage(true);
    settle();
  }
  const QString pasteboardFolder = QDir(directories_->app).filePath(QStringLiteral("pasteboard"));
  ASSERT_EQ(filesIn(pasteboardFolder).size(), 1);
  EXPECT_EQ(filesIn(store_->captureFolder).size(), 1) << "no copy in the capture folder";
  ASSERT_EQ(pasteboard_->files.size(), 2);
  // Both URLs were put on the pasteboard but only one file is left, so the latest URL has to be
  // the one that still points to a file.
  EXPECT_EQ(pasteboard_->files.last().toLocalFile(), QDir(pasteboardFolder).filePath(filesIn(pasteboardFolder).first()));
}

TEST_F(ImageEditorManagerTest, AStoredImageIsReplacedByItsEditedCopyButACopyNeverLosesIt) {
  // The original lies inside the capture folder itself, so filesIn() counts it together with any
  // new copy.
  const QString original = dir_.filePath(QStringLiteral("Pictures/Kelvo/original.png"));
  QDir().mkpath(QFileInfo(original).absolutePath());
  struct Case {
    const char* name;
    bool draw;
    bool copy;
    bool saveToFilesOnCopy;
    bool originalStays;
    int newFiles;
  };
  // The original may go only when a copy has been kept in the capture folder. In the last case the
  // copy ends up outside it, so removing the original would lose the user's stored picture.
  const Case cases[] = {
      {"unchanged and saved: nothing happens", false, false, true, true, 0},
      {"changed and saved: the copy replaces it", true, false, true, false, 1},
      {"changed and copied, copies kept: replaced", true, true, true, false, 1},
      {"changed and copied, copies not kept: the original stays", true, true, false, true, 0},
  };
  for (const Case& c : cases) {
    // Rounds share one folder and one store, so files and recorded deletions of the round before
    // are cleared first, or the counts below would add up.
    QFile::remove(original);
    for (const QString& name : filesIn(store_->captureFolder)) QFile::remove(QDir(store_->captureFolder).filePath(name));
    store_->deletedUploads.clear();
    ASSERT_TRUE(picture().save(original));
    settings_->setSaveToFilesOnCopy(c.saveToFilesOnCopy);
    manager_->openEditor(QUrl::fromLocalFile(original), screen_);
    settle();
    // The alerts are printed along with the failure because they say why no editor opened.
    ASSERT_EQ(manager_->captureWindowControllers().size(), 1u) << c.name << alerts_->messages.join(";").toStdString();
    if (c.draw) drawRectangle();
    if (c.copy) model().copyImage(true);
    else model().renderAndFinish(ImageEditorActionTrigger::shortcut, false);
    settle();
    EXPECT_EQ(QFile::exists(original), c.originalStays) << c.name;
    // The third and fourth cases both come to one file, 0 + 1 and 1 + 0, so the count alone cannot
    // tell a replaced original from a kept one; the check above does that.
    EXPECT_EQ(filesIn(store_->captureFolder).size(), (c.originalStays ? 1 : 0) + c.newFiles) << c.name;
    EXPECT_EQ(store_->deletedUploads.size(), c.originalStays ? 0 : 1) << c.name << ": the uploaded copy goes too";
    EXPECT_TRUE(manager_->captureWindowControllers().empty()) << c.name;
  }
}

TEST_F(ImageEditorManagerTest, AFailedCopyIntoTheStoreLeavesTheOutputAndShowsWhy) {
  store_->failCopies = true;
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  model().renderAndFinish(ImageEditorActionTrigger::shortcut, true);
  settle();
  ASSERT_EQ(alerts_->messages.size(), 1);
  EXPECT_EQ(alerts_->messages.first(), qtTrId("ime_error_cantCopyCapturedWindow"));
  // The reverse of a successful save: with no copy in the store, this file is the only place the
  // edited picture still exists.
  EXPECT_EQ(filesIn(directories_->app).filter(QStringLiteral("_annotated.png")).size(), 1) << "the output is kept";
}

TEST_F(ImageEditorManagerTest, AnAlertRaisedWhileTheEditorClosesLeavesTheEditorsOwnCallsAlive) {
  // The key's call is still on the stack, in the view model and the window,
  // when the failed copy's alert runs its loop.
  alerts_->modal = true;
  store_->failCopies = true;
  const QString original = dir_.filePath(QStringLiteral("Pictures/Kelvo/original.png"));
  QDir().mkpath(QFileInfo(original).absolutePath());
  ASSERT_TRUE(picture().save(original));
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool recognizes;
  };
  // Three different keys that all end in the failing copy, so each one has the alert's loop
  // running inside its own key handling.
  const Case cases[] = {
      {"Ctrl+T copies the text", Qt::Key_T, Qt::ControlModifier, true},
      {"Ctrl+C copies the picture", Qt::Key_C, Qt::ControlModifier, false},
      {"Return saves", Qt::Key_Return, Qt::NoModifier, false},
  };
  for (const Case& c : cases) {
    alerts_->messages.clear();
    manager_->openEditor(QUrl::fromLocalFile(original), screen_);
    ImageEditorWindow* window = only()->window();
    // The key is sent through the window system below, so the window has to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << c.name;
    settle();
    // Needed for Return: saving an unchanged stored picture does nothing, so no copy would be
    // tried and no alert raised.
    drawRectangle();
    int recognitions = 0;
    // Puts a counter in place of the text recognition, to show that Ctrl+T still gets its turn
    // although the copy fails, and that the other two keys do not start it.
    model().setTextRecognition([&recognitions](const QImage&) { ++recognitions; });
    // Through the window system, as a key press of the user's arrives.
    QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
    // The editor closes during this key press, so window is not to be used from here on.
    settle();
    ASSERT_EQ(alerts_->messages.size(), 1) << c.name;
    EXPECT_EQ(alerts_->messages.first(), qtTrId("ime_error_cantCopyCapturedWindow")) << c.name;
    EXPECT_TRUE(manager_->captureWindowControllers().empty()) << c.name;
    EXPECT_EQ(recognitions, c.recognizes ? 1 : 0) << c.name;
    EXPECT_TRUE(QFile::exists(original)) << c.name << ": the stored picture stays";
  }
  // All three rounds edit the same original, so three files also mean that each output had a name
  // of its own and none replaced another.
  EXPECT_EQ(filesIn(directories_->app).filter(QStringLiteral("_annotated.png")).size(), 3) << "every output is kept";
}

TEST_F(ImageEditorManagerTest, BadSourcesOpenNothingAndSayWhy) {
  manager_->openEditor(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.png"))), screen_);
  // Checked without settle(): the refusal and its alert are complete when openEditor returns.
  EXPECT_TRUE(manager_->captureWindowControllers().empty());
  ASSERT_EQ(alerts_->messages.size(), 1);
  EXPECT_TRUE(alerts_->messages.first().endsWith(dir_.filePath(QStringLiteral("gone.png"))));
  manager_->deactivateEditors();  // with none open
}

TEST_F(ImageEditorManagerTest, TheKeyEditorHasTheBarAndTheMenuShowsTheRealCloseKey) {
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  ImageEditorWindow* window = only()->window();
  // The bar belongs to the editor that has the keyboard, so the window must be active before a bar
  // can be expected.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  settle();
  ASSERT_EQ(window->childWindows().size(), 1);
  QWidget* bar = window->childWindows().first();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->geometry(), ImageEditorBarWindowManager::barFrame(window->geometry()));
  // Worked through: the width is the larger of 120 and 170; the centre is at 100 + 60 = 160, so
  // the left edge is 160 - 85 = 75; the top is 100 - 5 - 30 = 65.
  EXPECT_EQ(ImageEditorBarWindowManager::barFrame(QRect(100, 100, 120, 80)), QRect(75, 65, 170, 30))
      << "at least 170 wide, centred, 5 above";
  // The window moves, the bar follows.
  window->move(window->pos() + QPoint(40, 30));
  settle();
  EXPECT_EQ(bar->geometry(), ImageEditorBarWindowManager::barFrame(window->geometry()));
  manager_->deactivateEditors();
  settle();
  // The editor stays open after this and only loses its bar, so the menu can still be read from it
  // below.
  EXPECT_TRUE(window->childWindows().isEmpty());

  AnnotationMenu* menu = only()->contentViewController()->annotationMenu();
  ASSERT_NE(menu, nullptr);
  QAction* close = menu->actions().first();
  EXPECT_EQ(close->text(), qtTrId("imageeditor_vc_closeWindow"));
  // The default close combo is W with the Command modifier, which has to show up as Ctrl on this
  // desktop.
  EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W)) << close->shortcut().toString().toStdString();
  EXPECT_TRUE(menu->actions().at(1)->isSeparator());
}

TEST_F(ImageEditorManagerTest, DragOutClosesOnlyOnceTheFileWasWrittenAndTaken) {
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  ImageEditorViewController* controller = only()->contentViewController();
  QString dragged;
  Qt::DropAction answer = Qt::IgnoreAction;
  // Takes the place of the real drag, which would block until the user lets go. It captures answer
  // by reference, so each barBeginDrag below gets whatever the test has set by then.
  controller->dragManager().execDrag = [&](QDrag& drag) {
    dragged = drag.mimeData()->urls().value(0).toLocalFile();
    return answer;
  };
  // Dropped nowhere: the editor stays.
  controller->barBeginDrag(controller->mainView());
  settle();
  ASSERT_FALSE(dragged.isEmpty());
  EXPECT_TRUE(QFileInfo(dragged).fileName().startsWith(QStringLiteral("Screen Shot"))) << dragged.toStdString();
  EXPECT_TRUE(dragged.endsWith(QStringLiteral(".png")));
  EXPECT_EQ(QImage(dragged).size(), QSize(300, 200));
  // Two levels up: the file lies in a folder within the one whose permissions are checked. Neither
  // the group nor others may read that outer folder, since the dragged picture can show anything
  // that was on screen.
  const QFileInfo folder(QFileInfo(QFileInfo(dragged).absolutePath()).absolutePath());
  EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions())
      << "a folder of the user's own";
  EXPECT_EQ(manager_->captureWindowControllers().size(), 1u);

  // A file that cannot be written: no drag, an error, the editor stays.
  controller->dragManager().folderOverride = dir_.filePath(QStringLiteral("missing/deeper"));
  // An ordinary file takes the name the parent folder would need, so "missing/deeper" cannot be
  // created, whatever rights the test runs with.
  QFile blocker(dir_.filePath(QStringLiteral("missing")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  dragged.clear();
  // The drop would now be accepted, so if the editor stays open it is because of the failed write
  // and not because of the target's answer.
  answer = Qt::CopyAction;
  controller->barBeginDrag(controller->mainView());
  settle();
  EXPECT_TRUE(dragged.isEmpty()) << "nothing was dragged";
  ASSERT_EQ(alerts_->messages.size(), 1);
  EXPECT_EQ(manager_->captureWindowControllers().size(), 1u);

  // Taken: the editor closes with nothing stored.
  controller->dragManager().folderOverride.reset();
  // Only the folder differs from the failed attempt, and the answer is still a copy, so writing
  // the file is what lets the editor close.
  controller->barBeginDrag(controller->mainView());
  settle();
  EXPECT_FALSE(dragged.isEmpty());
  EXPECT_TRUE(manager_->captureWindowControllers().empty());
  EXPECT_TRUE(filesIn(store_->captureFolder).isEmpty());
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST_F(ImageEditorManagerTest, CropCutsTheSelectionIntoANewEditorAndResizeMakesTheSizeAsked) {
  settings_->setExperimentalFeatures(true);
  QImage source = picture(300, 200);
  // Marks the top left corner, so the cropped piece can be told from one of the same size cut
  // elsewhere.
  source.setPixelColor(0, 0, Qt::red);
  manager_->openEditor(source, std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  ImageEditorViewController* first = only()->contentViewController();
  first->barCropPressed();
  ASSERT_TRUE(first->cropScene().isActive());
  EXPECT_TRUE(first->mainView()->annotationsContainerView()->isHidden()) << "the bar's tools go while cropping";

  // A selection from the view's very corner is a real one.
  CropSelectedAreaView* crop = first->cropScene().cropView();
  crop->setSelection(QRect(0, 0, 170, 130));
  CropRectangleAreaTransformer transformer;
  // Dragging a corner knob holds the opposite corner still. Here that corner is 0, 0, a valid
  // point, which is why the absence of one is expressed by an optional and not by a null point.
  transformer.beginDrag(CropKnob::rightBottom, QRectF(crop->selection()));
  ASSERT_TRUE(transformer.oppositePoint().has_value());
  EXPECT_EQ(*transformer.oppositePoint(), QPointF(0, 0));
  // The offset shrinks the selection: 170 - 20 = 150 wide and 130 - 30 = 100 high, with the top
  // left unchanged.
  auto dragged = transformer.drag(CropKnob::rightBottom, QPointF(-20, -30));
  ASSERT_TRUE(dragged.has_value());
  // This transformer belongs to the test and only calculates, so its result has to be put on the
  // view by hand.
  crop->setSelection(dragged->rect().toRect());
  EXPECT_EQ(crop->selection(), QRect(0, 0, 150, 100));

  // Return with a modifier does nothing; plain Return crops.
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
  first->handleKeyDown(shifted);
  EXPECT_EQ(manager_->captureWindowControllers().size(), 1u);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  first->handleKeyDown(enter);
  settle();
  ASSERT_EQ(manager_->captureWindowControllers().size(), 2u) << alerts_->messages.join(";").toStdString();
  EXPECT_FALSE(first->cropScene().isActive()) << "the cropped editor leaves crop mode";
  // New editors are added at the end of the list, so back() is the piece, while first stays open
  // and its pointer remains usable.
  ImageEditorViewController* piece = manager_->captureWindowControllers().back()->contentViewController();
  EXPECT_EQ(piece->viewModel()->mode(), ImageEditorMode::croppedImage);
  EXPECT_EQ(piece->viewModel()->originalImage().size(), QSize(150, 100));
  EXPECT_EQ(piece->viewModel()->originalImage().pixelColor(0, 0), QColor(Qt::red)) << "cut from the top left";
  EXPECT_EQ(manager_->captureWindowControllers().back()->window()->size(), QSize(150, 100));

  // Resize the piece to 300 pixels wide, proportions kept.
  piece->barResizePressed();
  ASSERT_TRUE(piece->resizeScene().isActive());
  // Only the width is given; 300 / 150 = 2, so the height follows as 100 * 2 = 200.
  piece->resizeScene().valueChanged(ResizeProportion::width, 300);
  piece->resizeScene().resizePressed();
  settle();
  // Neither cropping nor resizing closes its source: the original, the piece and the resized copy
  // are all open.
  ASSERT_EQ(manager_->captureWindowControllers().size(), 3u) << alerts_->messages.join(";").toStdString();
  ImageEditorViewController* resized = manager_->captureWindowControllers().back()->contentViewController();
  EXPECT_EQ(resized->viewModel()->mode(), ImageEditorMode::resizedImage);
  EXPECT_EQ(resized->viewModel()->originalImage().size(), QSize(300, 200));
}

TEST_F(ImageEditorManagerTest, ASelectionOutsideTheImageKeepsCropModeAndSaysWhy) {
  manager_->openEditor(picture(300, 200), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  ImageEditorViewController* editor = only()->contentViewController();
  editor->startCropMode();
  // The picture ends at 300, 200, so this selection shares no pixel with it and there is nothing
  // to cut out.
  editor->cropScene().cropView()->setSelection(QRect(400, 300, 50, 50));
  editor->cropScene().applyCrop();
  // Crop mode survives the error, so the user can move the selection and try again.
  EXPECT_TRUE(editor->cropScene().isActive());
  ASSERT_EQ(alerts_->messages.size(), 1);
  EXPECT_EQ(alerts_->messages.first(), qtTrId("cropsceneprocessor_cantCropCGImage"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  editor->handleKeyDown(escape);
  EXPECT_FALSE(editor->cropScene().isActive());
  EXPECT_EQ(manager_->captureWindowControllers().size(), 1u) << "Escape left crop mode, not the editor";
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST_F(ImageEditorManagerTest, TheShareMenuOffersTheProgramsEntriesFirstAndTheDesktopsAfter) {
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  ImageEditorViewController* editor = only()->contentViewController();
  QPointer<QMenu> shown;
  // Takes the menu instead of letting it pop up, so the test can trigger its entries directly. The
  // QPointer turns null if the menu is deleted in the meantime.
  editor->sharePickerPresenter = [&](QMenu* menu) { shown = menu; };
  editor->showSharePicker(editor->mainView()->shareButton());
  ASSERT_TRUE(shown);
  QStringList titles;
  for (QAction* action : shown->actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
  // Three entries of the program's own, a separator and three of the desktop's. The check is an
  // ASSERT because the lines below index into the list.
  ASSERT_EQ(titles.size(), 7) << titles.join("|").toStdString();
  EXPECT_EQ(titles[0], qtTrId("imageeditor_vc_createLink") + QStringLiteral(" (Enter)"));
  // The default keys as this desktop writes them.
  EXPECT_EQ(titles[1], QStringLiteral("Copy to Clipboard (Ctrl+C)"));
  EXPECT_EQ(titles[2], QStringLiteral("Copy Text (Ctrl+T)"));
  EXPECT_EQ(titles[3], QStringLiteral("-"));
  EXPECT_EQ(titles.mid(4), (QStringList{qtTrId("sharing_service_openWithDefault"), qtTrId("sharing_service_showInFolder"),
                                        qtTrId("imageeditor_share_email")}));

  // A desktop service sends the floating editors back to the normal level.
  editor->didChooseSystemService();
  // The editor was opened at the floating level, where it could cover the window of the service
  // just chosen.
  EXPECT_EQ(only()->window()->level(), ImageEditorWindow::normalLevel);

  // Copy to Clipboard runs on the next turn and finishes the edit as a copy.
  shown->actions()[1]->trigger();
  EXPECT_EQ(manager_->captureWindowControllers().size(), 1u) << "not at once";
  settle();
  EXPECT_TRUE(manager_->captureWindowControllers().empty());
  EXPECT_EQ(pasteboard_->files.size(), 1);
  // If the menu has already gone with its editor, data() is null and the delete does nothing.
  delete shown.data();
}

TEST_F(ImageEditorManagerTest, AShareEntryOfAClosedEditorDoesNothing) {
  manager_->openEditor(picture(), std::nullopt, screen_, ImageEditorMode::pinnedWindow, {});
  settle();
  ImageEditorViewController* editor = only()->contentViewController();
  QPointer<QMenu> shown;
  editor->sharePickerPresenter = [&](QMenu* menu) {
    shown = menu;
    // Taken out of the editor's widget tree, because a child menu would be destroyed with the
    // editor and leave no entry to trigger.
    menu->setParent(nullptr);
  };
  editor->showSharePicker(editor->mainView()->shareButton());
  ASSERT_TRUE(shown);
  shown->setAttribute(Qt::WA_DeleteOnClose, false);
  editor->closeWithoutSaving();
  settle();
  shown->actions()[1]->trigger();
  // Copy to Clipboard acts only on a later turn of the loop, so without this wait the check below
  // would pass before the entry had a chance to run.
  settle();
  EXPECT_TRUE(pasteboard_->files.isEmpty());
  delete shown.data();
}

}  // namespace
}  // namespace kelvo
