/*
 * Tries the actions on captured files: their titles and keys, and what each does to the clipboard,
 * the launcher, the store or the delegate. The fixture's container hands out fakes the tests also
 * hold, so whatever an action writes can be read back from the same objects. Links come from the
 * real helper and real settings, except in two tests that build their own container around a
 * helper they can hold back or stop. Links and delegate calls arrive on a later turn of the event
 * loop, so those tests keep the loop running while they wait.
 */
#include "menubar/screen_capture_actions.h"

#include "cloud/api_manager.h"
#include "cloud/public_link.h"
#include "core/hash_generator.h"
#include "core/settings.h"
#include "menubar/menubar_fakes.h"
#include "platform/defaults/user_defaults.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace kelvo::test {
namespace {

// Notes each request as the action with its item count, and apart from that whether a screen came
// with it. Both lists grow by one in every call, so the same index in each describes the same
// request.
class Delegate final : public ScreenCaptureActionsDelegate {
 public:
  void didRequest(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                  const std::optional<Screen>& screen) override {
    requests.append({action, int(items.size())});
    screens.append(screen.has_value());
  }
  QList<QPair<ScreenCaptureAction, int>> requests;
  QList<bool> screens;
};

// Makes links as slowly as hashing a big movie does: each waits until the
// test lets it through (at most 3 s), and notes whether it ran on the main
// thread.
class GatedShareURLHelper final : public ShareURLHelperService {
 public:
  std::optional<QUrl> publicURL(const ScreenCapture&, bool) const override { return std::nullopt; }
  std::optional<QUrl> thumbnailURL(const ScreenCapture&) const override { return std::nullopt; }
  // Made where the actions ask for it, held until the gate opens.
  std::optional<QUrl> shareURL(const ScreenCapture& item) const override {
    // The flag is raised here and lowered nowhere, so one link made on the main thread fails the
    // check of its own case and of those after it.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) onMainThread = true;
    std::shared_future<void> gate;
    {
      // The future is copied under the lock but waited on outside it. open() takes the same mutex,
      // so waiting with it held would keep the gate shut until the three seconds ran out.
      std::lock_guard lock(mutex_);
      gate = gate_;
    }
    // A timeout isn't told apart from an opened gate: the link is returned either way, so a gate
    // nobody opens slows a test but can't hang it.
    gate.wait_for(std::chrono::seconds(3));
    return QUrl(QStringLiteral("https://links.test/") + item.fileURL().fileName());
  }
  // The closure keeps its own copies of the item and the completion but only a bare pointer to the
  // helper, which therefore has to outlive the queued work.
  void fetchShareURL(const ScreenCapturePtr& item, DispatchQueue& queue, Completion completion) override {
    queue.async([this, item, completion = std::move(completion)] { completion(shareURL(*item)); });
  }
  // A promise can be fulfilled only once, so each round needs a new one with a new future.
  // Replacing a promise that was not fulfilled makes its future ready with an error, so links
  // still waiting at the former gate are let through rather than held.
  void close() {
    std::lock_guard lock(mutex_);
    opener_ = {};
    gate_ = opener_.get_future().share();
  }
  // Once per promise: a second call with no close() in between makes set_value throw
  // std::future_error.
  void open() {
    std::lock_guard lock(mutex_);
    opener_.set_value();
  }

  mutable std::atomic<bool> onMainThread = false;

 private:
  mutable std::mutex mutex_;
  std::promise<void> opener_;
  // Declared after opener_, since members are initialised in the order of declaration and this one
  // takes its future from that promise. The gate is therefore shut from the start, even before the
  // first close().
  std::shared_future<void> gate_ = opener_.get_future().share();
};

// Gives each test a temporary home with a capture folder in it, and actions wired to fakes. The
// factories for the store and the clipboard return the fixture's own objects instead of new ones,
// which is what makes the actions' writes visible to the checks.
class ScreenCaptureActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here also keeps the test body from running, so no test goes on without a
    // folder to write to.
    ASSERT_TRUE(home_.isValid());
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    states_ = std::make_shared<FakeShareStatesService>();
    store_ = std::make_shared<FakeCaptureStore>(folder_, states_);
    container_.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService,
                                                          [this] { return store_; });
    container_.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService,
                                                        [this] { return pasteboard_; });
    // The program's own links, from its own settings.
    defaults_ = std::make_unique<UserDefaults>(home_.filePath(QStringLiteral("defaults.json")));
    container_.registerFactory<APISettingsService>(service_keys::apiSettingsService, [] {
      return std::make_shared<APISettings>(QStringLiteral("https://links.test"));
    });
    // Built on the same defaults_ object a test writes urlLinkTypeKey to. It is dereferenced when
    // the factory runs, so defaults_ has to exist by then.
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    });
    container_.registerFactory<ShareURLHelperService>(service_keys::shareURLHelperService,
                                                      [this] { return std::make_shared<ShareURLHelper>(container_); });
    // Made last, so that a service looked up in the container, even from the constructor, is
    // already registered.
    actions_ = std::make_unique<ScreenCaptureActions>(container_, DesktopActions(launches_.launcher()));
  }

  // A file of the capture folder that the store holds.
  ScreenCapturePtr held(const QString& name, const QByteArray& content = "data") {
    // The file is written before its URL is listed, so the store doesn't list a path with nothing
    // behind it.
    const QString path = folder_ + QLatin1Char('/') + name;
    writeFile(path, content);
    // The current set is read, extended and written back, so files held earlier stay listed when a
    // test calls this more than once.
    QSet<QUrl> urls = store_->screenCaptureURLsGroup().urls;
    urls.insert(QUrl::fromLocalFile(path));
    store_->setURLs(urls);
    return store_->screenCapture(QUrl::fromLocalFile(path));
  }

  EnglishTexts texts_;
  QTemporaryDir home_;
  QString folder_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<FakeShareStatesService> states_;
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  LaunchRecord launches_;
  // Declared last and so destroyed first, while the container, the defaults and the launch record
  // it was built on still exist.
  std::unique_ptr<ScreenCaptureActions> actions_;
};

TEST(ScreenCaptureActionTitles, SingularForExactlyOneAndPluralOnlyForTheFirstFiveActions) {
  EnglishTexts texts;
  struct Case {
    ScreenCaptureAction action;
    int count;
    const char* title;
    const char* key;
  };
  // Zero takes the plural: copy gives "Copy Items" for 0 and for 3, and "Copy" for 1. show is
  // listed with 1 and 4 and the same title, so a plural slipping in there would fail.
  const QList<Case> cases{
      {ScreenCaptureAction::copy, 1, "Copy", "c"},
      {ScreenCaptureAction::copy, 0, "Copy Items", "c"},
      {ScreenCaptureAction::copy, 3, "Copy Items", "c"},
      {ScreenCaptureAction::open, 2, "Open Items", ""},
      {ScreenCaptureAction::copyLink, 2, "Copy Links", ""},
      {ScreenCaptureAction::openLink, 1, "Open Link", ""},
      {ScreenCaptureAction::show, 1, "Show in Folder", ""},
      {ScreenCaptureAction::show, 4, "Show in Folder", ""},
      {ScreenCaptureAction::deleteItem, 5, "Delete", "d"},
      {ScreenCaptureAction::deleteFromS3, 2, "Delete Upload", ""},
      {ScreenCaptureAction::editImage, 1, "Edit Image", "e"},
      {ScreenCaptureAction::convertToGIF, 2, "Convert to GIF", ""},
  };
  for (const Case& item : cases) {
    // All rows share the two expectations below, so the trace is what tells which action and count
    // went wrong.
    SCOPED_TRACE(rawValue(item.action).toStdString() + " x" + std::to_string(item.count));
    EXPECT_EQ(screenCaptureActionTitle(item.action, item.count), QString::fromUtf8(item.title));
    EXPECT_EQ(screenCaptureActionKeyEquivalent(item.action), QString::fromLatin1(item.key));
  }
  // The text of an action need not be the name of its enumerator: "delete" gives deleteItem. An
  // unknown text gives an empty optional, not some default action.
  EXPECT_FALSE(screenCaptureAction(QStringLiteral("deleteUpload")).has_value());
  EXPECT_EQ(screenCaptureAction(QStringLiteral("delete")), ScreenCaptureAction::deleteItem);
}

// The outcome of performWhenReady once it has come.
std::optional<std::optional<ScreenCaptureActionError>> performed(ScreenCaptureActions& actions, ScreenCaptureAction action,
                                                                 const QList<ScreenCapturePtr>& items) {
  // The two levels keep three results apart: the outer one empty means no answer within 10
  // seconds, the inner one empty means success, and a filled inner one is the error.
  std::optional<std::optional<ScreenCaptureActionError>> outcome;
  actions.performWhenReady(action, items, [&outcome](std::optional<ScreenCaptureActionError> error) { outcome = error; });
  // qWaitFor runs the event loop between its looks at outcome, so a completion posted to the main
  // thread can arrive. A bare sleep would keep it from ever running.
  if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000)) return std::nullopt;
  return outcome;
}

// Both link actions have to give the same error for a file without a digest and for an empty list,
// and must touch neither the clipboard nor the launcher on the way.
TEST_F(ScreenCaptureActionsTest, CopyLinkWithoutAnyLinkFailsAndLeavesTheClipboardAlone) {
  // Files that are gone have no digest, so no link.
  const auto gone = store_->screenCapture(QUrl::fromLocalFile(folder_ + QStringLiteral("/gone.png")));
  for (const auto action : {ScreenCaptureAction::copyLink, ScreenCaptureAction::openLink}) {
    EXPECT_EQ(performed(*actions_, action, {gone}), ScreenCaptureActionError::shareUrlCantBeObtained);
    EXPECT_EQ(performed(*actions_, action, {}), ScreenCaptureActionError::shareUrlCantBeObtained);
    // With no items the error is known at once and is the return value. With items perform()
    // returns before the links exist, so a later failure can't be reported this way.
    EXPECT_EQ(actions_->perform(action, {}), ScreenCaptureActionError::shareUrlCantBeObtained);
  }
  // links is an optional, so "not set" differs from "set to an empty list": copying an empty list
  // would fail here.
  EXPECT_FALSE(pasteboard_->links.has_value());
  EXPECT_TRUE(launches_.opened.isEmpty());
  EXPECT_EQ(screenCaptureActionErrorText(ScreenCaptureActionError::shareUrlCantBeObtained),
            QStringLiteral("The URL to share can't be obtained. Please restart the app and try again"));
}

// The missing file stands between two good ones to show that an item without a link is left out
// and neither fails the action nor upsets the order: three items give two links and no error.
TEST_F(ScreenCaptureActionsTest, OpenLinkCopiesTheLinksInOrderThenOpensEach) {
  const auto first = held(QStringLiteral("a.png"), "first");
  const auto missing = store_->screenCapture(QUrl::fromLocalFile(folder_ + QStringLiteral("/gone.gif")));
  const auto second = held(QStringLiteral("b.mp4"), "second");
  const auto outcome = performed(*actions_, ScreenCaptureAction::openLink, {first, missing, second});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, std::nullopt);
  // A picture's link is its hash and ending. The movie's has a v before the hash, because no link
  // type is set in this test.
  const QList<QUrl> expected{QUrl(QStringLiteral("https://links.test/") + *first->hash() + QStringLiteral(".png")),
                             QUrl(QStringLiteral("https://links.test/v") + *second->hash() + QStringLiteral(".mp4"))};
  ASSERT_TRUE(pasteboard_->links.has_value());
  EXPECT_EQ(*pasteboard_->links, expected);
  EXPECT_EQ(launches_.opened, expected);
}

TEST_F(ScreenCaptureActionsTest, AScreencastsLinkIsItsPageUnlessTheSettingsAskForTheVideo) {
  const auto shot = held(QStringLiteral("shot.png"), "shot");
  const auto cast = held(QStringLiteral("cast.mp4"), "cast");
  const QString domain = QStringLiteral("https://links.test/");
  // Link type 1 takes the v out of a movie's link: v, hash and .mp4 become hash and .mp4. A
  // picture has no v to lose, so both of its rows expect the same link.
  const struct {
    const char* name;
    ScreenCapturePtr item;
    // Empty means the key is absent, which is tried apart from a stored 0; both have to give the
    // page link.
    std::optional<qint64> urlLinkType;
    QString link;
  } cases[] = {
      {"png", shot, std::nullopt, domain + *shot->hash() + QStringLiteral(".png")},
      {"png, video links", shot, 1, domain + *shot->hash() + QStringLiteral(".png")},
      {"mp4, unset", cast, std::nullopt, domain + u'v' + *cast->hash() + QStringLiteral(".mp4")},
      {"mp4, page links", cast, 0, domain + u'v' + *cast->hash() + QStringLiteral(".mp4")},
      {"mp4, video links", cast, 1, domain + *cast->hash() + QStringLiteral(".mp4")},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    if (testCase.urlLinkType) {
      defaults_->setInteger(urlLinkTypeKey, *testCase.urlLinkType);
    } else {
      // The defaults live on from row to row. The third row follows one that stored 1, so without
      // the removal "mp4, unset" would get the video link.
      defaults_->remove(urlLinkTypeKey);
    }
    // What the copy-link and open-link entries and the share menu use.
    launches_.opened.clear();
    const auto outcome = performed(*actions_, ScreenCaptureAction::openLink, {testCase.item});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::nullopt);
    ASSERT_TRUE(pasteboard_->links.has_value());
    EXPECT_EQ(*pasteboard_->links, QList<QUrl>{QUrl(testCase.link)});
    // The record is cleared for every row, so comparing the whole list also catches a link that is
    // opened twice.
    EXPECT_EQ(launches_.opened, QList<QUrl>{QUrl(testCase.link)});
  }
}

// A click or Copy Link on a big movie hashes it: the main thread must not
// wait for that. The call returns at once; the links reach the clipboard
// (and are opened) when they are made.
TEST_F(ScreenCaptureActionsTest, LinksAreMadeOffTheMainThreadAndActedOnWhenReady) {
  // Both files hold the same default bytes, which does no harm here: the gated helper makes its
  // links from file names, not from digests.
  const auto first = held(QStringLiteral("big.mp4"));
  const auto second = held(QStringLiteral("shot.png"));
  const QList<QUrl> expected{QUrl(QStringLiteral("https://links.test/big.mp4")),
                             QUrl(QStringLiteral("https://links.test/shot.png"))};
  // perform has no completion and answers nullopt as soon as the work is under way;
  // performWhenReady answers later. Only the second kind has an outcome to wait for.
  enum class Call { perform, performWhenReady };
  struct Case {
    ScreenCaptureAction action;
    Call call;
  } cases[] = {
      {ScreenCaptureAction::copyLink, Call::perform},
      {ScreenCaptureAction::openLink, Call::perform},
      {ScreenCaptureAction::copyLink, Call::performWhenReady},
      {ScreenCaptureAction::openLink, Call::performWhenReady},
  };
  const auto helper = std::make_shared<GatedShareURLHelper>();
  // A container of its own puts the gated helper in place of the real one, while the store, the
  // clipboard and the launch record remain the fixture's.
  Container container;
  container.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService, [this] { return store_; });
  container.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService, [this] { return pasteboard_; });
  container.registerFactory<ShareURLHelperService>(service_keys::shareURLHelperService, [helper] { return helper; });
  ScreenCaptureActions actions(container, DesktopActions(launches_.launcher()));
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.action).toStdString() + (c.call == Call::perform ? " perform" : " performWhenReady"));
    // Shut before the call, or the links could be made before the test has looked whether they are
    // still missing.
    helper->close();
    // The records outlive a case. Without this the check that the clipboard is still untouched
    // would see the links of the case before.
    pasteboard_->links.reset();
    launches_.opened.clear();
    std::optional<std::optional<ScreenCaptureActionError>> outcome;
    QElapsedTimer clock;
    clock.start();
    if (c.call == Call::perform) {
      EXPECT_EQ(actions.perform(c.action, {first, second}), std::nullopt);
    } else {
      actions.performWhenReady(c.action, {first, second},
                                 [&outcome](std::optional<ScreenCaptureActionError> error) { outcome = error; });
    }
    // The limit lies well below the 3 seconds of one shut gate, so a caller that waited for even a
    // single link would go past it.
    EXPECT_LT(clock.elapsed(), 1000) << "the caller waited for the links";
    // Runs the event loop, so that an answer given too early would arrive and be seen. It must
    // stay far shorter than the 3 seconds after which the gate lets links through by itself.
    QTest::qWait(100);
    EXPECT_FALSE(pasteboard_->links.has_value());
    EXPECT_FALSE(outcome.has_value());
    helper->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard_->links.has_value(); }, 10000));
    EXPECT_EQ(*pasteboard_->links, expected);
    if (c.call == Call::performWhenReady) {
      // The clipboard may be filled before the completion is called, so the outcome gets a wait of
      // its own.
      ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
      EXPECT_EQ(*outcome, std::nullopt);
    }
    if (c.action == ScreenCaptureAction::openLink) {
      // There is no further wait, so the links have to be opened by the time they are seen on the
      // clipboard.
      EXPECT_EQ(launches_.opened, expected);
    }
    EXPECT_FALSE(helper->onMainThread);
  }
}

// Makes a link as hashing a big movie does, until the hashing is told to
// stop.
class StoppableShareURLHelper final : public ShareURLHelperService {
 public:
  std::optional<QUrl> publicURL(const ScreenCapture&, bool) const override { return std::nullopt; }
  std::optional<QUrl> thumbnailURL(const ScreenCapture&) const override { return std::nullopt; }
  std::optional<QUrl> shareURL(const ScreenCapture&) const override {
    // Counted before the loop, so a test can wait until a link is really being made and not just
    // queued.
    ++started;
    while (!HashGenerator::StopScope::stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached only through a stop request, as the loop has no time limit of its own.
    ++stopped;
    return std::nullopt;
  }
  // Drops the completion: a link asked for this way gets no answer and leaves started at 0.
  void fetchShareURL(const ScreenCapturePtr&, DispatchQueue&, Completion) override {}

  mutable std::atomic<int> started = 0;
  mutable std::atomic<int> stopped = 0;
};

TEST_F(ScreenCaptureActionsTest, LinksBeingMadeEndWithTheActions) {
  const auto helper = std::make_shared<StoppableShareURLHelper>();
  Container container;
  container.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService, [this] { return pasteboard_; });
  container.registerFactory<ShareURLHelperService>(service_keys::shareURLHelperService, [helper] { return helper; });
  auto actions = std::make_unique<ScreenCaptureActions>(container, DesktopActions(launches_.launcher()));
  bool answered = false;
  actions->fetchLinks({held(QStringLiteral("big.mp4")), held(QStringLiteral("shot.png"))},
                      [&answered](const QList<QUrl>&) { answered = true; });
  // The first link must have been begun before the actions go, or there would be nothing to stop.
  // A count of 1 also shows that the second waits its turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return helper->started == 1; }, 10000));
  // The counts are read right after this with no waiting, so the destructor itself has to ask for
  // the stop and wait until the worker has heeded it.
  actions.reset();
  EXPECT_EQ(helper->stopped, 1) << "the link being made has stopped by the time the actions are gone";
  EXPECT_EQ(helper->started, 1) << "the link queued behind it is not made";
  // Gives a completion already posted to the main thread its chance to run; it would set answered.
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered);
}

// b.png comes before a.gif, so a list sorted by name would fail. files gets one entry per copy,
// and its size of 1 shows that both went in a single copy.
TEST_F(ScreenCaptureActionsTest, CopyPutsEveryFileOnTheClipboardInOrder) {
  const auto first = held(QStringLiteral("b.png"));
  const auto second = held(QStringLiteral("a.gif"));
  EXPECT_EQ(actions_->perform(ScreenCaptureAction::copy, {first, second}), std::nullopt);
  ASSERT_EQ(pasteboard_->files.size(), 1);
  EXPECT_EQ(pasteboard_->files.first(), (QList<QUrl>{first->fileURL(), second->fileURL()}));
}

TEST_F(ScreenCaptureActionsTest, OpenRevealsScriptsAndDesktopEntriesInsteadOfRunningThem) {
  // A real picture is saved, because the script below is called run.png: the ending alone can't
  // tell the two apart.
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::green);
  const QString picturePath = folder_ + QStringLiteral("/shot.png");
  ASSERT_TRUE(image.save(picturePath));
  store_->setURLs({QUrl::fromLocalFile(picturePath)});
  const auto picture = store_->screenCapture(QUrl::fromLocalFile(picturePath));
  const auto script = held(QStringLiteral("run.png"), "#!/bin/sh\ntouch \"$HOME/pwned\"\n");
  // With the execute bit set the script could really be run, which makes the refusal mean
  // something.
  QFile::setPermissions(script->fileURL().toLocalFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const auto entry = held(QStringLiteral("Screen Shot.desktop"), "[Desktop Entry]\nType=Application\nExec=touch pwned\n");

  actions_->perform(ScreenCaptureAction::open, {script, entry, picture});
  // Only the picture itself is handed to an application; the other two
  // show their folder (no file manager answers in this test).
  QTRY_COMPARE_WITH_TIMEOUT(launches_.opened.size(), 3, 5000);
  EXPECT_EQ(launches_.opened.count(QUrl::fromLocalFile(picturePath)), 1);
  // One folder for the script and one for the desktop entry, not merged into one. With the picture
  // that makes the 3 openings awaited above.
  EXPECT_EQ(launches_.opened.count(QUrl::fromLocalFile(folder_)), 2);
  EXPECT_FALSE(launches_.opened.contains(script->fileURL()));
  EXPECT_FALSE(launches_.opened.contains(entry->fileURL()));
  EXPECT_TRUE(launches_.started.isEmpty());
}

TEST_F(ScreenCaptureActionsTest, DeleteTakesOnlyFilesTheStoreHoldsInsideTheCaptureFolder) {
  const auto kept = held(QStringLiteral("a.png"));
  const QString outside = home_.filePath(QStringLiteral("outside.png"));
  writeFile(outside);
  const QString nested = folder_ + QStringLiteral("/sub/deep.png");
  writeFile(nested);
  // The store lists a path that climbs out of the folder and one below it:
  // neither is a direct entry of the folder.
  const QUrl climbing = QUrl::fromLocalFile(folder_ + QStringLiteral("/../outside.png"));
  // Both paths begin with the folder's path as text, so a prefix check would take them for files
  // of the folder. The store lists them too, so the refusal has to come from comparing the parent
  // folder.
  const QUrl deep = QUrl::fromLocalFile(nested);
  QSet<QUrl> urls = store_->screenCaptureURLsGroup().urls;
  urls << climbing << deep;
  store_->setURLs(urls);
  // A link inside the folder to a file outside it: only the link goes.
  const QString linkPath = folder_ + QStringLiteral("/link.png");
  ASSERT_TRUE(QFile::link(outside, linkPath));
  urls << QUrl::fromLocalFile(linkPath);
  store_->setURLs(urls);

  const QList<QUrl> asked{QUrl::fromLocalFile(outside), QUrl::fromLocalFile(QStringLiteral("/etc/passwd")),
                          climbing, deep, QUrl(QStringLiteral("https://links.test/a.png")),
                          QUrl::fromLocalFile(linkPath), kept->fileURL()};
  // Seven are asked for and two go, the link and a.png. The outside file and the system file are
  // not listed, the climbing and the nested path are listed but lie elsewhere, and the web address
  // is no local file.
  EXPECT_EQ(actions_->deleteItems(asked), 2);
  // The order is that of the request; the store's own set has none to offer.
  EXPECT_EQ(store_->removed, (QList<QUrl>{QUrl::fromLocalFile(linkPath), kept->fileURL()}));
  // Had the link been followed, its target would be gone.
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(QFile::exists(nested));

  // The delete action goes the same way.
  store_->removed.clear();
  actions_->perform(ScreenCaptureAction::deleteItem, {store_->screenCapture(QUrl::fromLocalFile(outside))});
  EXPECT_TRUE(store_->removed.isEmpty());
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(ScreenCaptureActionsTest, DelegatedActionsReachTheDelegateLaterWithoutScreenAndAreDroppedWithoutOne) {
  auto delegate = std::make_shared<Delegate>();
  actions_->setDelegate(delegate);
  const auto item = held(QStringLiteral("a.mp4"));
  const QList<ScreenCaptureAction> delegated{ScreenCaptureAction::deleteFromS3, ScreenCaptureAction::cancelUpload,
                                             ScreenCaptureAction::uploadAgain,  ScreenCaptureAction::trim,
                                             ScreenCaptureAction::editImage,    ScreenCaptureAction::convertToGIF};
  // The return value says only that the request was taken. Passing one item twice gives a count of
  // 2 and shows that duplicates are not merged.
  for (const auto action : delegated) EXPECT_EQ(actions_->perform(action, {item, item}), std::nullopt);
  EXPECT_TRUE(delegate->requests.isEmpty()) << "handed on later, on the main queue";
  QTRY_COMPARE_WITH_TIMEOUT(delegate->requests.size(), 6, 5000);
  for (int i = 0; i < delegated.size(); ++i) {
    EXPECT_EQ(delegate->requests[i].first, delegated[i]);
    EXPECT_EQ(delegate->requests[i].second, 2);
    // perform() is called with no screen, so the delegate must be given an empty one and not a
    // guess.
    EXPECT_FALSE(delegate->screens[i]);
  }
  // Gives up the test's own reference, so trim finds no delegate. The call must still succeed, and
  // running the posted events shows that a late handover copes as well.
  delegate.reset();
  EXPECT_EQ(actions_->perform(ScreenCaptureAction::trim, {item}), std::nullopt);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kelvo::test
